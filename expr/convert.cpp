// Number/text conversions. Digits come from std::to_chars, which gives the
// exact decimal expansion of a double correctly rounded, ties to even; the
// language rounds ties away from zero, so an exact tie is detected from the
// binary form and rounded up from the exact digits one place further.
#include "expr/convert.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/errors.h"
#include "expr/numconv.h"

namespace bas {
namespace {

constexpr int kMaxPrecision = 18;  // significant digits, as the formats allow
constexpr int kMaxDecimals = 60;   // decimals of fixed notation
// Room for the longest fixed text: 309 integer digits, point, decimals.
constexpr int kFixedBuf = 320 + kMaxDecimals;

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// True when a × 10^s lies exactly halfway between two integers, that is
// when 2·a·10^s is an odd integer. a = m·2^q with m odd, so 2·a·10^s =
// m·5^s·2^(q+1+s): odd exactly when q + 1 + s = 0 and, for s < 0, 5^-s
// divides m.
bool isTie(double a, int s) {
  if (a == 0 || !std::isfinite(a)) return false;
  int ex;
  double f = std::frexp(a, &ex);
  uint64_t m = static_cast<uint64_t>(std::ldexp(f, 53));
  int zeros = __builtin_ctzll(m);  // m != 0
  m >>= zeros;
  int q = ex - 53 + zeros;
  if (q + 1 + s != 0) return false;
  if (s >= 0) return true;
  if (s < -22) return false;  // 5^23 > 2^53 > m
  uint64_t p = 1;
  for (int i = 0; i < -s; ++i) p *= 5;
  return m % p == 0;
}

// Adds one unit in the last place of a digit string, skipping a point;
// true when the carry runs out past the first digit.
bool incrementDigits(char* begin, char* end) {
  for (char* p = end; p-- > begin;) {
    if (*p == '.') continue;
    if (*p != '9') {
      ++*p;
      return false;
    }
    *p = '0';
  }
  return true;
}

// |v| rounded to `sig` significant digits: the digits (trailing zeros kept)
// and the scientific exponent E (value = d.ddd × 10^E).
struct Sig {
  char d[kMaxPrecision + 2];
  int n;
  int exp;
};

void parseScientific(const char* buf, const char* end, Sig& r) {
  const char* e = static_cast<const char*>(std::memchr(buf, 'e', end - buf));
  r.n = 0;
  for (const char* p = buf; p < e; ++p)
    if (*p != '.') r.d[r.n++] = *p;
  r.exp = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, r.exp);
}

Sig roundSig(double a, int sig) {
  Sig r{};
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, sig - 1);
  parseScientific(buf, res.ptr, r);
  // A tie: the digits with one more place are exact and end in 5; drop it
  // and round up. (Had the rounding above carried into a new exponent, it
  // rounded up already and no tie shows at the new position.)
  if (isTie(a, sig - 1 - r.exp)) {
    res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, sig);
    parseScientific(buf, res.ptr, r);
    --r.n;
    if (incrementDigits(r.d, r.d + r.n)) {
      r.d[0] = '1';
      ++r.exp;
    }
  }
  return r;
}

// |v| in fixed notation with `decimals` decimals, ties away from zero.
int fixedDigits(double a, int decimals, char* buf, int size) {
  if (!isTie(a, decimals)) {
    auto res = std::to_chars(buf, buf + size, a, std::chars_format::fixed, decimals);
    return static_cast<int>(res.ptr - buf);
  }
  // Exact with one more decimal (a 5): drop it and round up, leaving room
  // in front for a carry out of the first digit.
  auto res = std::to_chars(buf + 1, buf + size, a, std::chars_format::fixed, decimals + 1);
  int len = static_cast<int>(res.ptr - (buf + 1)) - (decimals == 0 ? 2 : 1);
  if (incrementDigits(buf + 1, buf + 1 + len)) {
    buf[0] = '1';
    return len + 1;
  }
  std::memmove(buf, buf + 1, len);
  return len;
}

bool allZero(const char* s, int n) {
  for (int i = 0; i < n; ++i)
    if (s[i] >= '1' && s[i] <= '9') return false;
  return true;
}

// Appends the integer digits with thousands separators every three digits.
void appendGrouped(std::string& out, const char* digits, int n, char thousands) {
  for (int i = 0; i < n; ++i) {
    if (thousands && i > 0 && (n - i) % 3 == 0) out += thousands;
    out += digits[i];
  }
}

// Builds sign + grouped integer part + separator + decimals from a plain
// fixed text ("123.45" with '.') of a non-negative value.
std::string assembleFixed(bool negative, const char* text, int len, char sep, char thousands,
                          int padDecimalsTo, const char* prefix = "") {
  const char* point = static_cast<const char*>(std::memchr(text, '.', len));
  int intLen = point ? static_cast<int>(point - text) : len;
  std::string out;
  out.reserve(len + len / 3 + 8);
  if (negative && !allZero(text, len)) out += '-';
  out += prefix;
  appendGrouped(out, text, intLen, thousands);
  int decimals = point ? len - intLen - 1 : 0;
  if (decimals > 0 || padDecimalsTo > 0) {
    out += sep;
    if (decimals > 0) out.append(point + 1, decimals);
    for (int i = decimals; i < padDecimalsTo; ++i) out += '0';
  }
  return out;
}

void appendExponent(std::string& out, int ex, bool alwaysSign, int minDigits) {
  out += 'E';
  if (ex < 0)
    out += '-';
  else if (alwaysSign)
    out += '+';
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, ex < 0 ? -ex : ex);
  for (int i = static_cast<int>(res.ptr - buf); i < minDigits; ++i) out += '0';
  out.append(buf, res.ptr);
}

bool isExponentLetter(char c) { return c == 'e' || c == 'E'; }

// Converts a number text of the decimal form [sign] digits [. digits]
// [e [sign] digits] (at least one mantissa digit). Overflow fails; an
// underflow gives zero.
bool convertNumber(std::string_view t, double& value) {
  bool negative = false;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string_view body = t.substr(i);
  if (body.empty() || body[0] == '+' || body[0] == '-') return false;
  // Only digits, one point and an exponent are numbers here (no INF, NAN or hex).
  for (char c : body)
    if (!(c >= '0' && c <= '9') && c != '.' && !isExponentLetter(c) && c != '+' && c != '-')
      return false;
  double v = 0;
  auto res = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  if (res.ptr != body.data() + body.size()) return false;
  if (res.ec == std::errc::result_out_of_range) {
    // Tell overflow from underflow by the magnitude of the text.
    long mag = 0;
    bool seenNonZero = false, afterPoint = false;
    size_t k = 0;
    for (; k < body.size() && !isExponentLetter(body[k]); ++k) {
      char c = body[k];
      if (c == '.') { afterPoint = true; continue; }
      if (!seenNonZero) {
        if (c != '0') { seenNonZero = true; if (!afterPoint) mag = 1; }
        else if (afterPoint) --mag;
      } else if (!afterPoint) {
        ++mag;
      }
    }
    long ex = 0;
    if (k < body.size()) {
      std::string_view es = body.substr(k + 1);
      bool eneg = !es.empty() && es[0] == '-';
      if (!es.empty() && (es[0] == '+' || es[0] == '-')) es.remove_prefix(1);
      for (char c : es) ex = ex < 100000 ? ex * 10 + (c - '0') : ex;
      if (eneg) ex = -ex;
    }
    if (mag + ex > 0) return false;
    v = 0;
  } else if (res.ec != std::errc()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

[[noreturn]] void notAFloat(std::string_view text) {
  std::string message = "'";
  message.append(text);
  message += "' is not a valid floating point value";
  fail(message);
}

}  // namespace

namespace {

// The VAL scan: copies the number text of `text` into buf (at most 32767
// characters are read) and returns its length.
size_t scanNumberText(std::string_view text, char* buf) {
  size_t n = 0;
  bool point = false, exponent = false, sinceStart = false;  // digit, point or sign since start/exponent
  size_t limit = text.size() < 32767 ? text.size() : 32767;
  for (size_t i = 0; i < limit; ++i) {
    char c = text[i];
    if (c == ' ') continue;
    if (c >= '0' && c <= '9') {
      sinceStart = true;
    } else if (c == '.') {
      if (point || exponent) break;
      point = sinceStart = true;
    } else if (c == '+' || c == '-') {
      if (sinceStart) break;
      sinceStart = true;
    } else if (c == 'e' || c == 'E') {
      if (exponent || n == 0) break;
      exponent = true;
      sinceStart = false;
    } else {
      break;
    }
    buf[n++] = c;
  }
  return n;
}

}  // namespace

double valText(std::string_view text) {
  char buf[32768];
  size_t n = scanNumberText(text, buf);
  if (n == 0) return 0;
  double v;
  if (!convertNumber(std::string_view(buf, n), v)) notAFloat(std::string_view(buf, n));
  return v;
}

bool tryValText(std::string_view text, double& value) {
  char buf[32768];
  size_t n = scanNumberText(text, buf);
  if (n == 0) {
    value = 0;
    return true;
  }
  return convertNumber(std::string_view(buf, n), value);
}

bool tryDecimal(std::string_view text, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  return convertNumber(text, value);
}

std::string specialText(double v) {
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

std::string generalText(double v, int precision, char sep, int expDigits) {
  if (!std::isfinite(v)) return specialText(v);
  if (v == 0) return "0";
  precision = clampInt(precision, 1, kMaxPrecision);
  expDigits = clampInt(expDigits, 0, 4);
  Sig s = roundSig(std::fabs(v), precision);
  while (s.n > 1 && s.d[s.n - 1] == '0') --s.n;
  int e = s.exp + 1;  // digits before the point
  std::string out;
  out.reserve(32);
  if (v < 0) out += '-';
  if (e > precision || e < -3) {
    out += s.d[0];
    if (s.n > 1) {
      out += sep;
      out.append(s.d + 1, s.n - 1);
    }
    appendExponent(out, s.exp, false, expDigits);
  } else if (e <= 0) {
    out += '0';
    out += sep;
    out.append(-e, '0');
    out.append(s.d, s.n);
  } else {
    out.append(s.d, s.n < e ? s.n : e);
    if (s.n < e) out.append(e - s.n, '0');
    if (s.n > e) {
      out += sep;
      out.append(s.d + e, s.n - e);
    }
  }
  return out;
}

std::string generalText9(double v) { return generalText(v, 9, '.'); }
std::string generalText15(double v, char sep) { return generalText(v, 15, sep); }

std::string fixedText(double v, int decimals, char sep, char thousands, const char* prefix) {
  if (!std::isfinite(v)) return specialText(v);
  decimals = clampInt(decimals, 0, kMaxDecimals);
  char buf[kFixedBuf];
  int len = fixedDigits(std::fabs(v), decimals, buf, sizeof buf);
  return assembleFixed(std::signbit(v), buf, len, sep, thousands, 0, prefix);
}

namespace {

// Fixed form after rounding to `precision` significant digits, or nothing
// (empty) when the integer part needs more digits than that.
std::string fixedPrecBody(double v, int precision, int decimals, char sep, char thousands,
                          const char* prefix) {
  precision = clampInt(precision, 1, kMaxPrecision);
  decimals = clampInt(decimals, 0, kMaxPrecision);
  double a = std::fabs(v);
  char buf[kFixedBuf];
  int len;
  if (a == 0) {
    buf[0] = '0';
    len = 1;
  } else {
    Sig s = roundSig(a, precision);
    if (s.exp + 1 > precision) return {};
    int places = precision - 1 - s.exp;
    if (places > decimals) places = decimals;
    len = fixedDigits(a, places, buf, sizeof buf);
  }
  return assembleFixed(std::signbit(v), buf, len, sep, thousands, decimals, prefix);
}

}  // namespace

std::string fixedTextPrec(double v, int precision, int decimals, char sep, char thousands) {
  if (!std::isfinite(v)) return specialText(v);
  std::string out = fixedPrecBody(v, precision, decimals, sep, thousands, "");
  return out.empty() ? generalText(v, precision, sep) : out;
}

std::string currencyText(double v, int precision, int decimals, char sep, char thousands) {
  if (!std::isfinite(v)) return specialText(v);
  std::string out = fixedPrecBody(v, precision, decimals, sep, thousands, "$");
  return out.empty() ? generalText(v, precision, sep) : out;
}

std::string scientificText(double v, int precision, int expDigits, char sep) {
  if (!std::isfinite(v)) return specialText(v);
  precision = clampInt(precision, 1, kMaxPrecision);
  expDigits = clampInt(expDigits, 0, 4);
  Sig s{};
  if (v == 0) {
    std::memset(s.d, '0', precision);
    s.n = precision;
  } else {
    s = roundSig(std::fabs(v), precision);
  }
  std::string out;
  out.reserve(precision + 10);
  if (v < 0) out += '-';
  out += s.d[0];
  if (s.n > 1) {
    out += sep;
    out.append(s.d + 1, s.n - 1);
  }
  appendExponent(out, s.exp, true, expDigits);
  return out;
}

std::string formatNumText(double v, int format, int precision, int digits) {
  switch (format) {
    case 1: return scientificText(v, precision, digits, '.');
    case 2: return fixedTextPrec(v, precision, digits, '.', 0);
    case 3: return fixedTextPrec(v, precision, digits, '.', ',');
    case 4: return currencyText(v, precision, digits, '.', ',');
    default: return generalText(v, precision, '.', digits);
  }
}

namespace {

std::string integerText(int32_t i) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, i);
  return std::string(buf, res.ptr);
}

bool integral32(double v) { return v == std::trunc(v) && fitsInt32(v); }

}  // namespace

std::string printNumberText(double v, char sep) {
  if (!std::isfinite(v)) return specialText(v);
  if (integral32(v)) return integerText(static_cast<int32_t>(v));
  bool integral = v == std::trunc(v);
  std::string s = fixedText(v, integral ? 1 : 9, sep);
  size_t width = integral ? 16 : 9;
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string shortNumberText(double v, char sep) {
  if (std::isfinite(v) && integral32(v)) return integerText(static_cast<int32_t>(v));
  return generalText(v, 15, sep);
}

}  // namespace bas
