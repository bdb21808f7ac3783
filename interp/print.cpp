// PRINT and STDOUT: writing values to standard output; DECIMALSEP, the
// decimal separator of the conversions that follow it.
#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/builtins.h"
#include "expr/convert.h"
#include "expr/eval.h"
#include "expr/numconv.h"

namespace bas {
namespace {

// PRINT value, newline byte: the line ends with CR LF unless the byte is 11.
void stmtPrint(Engine& e) {
  double n;
  std::string s;
  if (evaluate(e, n, s) == 0) s = printNumberText(n, e.decimalSep);
  if (e.code.u8() != kEndByte) s += "\r\n";
  consoleWrite(e, s);
}

// STDOUT value, newline byte: the bytes go to standard output unchanged;
// the line ends with a single LF unless the byte is 11.
void stmtStdout(Engine& e) {
  double n;
  std::string s;
  if (evaluate(e, n, s) == 0) s = shortNumberText(n, e.decimalSep);
  if (e.code.u8() != kEndByte) s += '\n';
  stdoutWrite(e, s);
}

// DECIMALSEP value: the first character of a string, or the character
// whose code is the number's low 8 bits. An empty string changes nothing.
void stmtDecimalSep(Engine& e) {
  double n;
  std::string s;
  if (evaluate(e, n, s) == 1) {
    if (!s.empty()) e.decimalSep = s[0];
  } else {
    e.decimalSep = static_cast<char>(truncInt(n) & 0xFF);
  }
}

}  // namespace

void registerPrint(Dispatch& d) {
  d.bind(sub::Print, stmtPrint);
  d.bind(sub::Stdout, stmtStdout);
  d.bind(sub::DecimalSep, stmtDecimalSep);
}

}  // namespace bas
