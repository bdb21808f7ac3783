// State of the built-in function library, and the argument helpers that
// function handlers share.
#pragma once
#include <cstdint>
#include <string>

#include "engine/dispatch.h"

namespace bas {

// One hold register of STOREA/STOREB: a number and a string. Both registers
// share the one kind flag of BuiltinState.
struct HoldRegister {
  double num = 0;
  std::string str;
};

struct BuiltinState {
  uint32_t seed = 0;  // random generator: seed := seed * 134775813 + 1
  HoldRegister holdA, holdB;
  bool holdIsStr = false;  // kind of whichever register was stored last
};

class Engine;
struct Eval;

// Arguments of built-in functions: each is one whole expression at the code
// position. A number argument of string kind reads as 0 and a string
// argument of number kind as the empty string: values are never converted.
double argNum(Engine& e);
std::string argStr(Engine& e);
// Evaluates an argument of either kind: returns true for a string.
bool argAny(Engine& e, double& num, std::string& str);

// The strings that programs build are limited to this many bytes; longer
// results end the program with "Out of memory" instead of exhausting it.
inline constexpr size_t kMaxStringLength = size_t{1} << 30;
// The limit is the engine's option (sandboxed runs use a smaller one).
void checkLength(const Engine& e, size_t n);

}  // namespace bas
