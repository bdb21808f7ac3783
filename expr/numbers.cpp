// Built-in numeric functions: arithmetic, trigonometry, rounding, the
// random generator and IFELSE. Faults are reported with the evaluator's
// arithmetic messages, as the processor would raise them.
#include <cmath>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/builtins.h"
#include "expr/eval.h"
#include "expr/numconv.h"

namespace bas {
namespace {

// An infinite result from a finite argument is an overflow.
double overflowChecked(double r, double x) {
  if (std::isinf(r) && std::isfinite(x)) fail(kFloatOverflow);
  return r;
}

void fnAbs(Engine& e, Eval& ev) { ev.pushNum(std::fabs(argNum(e))); }

// The processor's sine and cosine refuse arguments of 2^63 and more; the
// function then yields 0.
constexpr double kTrigLimit = 9223372036854775808.0;

void fnCos(Engine& e, Eval& ev) {
  double x = argNum(e);
  ev.pushNum(std::fabs(x) >= kTrigLimit ? 0 : std::cos(x));
}

void fnSin(Engine& e, Eval& ev) {
  double x = argNum(e);
  ev.pushNum(std::fabs(x) >= kTrigLimit ? 0 : std::sin(x));
}

void fnTan(Engine& e, Eval& ev) { ev.pushNum(std::tan(argNum(e))); }
void fnAtn(Engine& e, Eval& ev) { ev.pushNum(std::atan(argNum(e))); }

void fnSqr(Engine& e, Eval& ev) {
  double x = argNum(e);
  if (x < 0) fail(kInvalidFloat);
  ev.pushNum(std::sqrt(x));
}

void fnExp(Engine& e, Eval& ev) {
  double x = argNum(e);
  ev.pushNum(overflowChecked(std::exp(x), x));
}

void fnLog(Engine& e, Eval& ev) {
  double x = argNum(e);
  if (x == 0) fail(kFloatDivByZero);
  if (x < 0) fail(kInvalidFloat);
  ev.pushNum(std::log(x));
}

void fnAsin(Engine& e, Eval& ev) {
  double x = argNum(e);
  if (std::fabs(x) > 1) fail(kInvalidFloat);
  ev.pushNum(std::asin(x));
}

void fnAcos(Engine& e, Eval& ev) {
  double x = argNum(e);
  if (std::fabs(x) > 1) fail(kInvalidFloat);
  ev.pushNum(std::acos(x));
}

void fnInt(Engine& e, Eval& ev) { ev.pushNum(std::trunc(argNum(e))); }

void fnFrac(Engine& e, Eval& ev) {
  double x = argNum(e);
  ev.pushNum(std::isinf(x) ? 0 : x - std::trunc(x));
}

void fnSgn(Engine& e, Eval& ev) {
  double x = argNum(e);
  ev.pushNum(x > 0 ? 1 : (x < 0 ? -1 : 0));
}

void fnHalfUp(Engine& e, Eval& ev) { ev.pushNum(truncInt(argNum(e) + 0.5)); }
void fnCeil(Engine& e, Eval& ev) { ev.pushNum(truncInt(std::ceil(argNum(e)))); }
void fnFloor(Engine& e, Eval& ev) { ev.pushNum(truncInt(std::floor(argNum(e)))); }
void fnNum(Engine& e, Eval& ev) { ev.pushNum(argNum(e)); }

void fnRgb(Engine& e, Eval& ev) {
  uint32_t r = static_cast<uint32_t>(roundInt(argNum(e)));
  uint32_t g = static_cast<uint32_t>(roundInt(argNum(e)));
  uint32_t b = static_cast<uint32_t>(roundInt(argNum(e)));
  ev.pushNum(static_cast<int32_t>(r | (g << 8) | (b << 16)));
}

// The linear congruential generator: seed := seed * 134775813 + 1 (mod
// 2^32). Without an argument the value is seed / 2^32; with n, the upper
// half of the 64-bit product seed * n, read as a signed 32-bit integer
// (0 .. n - 1 for n >= 1).
void fnRnd(Engine& e, Eval& ev) {
  bool hasArg = e.code.u8() != kEndByte;
  int32_t n = hasArg ? roundInt(argNum(e)) : 0;
  uint32_t& seed = e.builtins.seed;
  seed = seed * 134775813u + 1u;
  if (!hasArg) {
    ev.pushNum(seed / 4294967296.0);
    return;
  }
  uint64_t product = static_cast<uint64_t>(seed) * static_cast<uint32_t>(n);
  ev.pushNum(static_cast<int32_t>(static_cast<uint32_t>(product >> 32)));
}

// IFELSE evaluates both branches (their side effects always happen) and
// keeps the selected one with its own kind.
void fnIfElse(Engine& e, Eval& ev) {
  bool cond = argNum(e) != 0;
  double an, bn;
  std::string as, bs;
  bool aStr = argAny(e, an, as);
  bool bStr = argAny(e, bn, bs);
  // The dropped branch stays in the result registers.
  if (cond) {
    e.numResult = bn;
    e.strResult = std::move(bs);
    if (aStr) ev.pushStr(std::move(as)); else ev.pushNum(an);
  } else {
    e.numResult = an;
    e.strResult = std::move(as);
    if (bStr) ev.pushStr(std::move(bs)); else ev.pushNum(bn);
  }
}

}  // namespace

void registerNumberFunctions(Dispatch& d) {
  d.bind(fn::Abs, fnAbs);
  d.bind(fn::Cos, fnCos);
  d.bind(fn::Sin, fnSin);
  d.bind(fn::Tan, fnTan);
  d.bind(fn::Atn, fnAtn);
  d.bind(fn::Sqr, fnSqr);
  d.bind(fn::Exp, fnExp);
  d.bind(fn::Log, fnLog);
  d.bind(fn::Int, fnInt);
  d.bind(fn::Rnd, fnRnd);
  d.bind(fn::Sgn, fnSgn);
  d.bind(fn::HalfUp, fnHalfUp);
  d.bind(fn::IntPart, fnInt);
  d.bind(fn::Frac, fnFrac);
  d.bind(fn::Asin, fnAsin);
  d.bind(fn::Acos, fnAcos);
  d.bind(fn::IfElse, fnIfElse);
  d.bind(fn::Rgb, fnRgb);
  d.bind(fn::Num, fnNum);
  d.bind(fn::Ceil, fnCeil);
  d.bind(fn::Floor, fnFloor);
}

}  // namespace bas
