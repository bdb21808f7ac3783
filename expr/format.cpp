// FORMAT and FORMATNUM: numbers and texts laid out by format specifiers.
//
// A FORMAT specifier is %[-][width][.precision]letter:
//   d  decimal integer (precision: minimum digits)
//   x  upper-case hexadecimal of the 32-bit value (precision: minimum digits)
//   f  fixed, precision decimals (default 2), exact digits at any size
//   e  scientific d.ddd E+ddd, precision digits in all (default 15)
//   g  general, precision significant digits (default 15)
//   n  fixed with thousands separators (default 2 decimals)
//   m  currency "$1,234.50" (default 2 decimals)
//   s  text (precision: maximum length)
// "%%" is one percent sign. Real formats use the current decimal separator.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/builtins.h"
#include "expr/convert.h"
#include "expr/eval.h"
#include "expr/numconv.h"

namespace bas {
namespace {

constexpr int kMaxSpecifiers = 50;
constexpr int kMaxWidth = 100000;  // widths and precisions beyond are cut

enum class Kind : uint8_t { Real, Integer, Text };

bool specLetter(char c, Kind& kind) {
  switch (c | 0x20) {
    case 'g': case 'f': case 'e': case 'n': case 'm': kind = Kind::Real; return true;
    case 'd': case 'x': kind = Kind::Integer; return true;
    case 's': kind = Kind::Text; return true;
    default: return false;
  }
}

[[noreturn]] void badFormat(std::string_view fmt) {
  fail("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

struct Specifier {
  size_t start, end;  // the specifier's text: fmt[start, end), '%' .. letter
  Kind kind;
};

struct Arg {
  double num = 0;
  std::string str;
};

// Finds the specifiers of fmt (at most kMaxSpecifiers; "%%" is no specifier).
int scanSpecifiers(std::string_view fmt, Specifier* specs) {
  int count = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') continue;
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    Kind kind = Kind::Real;
    while (j < fmt.size() && !specLetter(fmt[j], kind)) ++j;
    if (j == fmt.size()) badFormat(fmt);
    if (count == kMaxSpecifiers) badFormat(fmt);
    specs[count++] = {i, j + 1, kind};
    i = j;
  }
  return count;
}

void appendPadded(std::string& out, const std::string& text, int width, bool left) {
  size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
  if (!left) out.append(pad, ' ');
  out += text;
  if (left) out.append(pad, ' ');
}

std::string zeroPadded(std::string digits, bool negative, int precision) {
  if (precision > 0 && digits.size() < static_cast<size_t>(precision))
    digits.insert(0, precision - digits.size(), '0');
  if (negative) digits.insert(0, 1, '-');
  return digits;
}

// One specifier with its argument, appended to out.
void formatSpecifier(std::string& out, std::string_view fmt, const Specifier& sp, const Arg& arg, char sep) {
  std::string_view body = fmt.substr(sp.start + 1, sp.end - sp.start - 2);
  char letter = static_cast<char>(fmt[sp.end - 1] | 0x20);
  bool left = false;
  int width = 0, precision = -1;
  size_t i = 0;
  if (i < body.size() && body[i] == '-') left = true, ++i;
  auto number = [&](int limit) {
    int v = 0;
    for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i)
      v = std::min(v * 10 + (body[i] - '0'), limit);
    return v;
  };
  width = number(kMaxWidth);
  if (i < body.size() && body[i] == '.') {
    ++i;
    precision = number(kMaxWidth);
  }
  if (i != body.size()) badFormat(fmt);
  char thousands = thousandsFor(sep);
  std::string text;
  switch (letter) {
    case 'd': {
      int32_t v = truncInt(arg.num);
      uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
      text = zeroPadded(std::to_string(mag), v < 0, precision);
      break;
    }
    case 'x': {
      uint32_t v = static_cast<uint32_t>(truncInt(arg.num));
      static const char kHex[] = "0123456789ABCDEF";
      char buf[8];
      int n = 0;
      do buf[7 - n++] = kHex[v & 15]; while (v >>= 4);
      text = zeroPadded(std::string(buf + 8 - n, n), false, precision);
      break;
    }
    case 's':
      if (precision >= 0 && static_cast<size_t>(precision) < arg.str.size())
        text.assign(arg.str, 0, precision);
      else
        text = arg.str;
      break;
    case 'f': text = fixedText(arg.num, precision < 0 ? 2 : precision, sep); break;
    case 'e': text = scientificText(arg.num, precision < 0 ? 15 : precision, 3, sep); break;
    case 'g': text = generalText(arg.num, precision < 0 ? 15 : precision, sep); break;
    case 'n': text = fixedText(arg.num, precision < 0 ? 2 : precision, sep, thousands); break;
    case 'm': text = fixedText(arg.num, precision < 0 ? 2 : precision, sep, thousands, "$"); break;
  }
  appendPadded(out, text, width, left);
}

void fnFormat(Engine& e, Eval& ev) {
  std::string fmt = argStr(e);
  Specifier specs[kMaxSpecifiers];
  int count = scanSpecifiers(fmt, specs);
  Arg args[kMaxSpecifiers];
  // The value list: a marker byte before each argument, 11 after the last.
  for (int k = 0; e.code.u8() != kEndByte && !e.code.atEnd(); ++k) {
    double n;
    std::string s;
    argAny(e, n, s);
    if (k >= count) continue;  // more arguments than specifiers: dropped
    if (specs[k].kind == Kind::Text)
      args[k].str = std::move(s);
    else
      args[k].num = n;
  }
  std::string out;
  out.reserve(fmt.size() + 16 * count);
  size_t from = 0;
  for (int k = 0; k <= count; ++k) {
    size_t upto = k < count ? specs[k].start : fmt.size();
    for (size_t i = from; i < upto; ++i) {
      out += fmt[i];
      if (fmt[i] == '%' && i + 1 < upto && fmt[i + 1] == '%') ++i;
    }
    if (k == count) break;
    formatSpecifier(out, fmt, specs[k], args[k], e.decimalSep);
    checkLength(e, out.size());
    from = specs[k].end;
  }
  ev.pushStr(std::move(out));
}

void fnFormatNum(Engine& e, Eval& ev) {
  double x = argNum(e);
  int32_t format = truncInt(argNum(e));
  int32_t precision = truncInt(argNum(e));
  int32_t digits = truncInt(argNum(e));
  ev.pushStr(formatNumText(x, format, precision, digits));
}

}  // namespace

void registerFormatFunctions(Dispatch& d) {
  d.bind(fn::Format, fnFormat);
  d.bind(fn::FormatNum, fnFormatNum);
}

}  // namespace bas
