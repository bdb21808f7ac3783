// The postfix expression evaluator: reads tokens from the code position up
// to the end token, with operands on two stacks of 8 values. Operand tokens
// that belong to other modules (variables, calls, records, members) and the
// built-in functions are reached through the dispatch tables.
#include "expr/eval.h"

#include <cmath>
#include <cstring>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/arith.h"
#include "expr/compiled.h"
#include "expr/numconv.h"

namespace bas {

double checkedFault(double r, double a, double b) {
  if (std::isnan(r)) {
    if (std::isnan(a) || std::isnan(b)) return r;
    fail(kInvalidFloat);
  }
  if (std::isfinite(a) && std::isfinite(b)) fail(kFloatOverflow);
  return r;
}

namespace {

double power(double x, double y) {
  if (y == 0) return 1;
  if (std::trunc(y) == y && std::fabs(y) < 2147483648.0) {
    uint32_t n = static_cast<uint32_t>(std::fabs(y));
    double result = 1, base = x;
    while (n) {
      if (n & 1) result *= base;
      base *= base;
      n >>= 1;
    }
    if (y < 0) {
      if (result == 0) fail(kFloatDivByZero);
      result = 1 / result;
    }
    return checked(result, x, y);
  }
  if (x < 0) fail(kInvalidFloat);
  if (x == 0) {
    if (y < 0) fail(kFloatDivByZero);
    return 0;
  }
  return checked(std::exp(y * std::log(x)), x, y);
}

int32_t modInverse(int32_t a, int32_t m) {
  // No search below a modulus of 1: the answer is m - 1, wrapped to 32 bits
  // like the language's other integer results (the smallest modulus gives
  // the largest integer).
  if (m < 1) return static_cast<int32_t>(static_cast<uint32_t>(m) - 1u);
  // The search walks n down from m - 1. The 32-bit product and its
  // remainder are carried from one n to the next (the product drops by a,
  // the remainder by a mod m); only when the product wraps or changes sign
  // is the remainder divided out again. Same answers as dividing at every
  // step, many times faster on large moduli.
  const uint32_t ua = static_cast<uint32_t>(a);
  const int32_t step = static_cast<int32_t>(static_cast<int64_t>(a) % m);
  uint32_t product = ua * static_cast<uint32_t>(m - 1);
  int32_t rem = static_cast<int32_t>(product) % m;
  for (int32_t n = m - 1; n >= 0; --n) {
    if (rem == 1) return n;
    const int32_t before = static_cast<int32_t>(product);
    product -= ua;
    const int32_t after = static_cast<int32_t>(product);
    if (static_cast<int64_t>(before) - a != after || (before < 0) != (after < 0) || after == 0) {
      rem = after % m;
      continue;
    }
    rem -= step;
    if (after > 0) {
      if (rem < 0) rem += m; else if (rem >= m) rem -= m;
    } else {
      if (rem > 0) rem -= m; else if (rem <= -m) rem += m;
    }
  }
  return -1;
}

// Every occurrence of `what` deleted from `s`, leftmost first, searching
// again from the start after each deletion.
void deleteAll(std::string& s, const std::string& what) {
  if (what.empty()) return;
  size_t at;
  while ((at = s.find(what)) != std::string::npos) s.erase(at, what.size());
}

}  // namespace

bool relation(uint8_t t, int c) {
  switch (t) {
    case tok::Eq: return c == 0;
    case tok::Ne: return c != 0;
    case tok::Gt: return c > 0;
    case tok::Lt: return c < 0;
    case tok::Ge: return c >= 0;
    default: return c <= 0;
  }
}

double applyBinary(uint8_t t, double a, double b) {
  double r = 0;
  switch (t) {
    case tok::And: r = roundInt(a) & roundInt(b); break;
    case tok::Or: r = roundInt(a) | roundInt(b); break;
    case tok::Xor: r = roundInt(a) ^ roundInt(b); break;
    case tok::Add: r = checked(a + b, a, b); break;
    case tok::Sub: r = checked(a - b, a, b); break;
    case tok::Mul: r = checked(a * b, a, b); break;
    case tok::Div:
      if (b == 0 && !std::isnan(a)) fail(a == 0 ? kInvalidFloat : kFloatDivByZero);
      r = checked(a / b, a, b);
      break;
    case tok::Pow: r = power(a, b); break;
    case tok::Mod: {
      int32_t x = roundInt(a), y = roundInt(b);
      if (y == 0) fail(kDivByZero);
      r = (y == -1) ? 0 : x % y;
      break;
    }
    case tok::IntDiv: {
      int32_t x = truncInt(a + 0.5), y = truncInt(b + 0.5);
      if (y == 0) fail(kDivByZero);
      if (x == INT32_MIN && y == -1) fail("Integer overflow");
      r = x / y;
      break;
    }
    case tok::Shl: r = static_cast<int32_t>(static_cast<uint32_t>(roundInt(a)) << (roundInt(b) & 31)); break;
    case tok::Shr: r = static_cast<int32_t>(static_cast<uint32_t>(roundInt(a)) >> (roundInt(b) & 31)); break;
    case tok::ModInv: r = modInverse(roundInt(a), roundInt(b)); break;
  }
  return r;
}

double compareNumbers(uint8_t t, double a, double b) {
  if (std::isnan(a) || std::isnan(b)) fail(kInvalidFloat);
  int c = a < b ? -1 : (a > b ? 1 : 0);
  return relation(t, c) ? -1.0 : 0.0;
}

namespace {

void compare(Eval& ev, uint8_t t) {
  if (ev.isStr) {
    if (ev.sc < 2) return;
    int c = ev.str[ev.sc - 2].compare(ev.str[ev.sc - 1]);
    ev.sc -= 2;
    ev.str[ev.sc].clear();
    ev.str[ev.sc + 1].clear();
    ev.pushNum(relation(t, c) ? -1.0 : 0.0);
    return;
  }
  if (ev.nc < 2) return;
  double r = compareNumbers(t, ev.num[ev.nc - 2], ev.num[ev.nc - 1]);
  ev.nc -= 2;
  ev.pushNum(r);
}

// Two-operand numeric operators: second := second op top.
void binary(Eval& ev, uint8_t t) {
  if (ev.nc < 2) return;
  double r = applyBinary(t, ev.num[ev.nc - 2], ev.num[ev.nc - 1]);
  ev.nc -= 1;
  ev.num[ev.nc - 1] = r;
}

void literal(Engine& e, Eval& ev) {
  CodeStream& c = e.code;
  switch (c.u8()) {
    case 0: {
      int16_t n = c.i16();
      std::string s(n > 0 ? n : 0, '\0');
      if (n > 0) c.bytes(s.data(), n);
      ev.pushStr(std::move(s));
      break;
    }
    case 1: ev.pushNum(c.u8()); break;
    case 2: ev.pushNum(c.i16()); break;
    case 3: case 5: ev.pushNum(c.i32()); break;
    case 4: ev.pushNum(c.u16()); break;
    case 6: ev.pushNum(c.f32()); break;
    case 7: ev.pushNum(c.f64()); break;
    default: break;  // only the type byte is consumed
  }
}

}  // namespace

int evaluate(Engine& e, double& numOut, std::string& strOut) {
  checkStack(e);
  if (const CompiledExpr* x = compiledExprAt(e, e.code.pos())) {
    numOut = runCompiled(e, *x);
    strOut.clear();  // after the run: a procedure it calls may have set it
    e.code.seek(x->end);
    return 0;
  }
  Eval ev;
  ev.num[0] = 0;
  const Dispatch& d = *e.handlers;
  CodeStream& c = e.code;
  for (;;) {
    uint8_t t = c.u8();
    if (t == tok::End || c.atEnd()) break;
    switch (t) {
      case tok::Lit: literal(e, ev); break;
      case tok::Func: {
        uint8_t code = c.u8();
        if (code < kFunctionLimit && d.fn[code]) d.fn[code](e, ev);
        break;
      }
      case tok::And: case tok::Or: case tok::Xor: case tok::Mul: case tok::Div: case tok::Pow:
      case tok::Mod: case tok::IntDiv: case tok::Shl: case tok::Shr: case tok::ModInv:
        if (!ev.isStr) {
          if (t == tok::ModInv && ev.nc >= 2) chargeModInverse(e, ev.num[ev.nc - 1]);
          binary(ev, t);
        }
        break;
      case tok::Add:
        if (!ev.isStr) {
          binary(ev, t);
        } else if (ev.sc >= 2) {
          checkLength(e, ev.str[ev.sc - 2].size() + ev.str[ev.sc - 1].size());
          ev.str[ev.sc - 2] += ev.str[ev.sc - 1];
          ev.str[--ev.sc].clear();
        }
        break;
      case tok::Sub:
        if (ev.isStr) {
          if (ev.sc >= 2) {
            deleteAll(ev.str[ev.sc - 2], ev.str[ev.sc - 1]);
            ev.str[--ev.sc].clear();
          }
        } else if (ev.nc == 1) {
          ev.num[0] = -ev.num[0];
        } else {
          binary(ev, t);
        }
        break;
      case tok::Not:
        if (!ev.isStr && ev.nc >= 1) ev.topNum() = ~roundInt(ev.topNum());
        break;
      case tok::Neg:
        if (!ev.isStr && ev.nc >= 1) ev.topNum() = -ev.topNum();
        break;
      case tok::CharAt:
        if (ev.nc >= 1 && ev.sc >= 1) {
          int32_t p = truncInt(ev.num[--ev.nc]);
          std::string& s = ev.topStr();
          s = (p >= 1 && static_cast<size_t>(p) <= s.size()) ? std::string(1, s[p - 1]) : std::string();
          ev.isStr = true;
        }
        break;
      case tok::Eq: case tok::Ne: case tok::Gt: case tok::Lt: case tok::Ge: case tok::Le:
        compare(ev, t);
        break;
      default:
        if (t < kTokenLimit && d.tok[t]) d.tok[t](e, ev);
        break;
    }
  }
  // The outputs are handed over here and only here, so nothing the inner
  // evaluations left in them leaks out as the value of the other kind.
  if (ev.isStr) {
    strOut = std::move(ev.str[0]);
    numOut = ev.numGiven ? ev.givenNum : 0;
  } else {
    numOut = ev.num[0];
    if (ev.strGiven)
      strOut = std::move(ev.givenStr);
    else
      strOut.clear();
  }
  return ev.isStr ? 1 : 0;
}

void chargeModInverse(Engine& e, double modulus) {
  uint64_t budget = e.options.statementBudget;
  if (!budget || !(modulus >= 1 && modulus < 2147483648.0)) return;
  e.statements += static_cast<uint64_t>(modulus) >> 12;
  if (e.statements > budget) throw ProgramEnd{0};
}

double evalNum(Engine& e) {
  evaluate(e, e.numResult, e.strResult);
  return e.numResult;
}

std::string evalStr(Engine& e) {
  evaluate(e, e.numResult, e.strResult);
  return e.strResult;
}

int evalAny(Engine& e) { return evaluate(e, e.numResult, e.strResult); }

}  // namespace bas
