// The console unit: screen model, memory pages, colours, cursor and keys.
//
// The console is an 80 x 25 grid of cells (character and attribute) kept in
// memory; everything written to it updates the grid as a console would, and
// the peek functions read the grid, so they give the same results whether
// standard output is a terminal, a pipe or a file. When standard output is a
// terminal the grid is also shown there (platform/terminal.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bas {

class Engine;

// One character cell: the character code (low byte) and the colour
// attribute (foreground bits 0-3, background bits 4-7).
struct ConsoleCell {
  uint16_t ch = ' ';
  uint16_t attr = 7;
  bool operator==(const ConsoleCell&) const = default;
};

inline constexpr int kConsoleCols = 80;
inline constexpr int kConsoleRows = 25;
inline constexpr int kScreenCells = kConsoleCols * kConsoleRows;
inline constexpr int kPageCells = kScreenCells + 1;  // a page keeps one spare cell
inline constexpr int kMemoryPages = 7;               // pages 1..7; page 0 is the screen
inline constexpr int kMaxScreenOffset = 2 * kScreenCells;  // offsets 0..4000 address cells

struct ConsoleState {
  ConsoleState();
  ~ConsoleState();  // puts the terminal back as it was found
  ConsoleState(const ConsoleState&) = delete;
  ConsoleState& operator=(const ConsoleState&) = delete;

  // How the screen reaches standard output.
  enum class Output : uint8_t {
    Plain,   // not a terminal: the program's bytes, unchanged
    Stream,  // a terminal, text so far written in sequence (with colours)
    Screen,  // a terminal showing the grid (after CLS, LOCATE, pokes, ...)
  };

  bool started = false;  // the unit prepared itself on first use
  bool active = false;   // a console exists (false in the windowed engine)
  bool sandbox = false;  // no terminal, no input
  Output output = Output::Plain;
  bool utf8 = false;             // the terminal shows UTF-8
  bool inputIsTerminal = false;  // standard input is a terminal

  uint16_t attr = 7;                 // text attribute
  int16_t pageCol = 0, pageRow = 0;  // page cursor, shared by all pages
  int col = 0, row = 0;              // console cursor, 0-based
  bool keyMode = false;              // modifier keys alone give their code
  bool cursorVisible = true;
  int cursorSize = 25;

  std::vector<ConsoleCell> screen;  // kPageCells cells
  std::vector<ConsoleCell> pages;   // kMemoryPages pages of kPageCells cells

  // Drawing on a terminal.
  std::vector<ConsoleCell> shown;  // what the terminal shows (Screen output)
  int termCols = kConsoleCols, termRows = kConsoleRows;
  int pendingScroll = 0;  // grid scrolls not yet done on the terminal
  bool redrawAll = false;
  uint16_t shownAttr = 7;  // attribute last selected on the terminal
  bool shownCursorVisible = true;
  int shownRow = -1, shownCol = -1;  // the terminal's cursor, when known
  bool titleSet = false;
  std::string out;  // bytes for the terminal, written at once

  // Standard input read but not yet used (keys, lines, STDINREAD).
  std::string input;
  bool inputEnded = false;
};

// Writes program text to the console (standard output), as PRINT does.
void consoleWrite(Engine& e, std::string_view text);
// Writes bytes to the standard output handle unchanged, as STDOUT does.
void stdoutWrite(Engine& e, std::string_view bytes);
// Makes everything written so far visible (before waiting, exit, errors).
void consoleFlush(Engine& e);
// Puts the terminal back with the cursor at the start of a row below
// everything the program wrote (before an error message is shown).
void consoleFinish(Engine& e);
// The cursor and the text attribute as LOCATE and COLOR set them (for the
// console functions of the system-library layer); x and y count from 1.
void consoleGotoXY(Engine& e, int x, int y);
void consoleSetAttribute(Engine& e, uint16_t attr);

// Shared by the console unit's own files (console.cpp, console_input.cpp).
namespace console {
// Prepares the unit on first use; returns the state.
ConsoleState& unit(Engine& e);
// Writes bytes to the console as the program's output: grid and terminal.
void write(ConsoleState& c, std::string_view text);
// The line a user typed and the terminal echoed: the grid takes it in.
void echoed(ConsoleState& c, std::string_view line);
// Draws pending changes and writes pending bytes to the terminal.
void present(ConsoleState& c);
}  // namespace console

}  // namespace bas
