// Number conversions shared by the whole language.
//
// Where a number meets an integer place it is truncated (statements) or
// rounded to nearest with ties to even (expressions, most functions) to a
// 64-bit integer, and the place keeps the low 32 bits: 2147483648 becomes
// -2147483648 and 4294967295 becomes -1. A value beyond the 64-bit range, or
// NaN, raises "Invalid floating point operation".
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/errors.h"

namespace bas {

inline int64_t checkedInt64(double v) {
  // 2^63 itself is out of range; -2^63 is in.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) fail(kInvalidFloat);
  return static_cast<int64_t>(v);
}

// Rounds to the nearest integer, ties to even, as nearbyint does in the
// default rounding mode. Below 2^51 adding and taking away 1.5 * 2^52 does
// it without a library call (the sum has no fraction bits left); the sign
// of a zero result may differ, which no integer conversion can see.
inline double roundEven(double v) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52
  if (std::fabs(v) < 2251799813685248.0) return (v + kShift) - kShift;
  return std::nearbyint(v);
}

inline int32_t truncInt(double v) { return static_cast<int32_t>(static_cast<uint32_t>(checkedInt64(v))); }
inline int32_t roundInt(double v) {
  return static_cast<int32_t>(static_cast<uint32_t>(checkedInt64(roundEven(v))));
}
inline int64_t truncInt64(double v) { return checkedInt64(v); }
inline int64_t roundInt64(double v) { return checkedInt64(roundEven(v)); }

// Fits a signed 32-bit integer exactly (used where a conversion "fails" when
// the value does not fit, as in PRINT).
inline bool fitsInt32(double v) { return v >= -2147483648.0 && v <= 2147483647.0; }

}  // namespace bas
