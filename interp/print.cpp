// PRINT and STDOUT: writing values to standard output.
#include <cmath>
#include <cstdio>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"

namespace bas {
namespace {

void replacePoint(std::string& s, char sep) {
  if (sep == '.') return;
  for (char& ch : s)
    if (ch == '.') ch = sep;
}

}  // namespace

// PRINT's number form: integral values that fit 32 bits in decimal, other
// values with 9 decimals (width 9), integral values beyond 32 bits with one
// decimal right-aligned in 16 characters.
std::string printNumberText(double v, char sep) {
  char buf[400];
  if (std::isfinite(v) && v == std::trunc(v) && fitsInt32(v)) {
    std::snprintf(buf, sizeof buf, "%d", static_cast<int32_t>(v));
    return buf;
  }
  if (std::isfinite(v) && v == std::trunc(v))
    std::snprintf(buf, sizeof buf, "%16.1f", v);
  else
    std::snprintf(buf, sizeof buf, "%9.9f", v);
  std::string s = buf;
  replacePoint(s, sep);
  return s;
}

namespace {

void stmtPrint(Engine& e) {
  double n;
  std::string s;
  if (evaluate(e, n, s) == 0) s = printNumberText(n, e.decimalSep);
  if (e.code.u8() != kEndByte) s += "\r\n";
  consoleWrite(e, s);
}

}  // namespace

void registerPrint(Dispatch& d) { d.sub[2] = stmtPrint; }

}  // namespace bas
