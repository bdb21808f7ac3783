// Errors raised while a program runs. An error abandons the statement and
// every activation up to the nearest handler: the top level (which reports
// it and ends with exit code 1) or an event callback.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace bas {

struct BasError : std::runtime_error {
  using std::runtime_error::runtime_error;
  // Code position of the statement the error left, set by the innermost
  // statement loop it passes (-1 before).
  int64_t position = -1;
};

// Thrown by END (and by the statement budget of sandboxed runs) to unwind
// every activation and end the program with an exit code, without shutdown.
struct ProgramEnd {
  int exitCode;
};

[[noreturn]] inline void fail(const std::string& message) { throw BasError(message); }

// The standard messages of arithmetic errors.
inline constexpr const char* kDivByZero = "Division by zero";
inline constexpr const char* kFloatDivByZero = "Floating point division by zero";
inline constexpr const char* kInvalidFloat = "Invalid floating point operation";
inline constexpr const char* kFloatOverflow = "Floating point overflow";

}  // namespace bas
