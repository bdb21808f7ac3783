// The console unit's screen: the grid of cells, memory pages, colours and
// cursor, the console statements, and drawing the grid on a terminal.
#include "interp/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/convert.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "platform/terminal.h"

namespace bas {

ConsoleState::ConsoleState()
    : screen(kPageCells), pages(static_cast<size_t>(kMemoryPages) * kPageCells, ConsoleCell{0, 0}) {}

namespace {

constexpr ConsoleCell kUnknownCell{0xFFFF, 0xFFFF};  // a terminal cell of unknown content

void emit(ConsoleState& c) {
  if (c.out.empty()) return;
  std::fflush(stdout);  // anything written through stdio goes first
  bool ok = term::writeAll(STDOUT_FILENO, c.out);
  c.out.clear();
  if (!ok) fail("I/O error 105");
}

// --- The grid --------------------------------------------------------------

void scrollUp(ConsoleState& c) {
  std::memmove(&c.screen[0], &c.screen[kConsoleCols], sizeof(ConsoleCell) * (kScreenCells - kConsoleCols));
  std::fill(c.screen.begin() + (kScreenCells - kConsoleCols), c.screen.begin() + kScreenCells,
            ConsoleCell{' ', c.attr});
  if (c.output == ConsoleState::Output::Screen) ++c.pendingScroll;
}

void lineFeed(ConsoleState& c) {
  c.col = 0;
  if (++c.row >= kConsoleRows) {
    c.row = kConsoleRows - 1;
    scrollUp(c);
  }
}

void putCell(ConsoleState& c, uint8_t ch) {
  c.screen[c.row * kConsoleCols + c.col] = ConsoleCell{ch, c.attr};
  if (++c.col >= kConsoleCols) lineFeed(c);  // the console wraps at once
}

// Writes text into the grid as the console does: CR, LF (which also returns
// to column 0), backspace, tab and bell act; every other byte is a glyph.
void gridWrite(ConsoleState& c, std::string_view text) {
  for (unsigned char ch : text) {
    switch (ch) {
      case '\r': c.col = 0; break;
      case '\n': lineFeed(c); break;
      case '\b': if (c.col > 0) --c.col; break;
      case '\a': break;
      case '\t':
        do putCell(c, ' ');
        while (c.col % 8 != 0);
        break;
      default: putCell(c, ch); break;
    }
  }
}

// --- Drawing on the terminal --------------------------------------------------

void selectAttribute(ConsoleState& c, uint16_t attr) {
  if (attr == c.shownAttr) return;
  term::noteChanged(term::kChangedColours);
  term::appendAttribute(c.out, attr);
  c.shownAttr = attr;
}

void cursorTo(std::string& out, int row, int col) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  out += buf;
}

// Text written in sequence while the terminal still scrolls on its own.
void streamWrite(ConsoleState& c, std::string_view text) {
  selectAttribute(c, c.attr);
  for (unsigned char ch : text) {
    if (ch == '\r' || ch == '\n' || ch == '\b' || ch == '\a' || ch == '\t')
      c.out += static_cast<char>(ch);
    else
      term::appendGlyph(c.out, ch, c.utf8);
  }
}

void startScreenOutput(ConsoleState& c) {
  if (c.output != ConsoleState::Output::Stream) return;
  c.output = ConsoleState::Output::Screen;
  term::noteChanged(term::kChangedScreen);
  c.redrawAll = true;
  // Keys typed while the program draws wait unseen for it to read them, as
  // in a console, instead of being echoed over the drawing.
  if (c.inputIsTerminal) term::enterKeyMode();
}

void redrawAll(ConsoleState& c) {
  term::takeResized();
  if (!term::windowSize(STDOUT_FILENO, c.termCols, c.termRows)) {
    c.termCols = kConsoleCols;
    c.termRows = kConsoleRows;
  }
  c.out += "\x1b[0m\x1b[?7l\x1b[H\x1b[2J";
  // Scrolling the grid scrolls only its rows on a taller terminal.
  if (c.termRows > kConsoleRows) c.out += "\x1b[1;25r";
  c.shownAttr = 7;
  c.shown.assign(kScreenCells, ConsoleCell{' ', 7});
  c.pendingScroll = 0;
  c.redrawAll = false;
  c.shownRow = 0;
  c.shownCol = 0;
}

// Scrolls the terminal as the grid scrolled, so that only the new rows need
// drawing.
void applyScrolls(ConsoleState& c) {
  int n = c.pendingScroll;
  c.pendingScroll = 0;
  if (n >= kConsoleRows || c.termRows < kConsoleRows) {
    std::fill(c.shown.begin(), c.shown.end(), kUnknownCell);
    return;
  }
  // In the default colours the rows scrolled in are known to be blank.
  selectAttribute(c, 7);
  char buf[16];
  std::snprintf(buf, sizeof buf, "\x1b[%dS", n);
  c.out += buf;
  c.shownRow = -1;
  std::memmove(&c.shown[0], &c.shown[n * kConsoleCols], sizeof(ConsoleCell) * (kScreenCells - n * kConsoleCols));
  std::fill(c.shown.end() - n * kConsoleCols, c.shown.end(), ConsoleCell{' ', 7});
}

// True when a cell shows on the terminal: a glyph, a background, reverse
// video or underline (or a cell whose content is not known).
bool visible(ConsoleCell cell) {
  return (cell.ch != ' ' && cell.ch != 0) || (cell.attr & 0xC0F0) != 0;
}

int lowestVisibleRow(const ConsoleCell* cells, int rows, int cols) {
  for (int r = rows - 1; r >= 0; --r)
    for (int col = 0; col < cols; ++col)
      if (visible(cells[r * kConsoleCols + col])) return r;
  return -1;
}

void drawScreen(ConsoleState& c) {
  if (c.redrawAll || term::takeResized()) redrawAll(c);
  if (c.pendingScroll > 0) applyScrolls(c);
  size_t before = c.out.size();
  int rows = std::min(c.termRows, kConsoleRows), cols = std::min(c.termCols, kConsoleCols);
  int& atRow = c.shownRow;  // where the terminal's cursor is (-1: not known)
  int& atCol = c.shownCol;
  for (int r = 0; r < rows; ++r) {
    const ConsoleCell* want = &c.screen[r * kConsoleCols];
    ConsoleCell* have = &c.shown[r * kConsoleCols];
    if (std::memcmp(want, have, sizeof(ConsoleCell) * cols) == 0) continue;
    for (int col = 0; col < cols; ++col) {
      if (want[col] == have[col]) continue;
      if (atRow != r || atCol != col) cursorTo(c.out, r, col);
      selectAttribute(c, want[col].attr);
      term::appendGlyph(c.out, static_cast<uint8_t>(want[col].ch), c.utf8);
      have[col] = want[col];
      atRow = r;
      atCol = col + 1 < c.termCols ? col + 1 : -1;
    }
  }
  bool drew = c.out.size() != before;
  if (drew && c.cursorVisible) c.out.insert(before, "\x1b[?25l");  // no cursor flicker while drawing
  if (atRow != c.row || atCol != c.col) {
    cursorTo(c.out, c.row, c.col);
    atRow = c.row;
    atCol = c.col;
  }
  if (drew) term::setLowestDrawnRow(lowestVisibleRow(c.shown.data(), rows, cols));
  if (drew ? c.cursorVisible : c.cursorVisible != c.shownCursorVisible)
    c.out += c.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
  c.shownCursorVisible = c.cursorVisible;
}

// --- Console unit operations ----------------------------------------------------

bool validPage(int p) { return p >= 1 && p <= kMemoryPages; }
ConsoleCell* page(ConsoleState& c, int p) { return &c.pages[static_cast<size_t>(p - 1) * kPageCells]; }

void gotoXY(ConsoleState& c, int x, int y) {
  // The page position keeps the low 16 bits of x - 1 and y - 1, taken in
  // unsigned arithmetic so that the smallest integers wrap instead of
  // overflowing.
  c.pageCol = static_cast<int16_t>(static_cast<uint32_t>(x) - 1u);
  c.pageRow = static_cast<int16_t>(static_cast<uint32_t>(y) - 1u);
  if (!c.active) return;
  if (x < 1 || x > kConsoleCols || y < 1 || y > kConsoleRows) return;  // outside the screen: refused
  c.col = x - 1;
  c.row = y - 1;
  startScreenOutput(c);
  console::present(c);
}

void clearScreen(ConsoleState& c) {
  if (!c.active) return;
  std::fill(c.screen.begin(), c.screen.end(), ConsoleCell{' ', c.attr});
  gotoXY(c, 1, 1);
}

void setCursorSize(ConsoleState& c, int n) {
  if (!c.active) return;
  c.cursorVisible = n >= 1;
  if (n >= 1) {
    c.cursorSize = std::min(n, 100);
    if (c.output != ConsoleState::Output::Plain) {
      term::noteChanged(term::kChangedCursor);
      c.out += c.cursorSize >= 50 ? "\x1b[2 q" : "\x1b[4 q";  // block or underline
    }
  }
  if (c.output == ConsoleState::Output::Plain) return;
  term::noteChanged(term::kChangedCursor);
  if (c.output == ConsoleState::Output::Stream) {
    c.out += c.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
    c.shownCursorVisible = c.cursorVisible;
  }
  console::present(c);
}

void textColor(ConsoleState& c, int fg) { c.attr = static_cast<uint16_t>((fg & 15) | (c.attr & 240)); }
void textBackground(ConsoleState& c, int bg) {
  c.attr = static_cast<uint16_t>(((static_cast<uint32_t>(bg) << 4) & 0xF0) | (c.attr & 15));
}

// The screen cell of an offset as text-mode video memory addresses it
// (2 bytes a cell); nullptr above the last offset.
ConsoleCell* cellAt(ConsoleCell* cells, int offset) {
  if (offset < 0 || offset > kMaxScreenOffset) return nullptr;
  return &cells[offset / 2];
}

void poke(ConsoleCell* cells, int offset, int value) {
  ConsoleCell* cell = cellAt(cells, offset);
  if (!cell) return;
  if (offset % 2 == 0)
    cell->ch = static_cast<uint16_t>(value & 0xFF);
  else
    cell->attr = static_cast<uint16_t>(value);
}

void pokeScreen(ConsoleState& c, int offset, int value) {
  if (!c.active) return;
  poke(c.screen.data(), static_cast<uint16_t>(offset), value);
  startScreenOutput(c);
  console::present(c);
}

void saveScreen(ConsoleState& c, int p) {
  if (!c.active || !validPage(p)) return;
  std::copy_n(c.screen.begin(), kScreenCells, page(c, p));
}

void copyPage(ConsoleState& c, int from, int to) {
  if (!validPage(from)) return;
  if (to == 0) {
    if (!c.active) return;
    std::copy_n(page(c, from), kScreenCells, c.screen.begin());
    startScreenOutput(c);
    console::present(c);
  } else if (validPage(to)) {
    std::copy_n(page(c, from), kPageCells, page(c, to));
  }
}

void printToPage(ConsoleState& c, int p, std::string_view text) {
  ConsoleCell* cells = page(c, p);
  int start = c.pageRow * kConsoleCols + c.pageCol;
  for (size_t i = 0; i < text.size(); ++i) {
    int64_t at = start + static_cast<int64_t>(i);
    if (at < 0) continue;
    if (at >= kPageCells) break;  // past the page's last cell: nowhere
    cells[at] = ConsoleCell{static_cast<uint8_t>(text[i]), c.attr};
  }
  c.pageCol = static_cast<int16_t>(c.pageCol + static_cast<int>(text.size()));
}

// --- Statements -----------------------------------------------------------------

int truncArg(Engine& e) { return truncInt(evalNum(e)); }

void stmtColor(Engine& e) {
  ConsoleState& c = console::unit(e);
  if (e.code.u8() != kEndByte) {
    textColor(c, truncArg(e));
    if (e.code.u8() == kEndByte) return;
  }
  textBackground(c, truncArg(e));
}

void stmtLocate(Engine& e) {
  ConsoleState& c = console::unit(e);
  auto whereX = [&] { return c.col + 1; };
  auto whereY = [&] { return c.row + 1; };
  if (e.code.u8() != kEndByte) {
    int r = truncArg(e);
    uint8_t b = e.code.u8();
    if (b == kEndByte) return gotoXY(c, whereX(), r);
    if (b == 2) {
      gotoXY(c, whereX(), r);
      return setCursorSize(c, truncArg(e));
    }
    int col = truncArg(e);
    gotoXY(c, col, r);
    if (e.code.u8() != kEndByte) setCursorSize(c, truncArg(e));
    return;
  }
  if (e.code.u8() == kEndByte) return setCursorSize(c, truncArg(e));
  int col = truncArg(e);
  gotoXY(c, col, whereY());
  if (e.code.u8() != kEndByte) setCursorSize(c, truncArg(e));
}

void stmtCls(Engine& e) { clearScreen(console::unit(e)); }

void stmtConsoleTitle(Engine& e) {
  std::string title = evalStr(e);
  ConsoleState& c = console::unit(e);
  if (!c.active || c.output == ConsoleState::Output::Plain) return;
  term::noteChanged(term::kChangedTitle);
  if (!c.titleSet) c.out += "\x1b[22;0t";  // keep the terminal's own title to put back
  c.titleSet = true;
  c.out += "\x1b]2;";
  for (unsigned char ch : title) {
    if (ch < 0x20 || ch == 0x7F) continue;  // nothing that could end the sequence
    term::appendGlyph(c.out, ch, c.utf8);
  }
  c.out += '\x07';
  console::present(c);
}

void stmtPcopy(Engine& e) {
  int from = truncArg(e);
  int to = truncArg(e);
  ConsoleState& c = console::unit(e);
  if (from == 0)
    saveScreen(c, to);
  else
    copyPage(c, from, to);
}

void stmtScreenPoke(Engine& e) {
  int offset = truncArg(e);
  int value = truncArg(e);
  pokeScreen(console::unit(e), offset, value);
}

void stmtPagePrint(Engine& e) {
  int p = truncArg(e) & 0xFF;
  if (p >= 8) p = 0;
  double n;
  std::string s;
  bool isStr = evaluate(e, n, s) != 0;
  bool newline = e.code.u8() != kEndByte;
  ConsoleState& c = console::unit(e);
  if (p == 0) {
    if (!isStr) s = printNumberText(n, e.decimalSep);
    if (newline) s += "\r\n";
    consoleWrite(e, s);
    return;
  }
  if (!isStr) s = shortNumberText(n, e.decimalSep);
  printToPage(c, p, s);
  if (newline) {
    c.pageCol = 0;
    c.pageRow = static_cast<int16_t>(c.pageRow + 1);
  }
}

void stmtPagePoke(Engine& e) {
  int p = truncArg(e) % 8;
  int offset = truncArg(e);
  int value = truncArg(e);
  ConsoleState& c = console::unit(e);
  if (p == 0)
    pokeScreen(c, offset, value);
  else if (validPage(p))
    poke(page(c, p), static_cast<uint16_t>(offset), value);
}

void stmtKeyMode(Engine& e) { console::unit(e).keyMode = e.code.u8() != 0; }

// --- Functions --------------------------------------------------------------------

// The live screen's byte at a video-memory offset; 0 above the last offset
// and when there is no console.
double screenByte(ConsoleState& c, ConsoleCell* cells, int offset) {
  const ConsoleCell* cell = cellAt(cells, offset);
  if (!cell || (!c.active && cells == c.screen.data())) return 0;
  return offset % 2 == 0 ? (cell->ch & 0xFF) : cell->attr;
}

void fnPos(Engine& e, Eval& ev) {
  evalNum(e);  // the argument is evaluated and not used
  ConsoleState& c = console::unit(e);
  ev.pushNum(c.active ? c.col + 1 : 0);
}

void fnCsrlin(Engine& e, Eval& ev) {
  ConsoleState& c = console::unit(e);
  ev.pushNum(c.active ? c.row + 1 : 0);
}

void fnScreenPeek(Engine& e, Eval& ev) {
  int offset = static_cast<uint16_t>(truncArg(e));
  ConsoleState& c = console::unit(e);
  ev.pushNum(screenByte(c, c.screen.data(), offset));
}

void fnPagePeek(Engine& e, Eval& ev) {
  int p = roundInt(evalNum(e)) % 8;
  int offset = roundInt(evalNum(e));
  ConsoleState& c = console::unit(e);
  if (p == 0)
    ev.pushNum(screenByte(c, c.screen.data(), offset));
  else
    ev.pushNum(validPage(p) ? screenByte(c, page(c, p), offset) : 0);
}

void fnConsoleCell(Engine& e, Eval& ev) {
  int row = truncArg(e);
  int col = truncArg(e);
  int which = truncArg(e);
  ConsoleState& c = console::unit(e);
  if (!c.active || row < 1 || row > kConsoleRows || col < 1 || col > kConsoleCols) return ev.pushNum(0);
  const ConsoleCell& cell = c.screen[(row - 1) * kConsoleCols + (col - 1)];
  ev.pushNum(which != 0 ? cell.attr : (cell.ch & 0xFF));
}

void fnConsoleCols(Engine&, Eval& ev) { ev.pushNum(kConsoleCols); }
void fnConsoleRows(Engine&, Eval& ev) { ev.pushNum(kConsoleRows); }

// The standard handles are the descriptors 0 and 1 (as external calls into
// the C library expect them); the windowed engine has none.
void fnStdinHandle(Engine& e, Eval& ev) { ev.pushNum(console::unit(e).active ? STDIN_FILENO : 0); }
void fnStdoutHandle(Engine& e, Eval& ev) { ev.pushNum(console::unit(e).active ? STDOUT_FILENO : 0); }
void fnIsConsole(Engine& e, Eval& ev) { ev.pushNum(e.options.windowed ? 0 : 1); }

}  // namespace

// --- The unit -----------------------------------------------------------------

namespace console {

ConsoleState& unit(Engine& e) {
  ConsoleState& c = e.console;
  if (c.started) return c;
  c.started = true;
  c.active = !e.options.windowed;
  c.sandbox = e.options.sandbox;
  if (!c.active || c.sandbox) return c;
  if (term::isTerminal(STDOUT_FILENO)) {
    c.output = ConsoleState::Output::Stream;
    c.utf8 = term::localeIsUtf8();
  }
  c.inputIsTerminal = term::isTerminal(STDIN_FILENO);
  term::discardPendingInput();
  return c;
}

void write(ConsoleState& c, std::string_view text) {
  gridWrite(c, text);
  switch (c.output) {
    case ConsoleState::Output::Plain:
      std::fflush(stdout);
      if (!term::writeAll(STDOUT_FILENO, text)) fail("I/O error 105");
      return;
    case ConsoleState::Output::Stream: streamWrite(c, text); break;
    case ConsoleState::Output::Screen: drawScreen(c); break;
  }
  emit(c);
}

void echoed(ConsoleState& c, std::string_view line) {
  gridWrite(c, line);
  gridWrite(c, "\r\n");
  if (c.output != ConsoleState::Output::Screen) return;
  // The terminal moved on its own while echoing: draw every cell again.
  std::fill(c.shown.begin(), c.shown.end(), kUnknownCell);
  c.pendingScroll = 0;
  c.shownRow = -1;
  present(c);
}

void present(ConsoleState& c) {
  if (c.output == ConsoleState::Output::Screen) drawScreen(c);
  emit(c);
}

}  // namespace console

void consoleWrite(Engine& e, std::string_view text) {
  ConsoleState& c = console::unit(e);
  if (!c.active) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  console::write(c, text);
}

// Standard output is the console's own handle, so bytes written to it show
// in the grid just the same.
void stdoutWrite(Engine& e, std::string_view bytes) { consoleWrite(e, bytes); }

void consoleFlush(Engine& e) {
  ConsoleState& c = e.console;
  std::fflush(stdout);
  if (!c.started || !c.active) return;
  try {
    console::present(c);
  } catch (const BasError&) {
    // output gone: nothing more can be shown
  }
}

// Before the program's last words (an error message) and at its end: the
// terminal put back with the cursor on a row of its own below everything
// the program wrote, where the message and then the shell's prompt go.
void consoleFinish(Engine& e) {
  ConsoleState& c = e.console;
  if (!c.started) return;
  if (c.output == ConsoleState::Output::Stream && c.col > 0) c.out += "\r\n";
  if (!c.out.empty()) term::writeAll(STDOUT_FILENO, c.out);
  c.out.clear();
  term::restore();
  // Whatever the program wrote is behind the cursor now.
  if (c.output != ConsoleState::Output::Plain) c.output = ConsoleState::Output::Stream;
  c.col = 0;
}

void consoleGotoXY(Engine& e, int x, int y) { gotoXY(console::unit(e), x, y); }

void consoleSetAttribute(Engine& e, uint16_t attr) { console::unit(e).attr = attr & 0xFF; }

ConsoleState::~ConsoleState() {
  if (output == Output::Stream && col > 0) out += "\r\n";
  if (output != Output::Plain && !out.empty()) term::writeAll(STDOUT_FILENO, out);
  out.clear();
  if (started) term::restore();  // key mode may be on with output to a pipe too
}

void registerConsoleInput(Dispatch& d);

void registerConsole(Dispatch& d) {
  d.bind(sub::Color, stmtColor);
  d.bind(sub::Locate, stmtLocate);
  d.bind(sub::Cls, stmtCls);
  d.bind(sub::ConsoleTitle, stmtConsoleTitle);
  d.bind(sub::Pcopy, stmtPcopy);
  d.bind(sub::ScreenPoke, stmtScreenPoke);
  d.bind(sub::PagePrint, stmtPagePrint);
  d.bind(sub::PagePoke, stmtPagePoke);
  d.bind(sub::KeyMode, stmtKeyMode);
  d.bind(fn::Pos, fnPos);
  d.bind(fn::Csrlin, fnCsrlin);
  d.bind(fn::ScreenPeek, fnScreenPeek);
  d.bind(fn::StdinHandle, fnStdinHandle);
  d.bind(fn::IsConsole, fnIsConsole);
  d.bind(fn::ConsoleCols, fnConsoleCols);
  d.bind(fn::ConsoleRows, fnConsoleRows);
  d.bind(fn::PagePeek, fnPagePeek);
  d.bind(fn::StdoutHandle, fnStdoutHandle);
  d.bind(fn::ConsoleCell, fnConsoleCell);
  registerConsoleInput(d);
}

}  // namespace bas
