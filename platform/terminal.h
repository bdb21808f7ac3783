// Our layer over the POSIX terminal: input modes, key decoding, ANSI output
// and putting the terminal back as it was found on every way out.
//
// The terminal is one per process, so the little this layer remembers (the
// modes found at start, what it changed) is process-wide: the signal
// handlers that restore the terminal can reach nothing else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bas::term {

bool isTerminal(int fd);
// True when the user's locale says the terminal speaks UTF-8.
bool localeIsUtf8();
// The terminal's size in cells; false when it cannot be told.
bool windowSize(int fd, int& cols, int& rows);
// True once after each change of the window size.
bool takeResized();

// Writes all bytes to fd, retrying short writes and interruptions.
// Returns false when the descriptor refuses them.
bool writeAll(int fd, std::string_view bytes);

// --- Modes ------------------------------------------------------------------
// Every change made here is undone by restore(), which also runs at process
// exit and on SIGINT, SIGTERM, SIGHUP and SIGQUIT (the signal is then
// delivered as usual, so the process still ends by it).

// Standard input (a terminal): no echo, no line editing, keys delivered at
// once; Ctrl+C still interrupts. Does nothing when already in that mode.
void enterKeyMode();
// Standard input back to the mode found at start: echo and line editing.
void enterLineMode();
// Records that output now uses the full-screen drawing (scroll region,
// autowrap off, colours, cursor shape or title changed) so that restore()
// resets them.
enum Changed : unsigned {
  kChangedScreen = 1,  // scroll region and autowrap
  kChangedCursor = 2,  // cursor hidden or its shape set
  kChangedTitle = 4,   // window title set (the old one was pushed)
  kChangedColours = 8, // colours selected
};
void noteChanged(unsigned what);
// The lowest row of the full-screen drawing that shows something (0-based;
// -1 when none does). Putting the terminal back leaves the cursor at the
// start of the row below it, so the shell's prompt never lands inside what
// the program drew.
void setLowestDrawnRow(int row);
// Puts the terminal back: input mode, attributes, cursor, scroll region,
// autowrap, title, and the cursor below the drawing. Safe to call
// repeatedly and from a signal handler.
void restore();

// Discards input typed before the program was ready for it.
void discardPendingInput();

// --- Keys -------------------------------------------------------------------

// A key press as the console reports it: character code, keyboard scan
// code and the state of the control keys.
struct KeyEvent {
  uint16_t ch = 0;
  uint16_t scan = 0;
  uint32_t state = 0;
};

// Control-key state bits.
enum : uint32_t {
  kRightAlt = 0x1, kLeftAlt = 0x2, kRightCtrl = 0x4, kLeftCtrl = 0x8,
  kShift = 0x10, kEnhanced = 0x100,
};

// Decodes the key at the start of `in`: escape sequences of arrows,
// function keys and the editing keys (with their Shift, Ctrl and Alt
// forms), Alt+key sent as escape and the key, control characters, UTF-8
// characters. Returns the number of bytes used, or 0 when `in` holds only
// the start of a sequence and `more` says further bytes may still come.
size_t decodeKey(std::string_view in, bool more, KeyEvent& out);

// Waits up to timeoutMs (0: just looks) for input on fd.
bool waitInput(int fd, int timeoutMs);

// --- Output -----------------------------------------------------------------

// The SGR sequence of a console attribute: bits 0-3 foreground, 4-7
// background (blue 1, green 2, red 4, intensity 8), 0x4000 reverse video,
// 0x8000 underline. Attribute 7 (light grey on black) is the terminal's
// own default colours.
void appendAttribute(std::string& out, uint16_t attr);
// The glyph of an 8-bit console character (code page 437) in UTF-8, or the
// byte itself when the terminal is not UTF-8; 0 shows as a space.
void appendGlyph(std::string& out, uint8_t ch, bool utf8);
// Code page 437 code of a Unicode character; '?' when it has none.
uint8_t cp437FromUnicode(uint32_t cp);

}  // namespace bas::term
