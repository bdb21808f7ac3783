// Number/text conversions. (First cut: to be completed with the exact
// general formats and the VAL scan.)
#include "expr/convert.h"

#include <cstdio>
#include <cstdlib>

#include "engine/errors.h"

namespace bas {

double valText(const std::string& text) {
  if (text.empty()) return 0;
  return std::strtod(text.c_str(), nullptr);
}

bool tryDecimal(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == 0;
}

std::string generalText9(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9G", v);
  return buf;
}

std::string generalText15(double v, char sep) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s = buf;
  for (char& c : s)
    if (c == '.') c = sep;
  return s;
}

}  // namespace bas
