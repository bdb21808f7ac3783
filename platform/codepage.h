// Code page 1252, the character set of a program's text.
//
// Programs hold text as bytes, one character each, in code page 1252 (the
// default character set of fonts). Text crosses into the window system
// decoded from that code page and comes back encoded with it, and `bas asm`
// and `bas dis` translate string literals between it and the UTF-8 of
// source files. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) decode to the control characters of the same number, so
// any byte string survives a round trip through the screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace bas::cp1252 {

// Characters of the bytes 0x80 to 0x9F; 0 where the code page has none.
inline constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Whether the code page defines a character for the byte.
inline constexpr bool defined(uint8_t b) { return b < 0x80 || b > 0x9F || kHigh[b - 0x80] != 0; }

// The character of a byte (undefined bytes: the control character of the
// same number).
inline constexpr char32_t toUnicode(uint8_t b) {
  return b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] ? kHigh[b - 0x80] : b;
}

// The byte of a character, or -1 when the code page has none.
inline constexpr int fromUnicode(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] ? kHigh[i] == c : c == char32_t(0x80 + i)) return 0x80 + i;
  return -1;
}

inline void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Reads one UTF-8 character at s[i], advancing i. Returns -1 (i advanced by
// one) for a malformed or overlong sequence.
inline long readUtf8(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b = byte(i);
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra <= 0) {
    ++i;
    return extra == 0 ? b : -1;
  }
  long c = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) { ++i; return -1; }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr long kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) { ++i; return -1; }
  i += extra + 1;
  return c;
}

// Program bytes as UTF-8.
inline std::string toUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) appendUtf8(out, toUnicode(static_cast<uint8_t>(b)));
  return out;
}

// UTF-8 as program bytes; characters the code page lacks (and malformed
// sequences) become `missing`.
inline std::string fromUtf8(std::string_view utf8, char missing = '?') {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    long c = readUtf8(utf8, i);
    int b = c < 0 ? -1 : fromUnicode(static_cast<char32_t>(c));
    out += b < 0 ? missing : static_cast<char>(b);
  }
  return out;
}

}  // namespace bas::cp1252
