// Console input: keys (INKEY), lines (LINEINPUT) and raw reads (STDINREAD).
//
// Everything read from standard input passes through the console state's
// input buffer, so keys, lines and raw reads can be mixed without losing
// bytes. On a terminal, keys are read with echo and line editing off (they
// come at once and INKEY never waits); lines are read with the terminal's
// own line editing and echo.
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/convert.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/console.h"
#include "platform/terminal.h"

namespace bas {
namespace {

constexpr int kEscapeWaitMs = 30;    // time for the rest of an escape sequence
constexpr size_t kMaxRawRead = 32768;

// Reads what standard input has into the buffer. timeoutMs: how long to
// wait for the first byte (negative: until it comes). Returns the number of
// bytes read, 0 when none came or input ended, -1 on a read error.
ssize_t readInput(ConsoleState& c, int timeoutMs) {
  if (c.inputEnded) return 0;
  if (timeoutMs >= 0 && !term::waitInput(STDIN_FILENO, timeoutMs)) return 0;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return 0;
    if (n > 0) c.input.append(buf, static_cast<size_t>(n));
    // A terminal ends input only for one read (Ctrl+D); a pipe or file for good.
    if (n == 0 && !c.inputIsTerminal) c.inputEnded = true;
    return n;
  }
}

bool canRead(const ConsoleState& c) { return !c.sandbox; }

// Takes the next key press from standard input without waiting.
bool nextKey(ConsoleState& c, term::KeyEvent& key) {
  if (!c.active || !canRead(c)) return false;
  console::present(c);  // the screen is up to date before the user answers
  if (c.inputIsTerminal) term::enterKeyMode();
  for (;;) {
    if (c.input.empty()) readInput(c, 0);
    if (c.input.empty()) return false;
    size_t n = term::decodeKey(c.input, true, key);
    if (n == 0) {  // the start of a sequence: give the rest a moment to come
      readInput(c, kEscapeWaitMs);
      n = term::decodeKey(c.input, false, key);
    }
    c.input.erase(0, std::max<size_t>(n, 1));
    if (key.ch || key.scan || key.state) return true;  // else a sequence of no key
  }
}

// The key code of a key press: the character, or the negative scan code of
// a key without one.
int keyCode(const term::KeyEvent& k, bool keyMode) {
  if (k.state == 0) return k.ch ? k.ch : -k.scan;
  if (k.state == term::kEnhanced) return -k.scan;
  if (k.ch) return k.ch;
  if (keyMode) return -k.scan;
  switch (k.scan) {
    case 29: case 42: case 54: case 56: case 58: case 69: case 70:
      return 0;  // Ctrl, Shift, Alt and the lock keys alone
    default:
      return -k.scan;
  }
}

// Text typed on a UTF-8 terminal, in the console's code page 437.
std::string fromUtf8(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    term::KeyEvent k;
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += s[i++];
      continue;
    }
    size_t n = term::decodeKey(std::string_view(s).substr(i), false, k);
    out += static_cast<char>(k.ch);
    i += std::max<size_t>(n, 1);
  }
  return out;
}

// One line of standard input without its line end; at the end of input the
// rest (possibly empty).
std::string readLine(ConsoleState& c) {
  for (;;) {
    size_t nl = c.input.find('\n');
    if (nl != std::string::npos) {
      std::string line = c.input.substr(0, nl);
      c.input.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    ssize_t r = readInput(c, -1);
    if (r < 0) fail("I/O error " + std::to_string(errno));
    if (r == 0) {
      std::string line;
      line.swap(c.input);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
  }
}

void fnInkey(Engine& e, Eval& ev) {
  ConsoleState& c = console::unit(e);
  std::string s;
  term::KeyEvent key;
  if (nextKey(c, key)) {
    int code = keyCode(key, c.keyMode);
    if (code > 0) {
      s = static_cast<char>(code & 0xFF);
    } else if (code < 0) {
      s = '\x1b';
      s += static_cast<char>(-code & 0xFF);
    }
  }
  ev.pushStr(std::move(s));
}

void fnLineInput(Engine& e, Eval& ev) {
  ConsoleState& c = console::unit(e);
  std::string line;
  if (canRead(c)) {
    if (c.active) console::present(c);
    if (c.inputIsTerminal) term::enterLineMode();
    line = readLine(c);
    if (c.inputIsTerminal && c.active) {
      if (c.utf8) line = fromUtf8(line);
      console::echoed(c, line);
    }
  }
  // A line that reads as a number also gives that number, so a numeric
  // variable can take it.
  double value = 0;
  bool isNumber = true;
  try {
    value = valText(line);
  } catch (const BasError&) {
    isNumber = false;
  }
  ev.pushStr(std::move(line));
  if (isNumber) ev.giveNum(value);
}

void fnStdinRead(Engine& e, Eval& ev) {
  int n = roundInt(evalNum(e));
  ConsoleState& c = console::unit(e);
  size_t want = static_cast<size_t>(std::clamp(n, 0, static_cast<int>(kMaxRawRead)));
  std::string s;
  if (want > 0 && canRead(c)) {
    if (c.input.empty()) {
      if (c.active) console::present(c);
      if (c.inputIsTerminal) term::enterLineMode();
      readInput(c, -1);  // one read, as much as it gives
      if (c.inputIsTerminal && c.active) {  // the terminal echoed the line
        std::string_view echo(c.input);
        while (!echo.empty() && (echo.back() == '\n' || echo.back() == '\r')) echo.remove_suffix(1);
        console::echoed(c, echo);
      }
    }
    size_t take = std::min(want, c.input.size());
    s = c.input.substr(0, take);
    c.input.erase(0, take);
  }
  ev.pushStr(std::move(s));
}

}  // namespace

void registerConsoleInput(Dispatch& d) {
  d.bind(fn::Inkey, fnInkey);
  d.bind(fn::LineInput, fnLineInput);
  d.bind(fn::StdinRead, fnStdinRead);
}

}  // namespace bas
