/*
 * Switches a terminal between a raw key mode and its own settings, turns the bytes it sends into
 * keys with scan codes, and encodes console attributes and code page 437 glyphs for output.
 * Everything changed is kept in the process-wide state g, so restore can undo just that from
 * normal code, from atexit, or from the handlers for ending, stop, continue and resize signals
 * that the first enterKeyMode or noteChanged installs. decodeKey reads one key from the front of a
 * buffer, returning how many bytes it used, or 0 while a sequence may still be incomplete.
 */
#include "platform/terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace bas::term {
namespace {

// What this layer changed, so that restore() can undo exactly that. Process
// state on purpose: signal handlers must reach it.
struct TerminalState {
  // Set once the terminal's settings were read; until then restore and the continue handler leave
  // them alone.
  bool haveOriginal = false;
  // The settings as found by the first enterKeyMode; each switch back to line mode restores
  // exactly these.
  termios original{};
  volatile sig_atomic_t keyMode = 0;
  volatile sig_atomic_t changed = 0;
  bool handlersInstalled = false;
  bool resumeKeyMode = false;  // key mode to take up again after a stop
  // Lowest drawn row, -1 when none; read by leaveBelowDrawing, also from signal handlers.
  volatile sig_atomic_t lowestDrawnRow = -1;
};
TerminalState g;
// Set by the resize and continue handlers, read and cleared by takeResized.
volatile sig_atomic_t g_resized = 0;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The dispositions found before installing, one per entry of kEndSignals in the same order, put
// back before a signal is raised again.
struct sigaction g_previous[4];

void applyKeyMode() {
  termios raw = g.original;
  // Clearing ICANON delivers bytes without waiting for a line and ECHO stops them being echoed;
  // ISIG stays set, so Ctrl+C still raises SIGINT. ICRNL is cleared, so Return arrives as CR.
  raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
  // With VMIN and VTIME both 0, a read returns at once, with zero bytes when none are waiting;
  // waitInput does the waiting.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Ctrl+C still interrupts; Ctrl+Z and Ctrl+\ are keys like any other.
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

// Only strlen and write, as it runs in signal handlers. Retries on EINTR and gives up on any other
// failure or a zero write, without waiting on EAGAIN.
void writeRaw(const char* s) {
  size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void onEndSignal(int sig) {
  int savedErrno = errno;
  // Terminal first, so it is usable whatever the previous disposition then does.
  restore();
  for (size_t i = 0; i < std::size(kEndSignals); ++i)
    if (kEndSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  raise(sig);  // delivered with the previous disposition when this returns
  errno = savedErrno;
}

void onStop(int) {
  int savedErrno = errno;
  // Key mode is remembered before restore clears it, so onContinue can take it up again.
  g.resumeKeyMode = g.keyMode;
  restore();
  // The default disposition makes the raised SIGTSTP stop the process once this handler returns;
  // onContinue puts the handler back.
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  errno = savedErrno;
}

void onContinue(int) {
  int savedErrno = errno;
  struct sigaction sa{};
  sa.sa_handler = onStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  // Key mode is rebuilt from the saved original, not from whatever the settings are after the
  // stop.
  if (g.resumeKeyMode && g.haveOriginal) {
    applyKeyMode();
    g.keyMode = 1;
  }
  g_resized = 1;  // the screen needs drawing again
  errno = savedErrno;
}

void onResize(int) { g_resized = 1; }

void installHandlers() {
  if (g.handlersInstalled) return;
  g.handlersInstalled = true;
  // restore also runs at normal exit.
  std::atexit(restore);
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kEndSignals); ++i) {
    sigaction(kEndSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler == SIG_IGN) continue;  // e.g. started with nohup
    sa.sa_handler = onEndSignal;
    sigaction(kEndSignals[i], &sa, nullptr);
  }
  struct sigaction old{};
  sigaction(SIGTSTP, nullptr, &old);
  // Only when SIGTSTP has its default disposition; otherwise neither SIGTSTP nor SIGCONT is
  // touched.
  if (old.sa_handler == SIG_DFL) {
    sa.sa_handler = onStop;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = onContinue;
    sigaction(SIGCONT, &sa, nullptr);
  }
  sa.sa_handler = onResize;
  // SA_RESTART only for SIGWINCH, so a resize does not interrupt reads and writes; the handlers
  // above were installed with no flags.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
}

}  // namespace

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

// The first non-empty variable decides, in the order LC_ALL, LC_CTYPE, LANG: LC_CTYPE=C with
// LANG=en_US.UTF-8 gives false. Matching is by substring, in four spellings.
bool localeIsUtf8() {
  const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* v : vars) {
    const char* s = std::getenv(v);
    if (!s || !*s) continue;
    std::string_view t(s);
    return t.find("UTF-8") != t.npos || t.find("utf8") != t.npos || t.find("UTF8") != t.npos ||
           t.find("utf-8") != t.npos;
  }
  return false;
}

bool windowSize(int fd, int& cols, int& rows) {
  winsize ws{};
  // A zero size counts as failure; cols and rows change only on success.
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

bool takeResized() {
  // Reads and clears the flag, so several resizes since the last call are reported once.
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    // A non-blocking descriptor with no room: wait up to 100 ms for it, then try again; the loop
    // ends only on success or another error.
    if (w < 0 && errno == EAGAIN) {
      pollfd pf{fd, POLLOUT, 0};
      ::poll(&pf, 1, 100);
      continue;
    }
    // A zero write counts as failure.
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void enterKeyMode() {
  if (g.keyMode || !isTerminal(STDIN_FILENO)) return;
  // The original is read only once, so later calls cannot record key-mode settings as the
  // original.
  if (!g.haveOriginal) {
    if (tcgetattr(STDIN_FILENO, &g.original) != 0) return;
    g.haveOriginal = true;
  }
  // Handlers first, so a signal arriving after the switch already finds them in place.
  installHandlers();
  applyKeyMode();
  g.keyMode = 1;
}

void enterLineMode() {
  // g.changed is left as it is: screen, cursor and title are still undone by restore.
  if (!g.keyMode) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g.original);
  g.keyMode = 0;
}

void noteChanged(unsigned what) {
  installHandlers();
  // Bits accumulate with the ones noted before.
  g.changed = g.changed | static_cast<int>(what);
}

void setLowestDrawnRow(int row) { g.lowestDrawnRow = row; }

// The cursor to the start of the row below the drawing's lowest row that
// shows something (the terminal scrolls when that row was its last).
// Formats by hand: it runs in signal handlers.
void leaveBelowDrawing() {
  // Negative means nothing drawn: the cursor goes home. Otherwise the row is 0-based, e.g. row 23
  // gives ESC [24;1H followed by CR LF.
  int row = g.lowestDrawnRow;
  if (row < 0) {
    writeRaw("\x1b[H");
    return;
  }
  char buf[24] = "\x1b[";
  char digits[12];
  int n = 0, at = 2;
  // Digits are collected lowest first, then copied back in order; the buffer holds the prefix, ten
  // digits, the tail and the NUL.
  for (unsigned v = static_cast<unsigned>(row) + 1; v; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
  while (n) buf[at++] = digits[--n];
  for (const char* t = ";1H\r\n"; *t; ++t) buf[at++] = *t;
  buf[at] = 0;
  writeRaw(buf);
}

void restore() {
  if (g.keyMode && g.haveOriginal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g.original);
    g.keyMode = 0;
  }
  int changed = g.changed;
  if (!changed) return;
  // Cleared before writing, so a later call (atexit after a signal handler, say) writes nothing
  // again.
  g.changed = 0;
  // Resets all character attributes before the other parts are undone.
  writeRaw("\x1b[0m");
  if (changed & kChangedScreen) {
    writeRaw("\x1b[r\x1b[?7h");
    leaveBelowDrawing();
  }
  if (changed & kChangedCursor) writeRaw("\x1b[0 q\x1b[?25h");
  if (changed & kChangedTitle) writeRaw("\x1b[23;0t");
}

void discardPendingInput() {
  // TCIFLUSH drops bytes received but not yet read, such as keys typed ahead.
  if (isTerminal(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

bool waitInput(int fd, int timeoutMs) {
  pollfd pf{fd, POLLIN, 0};
  for (;;) {
    // Retried with the full timeout after EINTR; a negative timeout waits without limit. True when
    // poll reports the descriptor, which includes hangup or error; false on timeout or a failed
    // poll.
    int r = ::poll(&pf, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

// --- Key decoding -------------------------------------------------------------

namespace {

// Scan codes of the printable ASCII characters on a US keyboard, and
// whether Shift makes them.
struct AsciiKey {
  uint8_t scan;
  bool shift;
};

// Row r holds the characters of consecutive scan codes starting at kFirst[r]; odd rows are the
// shifted forms. E.g. 'A' is at offset 0 of row 5, giving scan 30 with Shift; 'a' gives 30 without
// it.
AsciiKey asciiKey(uint8_t c) {
  static const char* const kRows[] = {
      // scan codes 2..13, 16..27, 30..41, 43..53 in their unshifted and shifted forms
      "1234567890-=", "!@#$%^&*()_+", "qwertyuiop[]", "QWERTYUIOP{}", "asdfghjkl;'`", "ASDFGHJKL:\"~",
      "\\zxcvbnm,./", "|ZXCVBNM<>?"};
  static const uint8_t kFirst[] = {2, 2, 16, 16, 30, 30, 43, 43};
  if (c == ' ') return {57, false};
  for (int r = 0; r < 8; ++r) {
    const char* p = std::strchr(kRows[r], c);
    // c must be non-zero, since strchr would find the row's terminating NUL; characters in no row
    // get scan 0.
    if (p && c) return {static_cast<uint8_t>(kFirst[r] + (p - kRows[r])), (r & 1) != 0};
  }
  return {0, false};
}

// State bits from an xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4).
uint32_t modifierState(int m) {
  // The xterm parameter is 1 plus the bits, so below 2 means no modifier; 5 gives Ctrl and 6 gives
  // Shift with Ctrl.
  if (m < 2) return 0;
  m -= 1;
  uint32_t s = 0;
  if (m & 1) s |= kShift;
  if (m & 2) s |= kLeftAlt;
  if (m & 4) s |= kLeftCtrl;
  return s;
}

KeyEvent special(uint16_t scan, bool enhanced, int modifier) {
  KeyEvent k;
  k.scan = scan;
  k.state = modifierState(modifier) | (enhanced ? kEnhanced : 0u);
  return k;
}

// The key of a final byte of a CSI or SS3 sequence without a number.
bool letterKey(char f, int mod, KeyEvent& out) {
  // Letters not listed return false and leave out as the caller set it.
  switch (f) {
    case 'A': out = special(72, true, mod); return true;
    case 'B': out = special(80, true, mod); return true;
    case 'C': out = special(77, true, mod); return true;
    case 'D': out = special(75, true, mod); return true;
    case 'H': out = special(71, true, mod); return true;
    case 'F': out = special(79, true, mod); return true;
    case 'E': out = special(76, false, mod); return true;  // keypad centre
    case 'P': out = special(59, false, mod); return true;
    case 'Q': out = special(60, false, mod); return true;
    case 'R': out = special(61, false, mod); return true;
    case 'S': out = special(62, false, mod); return true;
    case 'Z': out = KeyEvent{9, 15, kShift}; return true;  // Shift+Tab
    default: return false;
  }
}

// The key of "CSI n ~".
bool tildeKey(int n, int mod, KeyEvent& out) {
  // Several numbers can give one scan, e.g. 1 and 7 both give 71; numbers not listed leave out as
  // the caller set it.
  static const struct { int n; uint8_t scan; bool enhanced; } kTable[] = {
      {1, 71, true}, {2, 82, true}, {3, 83, true}, {4, 79, true}, {5, 73, true}, {6, 81, true},
      {7, 71, true}, {8, 79, true}, {11, 59, false}, {12, 60, false}, {13, 61, false},
      {14, 62, false}, {15, 63, false}, {17, 64, false}, {18, 65, false}, {19, 66, false},
      {20, 67, false}, {21, 68, false}, {23, 87, false}, {24, 88, false}};
  for (const auto& t : kTable)
    if (t.n == n) {
      out = special(t.scan, t.enhanced, mod);
      return true;
    }
  return false;
}

// An escape sequence after ESC [ or ESC O (at in[2]). Returns the bytes used
// (0: incomplete); an unknown but complete sequence gives an empty event.
size_t decodeSequence(std::string_view in, bool more, KeyEvent& out) {
  // in[0] is ESC and in[1] is '[' or 'O'; parsing starts after them.
  size_t i = 2;
  // The Linux console's F1..F5: ESC [ [ A..E.
  if (in[1] == '[' && i < in.size() && in[i] == '[') {
    // ESC [ [ with nothing after: wait for more, or at the end of the input report no sequence,
    // which makes it a lone Escape.
    if (i + 1 >= in.size()) return more ? 0 : 1;
    char f = in[i + 1];
    // 'A' gives 59 and 'C' gives 61; any other letter still uses the four bytes, as an empty
    // event.
    out = f >= 'A' && f <= 'E' ? special(static_cast<uint16_t>(59 + (f - 'A')), false, 0) : KeyEvent{};
    return i + 2;
  }
  // Up to four parameters, each stops taking digits once it reaches 10000 so it cannot overflow;
  // further parameters are counted but not stored.
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  for (; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= 4 && params[count - 1] < 10000) params[count - 1] = params[count - 1] * 10 + (c - '0');
    } else if (c == ';') {
      // A leading ';' means an empty first parameter, so count jumps to 2 and the next digits fill
      // params[1]. E.g. ESC [ 1 ; 5 A gives params {1,5}, mod 5 (Ctrl) and 6 bytes used.
      count = count == 0 ? 2 : count + 1;
    } else if (c >= 0x20 && c <= 0x3F) {
      // other parameter or intermediate bytes: kept in the sequence, unused
    } else if (c >= 0x40 && c <= 0x7E) {
      int mod = count >= 2 ? params[1] : 0;
      if (in[1] == 'O' && count == 1) mod = params[0];  // ESC O 5 P style
      // An unknown final byte or number leaves an empty event but still uses the whole sequence.
      out = KeyEvent{};
      if (c == '~') {
        tildeKey(params[0], mod, out);
      } else {
        letterKey(static_cast<char>(c), mod, out);
      }
      return i + 1;
    } else {
      return 1;  // not a sequence after all: the escape key alone
    }
  }
  // Input ended before a final byte.
  return more ? 0 : 1;
}

}  // namespace

size_t decodeKey(std::string_view in, bool more, KeyEvent& out) {
  out = KeyEvent{};
  // Empty input returns 0 even when more is false; otherwise 0 only means more bytes are needed.
  if (in.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(in[0]);
  if (c == 0x1B) {
    // A lone ESC is the Escape key only once no more bytes can follow; otherwise it may start a
    // sequence.
    if (in.size() == 1) {
      if (more) return 0;
      out = KeyEvent{27, 1, 0};
      return 1;
    }
    if (in[1] == '[' || in[1] == 'O') {
      if (in.size() == 2 && more) return 0;
      if (in.size() > 2) {
        size_t n = decodeSequence(in, more, out);
        // 1 means decodeSequence saw no sequence; the escape alone is returned below, and the
        // bytes after it are decoded by the next call.
        if (n != 1) return n;
      }
      if (in.size() == 2 && !more) {  // Alt+[ or Alt+O
        // Decodes '[' or 'O' as a plain key and adds Alt.
        decodeKey(in.substr(1), false, out);
        out.state |= kLeftAlt;
        return 2;
      }
      out = KeyEvent{27, 1, 0};
      return 1;
    }
    if (in[1] == 0x1B) {
      // ESC ESC [ ...: the Alt form of a sequence; otherwise two escapes.
      if (in.size() >= 3 && (in[2] == '[' || in[2] == 'O')) {
        size_t n = decodeKey(in.substr(1), more, out);
        if (n == 0) return 0;
        // An inner lone escape (n == 1) does not become Alt+Escape: the outer escape is returned
        // alone.
        if (n > 1) {
          out.state |= kLeftAlt;
          return n + 1;
        }
      }
      out = KeyEvent{27, 1, 0};
      return 1;
    }
    // Alt and a key: the terminal sends escape and the key.
    size_t n = decodeKey(in.substr(1), more, out);
    if (n == 0) return 0;
    out.state |= kLeftAlt;
    return n + 1;
  }
  // CR and LF both mean Return.
  if (c == '\r' || c == '\n') {
    out = KeyEvent{13, 28, 0};
    return 1;
  }
  if (c == '\t') {
    out = KeyEvent{9, 15, 0};
    return 1;
  }
  // DEL and BS both mean Backspace.
  if (c == 0x7F || c == 0x08) {
    out = KeyEvent{8, 14, 0};
    return 1;
  }
  if (c == 0) {
    out = KeyEvent{0, 57, kLeftCtrl};  // Ctrl+Space
    return 1;
  }
  if (c < 0x20) {
    // Ctrl and a letter or one of \ ] ^ _.
    static const uint8_t kCtrlScan[] = {43, 27, 7, 12};
    // Codes 1..26 are Ctrl with a letter, 1 looking up 'a'; 27 is ESC, handled above, so 28..31
    // index kCtrlScan 0..3.
    uint8_t scan = c <= 26 ? asciiKey(static_cast<uint8_t>('a' + c - 1)).scan : kCtrlScan[c - 28];
    out = KeyEvent{c, scan, kLeftCtrl};
    return 1;
  }
  if (c < 0x80) {
    AsciiKey a = asciiKey(c);
    // Shift is reported when the character is on a shifted row.
    out = KeyEvent{c, a.scan, a.shift ? kShift : 0u};
    return 1;
  }
  // A UTF-8 character.
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  // A byte from 0x80 to 0xBF cannot start a character.
  if (len == 1) {  // a stray byte: taken as it is
    out = KeyEvent{c, 0, 0};
    return 1;
  }
  // Cut short: wait when more can come, otherwise the partial bytes become one '?'.
  if (in.size() < len) {
    if (more) return 0;
    out = KeyEvent{'?', 0, 0};
    return in.size();
  }
  // 0x7F >> len keeps the lead byte's payload: 5 bits for 2 bytes, 4 for 3, 3 for 4. E.g. C3 A9
  // gives 0x03 << 6 | 0x29 = 0xE9.
  uint32_t cp = c & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(in[i]) & 0x3F);
  // A code point not in the table becomes '?'.
  out = KeyEvent{cp437FromUnicode(cp), 0, 0};
  return len;
}

// --- Output ---------------------------------------------------------------------

namespace {

// Code page 437: the glyphs of the codes 0..31 and 127..255.
constexpr uint16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// Entry i is byte 127 + i, so entry 0 is byte 127 and entry 128 is byte 255.
constexpr uint16_t kHigh[129] = {
    0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Three bytes at most, enough for the uint16_t table values it is given.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Console colour bits (blue 1, green 2, red 4) to ANSI (red 1, green 2, blue 4).
int ansiColour(int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }

}  // namespace

void appendAttribute(std::string& out, uint16_t attr) {
  // Each attribute starts with a reset, so nothing of the previous cell carries over.
  out += "\x1b[0";
  // A low byte of 0x07 adds no colours and keeps the terminal's defaults; otherwise bit 8 picks
  // 90/100 over 30/40. E.g. 0x1E: foreground 14 gives 93, background 1 gives 44, so ESC [0;93;44m.
  if ((attr & 0xFF) != 0x07) {
    int fg = attr & 15, bg = (attr >> 4) & 15;
    out += ';';
    out += std::to_string((fg & 8 ? 90 : 30) + ansiColour(fg));
    out += ';';
    out += std::to_string((bg & 8 ? 100 : 40) + ansiColour(bg));
  }
  // The two top bits add reverse video (7) and underline (4).
  if (attr & 0x4000) out += ";7";
  if (attr & 0x8000) out += ";4";
  out += 'm';
}

void appendGlyph(std::string& out, uint8_t ch, bool utf8) {
  if (ch >= 0x20 && ch < 0x7F) {
    out += static_cast<char>(ch);
  } else if (!utf8) {
    // Without UTF-8, control codes and 127 become spaces and bytes 128..255 go out unchanged.
    out += ch < 0x20 || ch == 0x7F ? ' ' : static_cast<char>(ch);
  } else {
    // kHigh is indexed from 127, so 0xFF reads entry 128.
    appendUtf8(out, ch < 0x20 ? kLow[ch] : kHigh[ch - 0x7F]);
  }
}

uint8_t cp437FromUnicode(uint32_t cp) {
  if (cp < 0x80) return static_cast<uint8_t>(cp);
  // Starts at entry 1, so byte 127 is never produced; below 0x80 the value comes back unchanged,
  // without a kLow lookup.
  for (int i = 1; i < 129; ++i)
    if (kHigh[i] == cp) return static_cast<uint8_t>(0x7F + i);
  return '?';
}

}  // namespace bas::term
