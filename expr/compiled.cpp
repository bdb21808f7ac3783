// Compiling numeric expressions on first evaluation, and running them.
//
// The compiler walks the tokens as the evaluator would read them and keeps
// the depth the evaluator's number stack would have after each one. It
// gives up (and the position stays with the token evaluator) on any token
// it does not cover, on any irregular shape, and on anything that would be
// read past the end of the image.
#include "expr/compiled.h"

#include <cmath>
#include <cstring>

#include "engine/codes.h"
#include "engine/engine.h"
#include "engine/operands.h"
#include "expr/arith.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/control.h"
#include "interp/records.h"
#include "interp/stores.h"

namespace bas {
namespace {

// The evaluator's stack holds 8 numbers; subscripts compiled into their
// expression stack up above it, so runs use a deeper one.
constexpr int kEvalDepth = Eval::kDepth;
constexpr int kRunDepth = 64;
// Calls and subscripts nest this deep at most in a compiled expression.
constexpr int kMaxNesting = 16;

class Compiler {
 public:
  Compiler(Engine& e) : e_(e), img_(e.code.data()), size_(e.code.size()) {}

  // Compiles the whole expression at pos (registered at pos), or nullptr.
  const CompiledExpr* whole(uint32_t pos, int nesting) {
    const CompiledExpr*& slot = e_.compiled.at[pos];
    if (slot) return slot == &CompiledExprs::kRefused ? nullptr : slot;
    slot = &CompiledExprs::kRefused;
    auto x = std::make_unique<CompiledExpr>();
    uint32_t at = pos;
    int runDepth = 0;
    x->depth = inlineExpr(*x, at, 0, runDepth, nesting);
    if (x->depth < 1) return nullptr;
    x->end = at;
    fuse(x->code);
    if (isSmall(x->code)) x->shape = XShape::Small;
    if (x->code.size() == 1) {
      switch (x->code[0].op) {
        case XOp::Const: x->shape = XShape::Const; break;
        case XOp::GlobalInt: x->shape = XShape::GlobalInt; break;
        case XOp::GlobalReal: x->shape = XShape::GlobalReal; break;
        default: break;
      }
    }
    x->code.push_back({XOp::End});
    slot = x.get();
    e_.compiled.all.push_back(std::move(x));
    return slot;
  }

 private:
  // One value pushed first, and then only operations on that value.
  static bool isSmall(const std::vector<XInstr>& code) {
    for (size_t k = 1; k < code.size(); ++k) {
      switch (code[k].op) {
        case XOp::Trunc: case XOp::Elem1: case XOp::Not: case XOp::Neg:
        case XOp::AddK: case XOp::SubK: case XOp::MulK: case XOp::DivK: case XOp::CmpK:
        case XOp::AddR: case XOp::SubR: case XOp::MulR: case XOp::CmpR:
        case XOp::AddI: case XOp::SubI: case XOp::CmpI:
          break;
        default: return false;
      }
    }
    switch (code[0].op) {
      case XOp::Const: case XOp::GlobalInt: case XOp::GlobalReal: case XOp::Global:
      case XOp::Local: case XOp::Param: case XOp::ElemG1: case XOp::Call:
        return true;
      default: return false;
    }
  }

  // A constant or global variable followed by an operator becomes one
  // operation: the stack effect of the pair is that of the fused one.
  // A 32-bit integer needs no truncation, and an element at a subscript
  // that is a global integer reads it directly.
  static void fuse(std::vector<XInstr>& code) {
    std::vector<XInstr> out;
    out.reserve(code.size());
    for (size_t k = 0; k < code.size(); ++k) {
      XInstr f = code[k];
      if (f.op == XOp::GlobalInt && k + 1 < code.size() && code[k + 1].op == XOp::Trunc) {
        code[k + 1] = f;  // the truncation of an integer is the integer
        continue;
      }
      if (k + 1 < code.size()) {
        const XInstr& next = code[k + 1];
        if (f.op == XOp::GlobalInt && next.op == XOp::Elem1) {
          XInstr g = next;
          g.op = XOp::ElemG1;
          g.a = f.a;
          g.r = f.p;
          g.tok = f.type;  // the subscript variable's type (3 or 5)
          out.push_back(g);
          ++k;
          continue;
        }
        if (fusedOp(f.op, next.op, f.op)) {
          f.tok = next.tok;
          out.push_back(f);
          ++k;
          continue;
        }
      }
      out.push_back(f);
    }
    code.swap(out);
  }

  static bool fusedOp(XOp operand, XOp op, XOp& fused) {
    static constexpr XOp kOps[] = {XOp::Add, XOp::Sub, XOp::Mul, XOp::Div, XOp::Compare};
    static constexpr XOp kConst[] = {XOp::AddK, XOp::SubK, XOp::MulK, XOp::DivK, XOp::CmpK};
    static constexpr XOp kReal[] = {XOp::AddR, XOp::SubR, XOp::MulR, XOp::Const, XOp::CmpR};
    static constexpr XOp kInt[] = {XOp::AddI, XOp::SubI, XOp::Const, XOp::Const, XOp::CmpI};
    for (int n = 0; n < 5; ++n) {
      if (op != kOps[n]) continue;
      XOp f = operand == XOp::Const ? kConst[n] : operand == XOp::GlobalReal ? kReal[n]
              : operand == XOp::GlobalInt ? kInt[n] : XOp::Const;
      if (f == XOp::Const) return false;  // no fused form
      fused = f;
      return true;
    }
    return false;
  }

  bool has(uint32_t at, uint32_t n) const { return at <= size_ && size_ - at >= n; }
  uint8_t u8(uint32_t& at) { return img_[at++]; }
  int16_t i16(uint32_t& at) {
    int16_t v;
    std::memcpy(&v, img_ + at, 2);
    at += 2;
    return v;
  }
  template <class T>
  T fixed(uint32_t& at) {
    T v;
    std::memcpy(&v, img_ + at, sizeof v);
    at += sizeof v;
    return v;
  }

  // Appends the operations of the expression at `at` to x, its values
  // stacked above `base` places of the run stack; advances `at` past the
  // end token. Returns the evaluator's stack depth at the end, or -1 when
  // the expression cannot be compiled. runDepth tracks the deepest place.
  int inlineExpr(CompiledExpr& x, uint32_t& at, int base, int& runDepth, int nesting) {
    if (nesting > kMaxNesting) return -1;
    int depth = 0;
    // One more value on the stack: refused where the evaluator would
    // raise "Expression too complex".
    auto grow = [&] {
      if (depth >= kEvalDepth || base + depth >= kRunDepth) return false;
      ++depth;
      if (base + depth > runDepth) runDepth = base + depth;
      return true;
    };
    auto push = [&](XInstr i) {
      if (!grow()) return false;
      x.code.push_back(i);
      return true;
    };
    for (;;) {
      if (!has(at, 1)) return -1;
      uint8_t t = u8(at);
      if (t == tok::End) return depth;
      if (!has(at, 1)) return -1;  // the evaluator stops without running a last token
      switch (t) {
        case tok::Lit: {
          double v;
          if (!literal(at, v) || !push({XOp::Const, 0, 0, 0, v})) return -1;
          break;
        }
        case tok::Var: case tok::Local: {
          if (!has(at, 3)) return -1;
          uint8_t type = u8(at);
          int16_t index = i16(at);
          if (type < 1 || type > 7 || index < 0) return -1;
          XInstr i{XOp::Local, type, 0, index};
          if (t == tok::Var) {
            i.op = type == 3 || type == 5 ? XOp::GlobalInt : type == 7 ? XOp::GlobalReal : XOp::Global;
            i.a = index * kElemSize[type];
            i.p = &e_.stores.globalNum[type];
          }
          if (!push(i)) return -1;
          break;
        }
        case tok::Param: {
          if (!has(at, 2)) return -1;
          uint8_t kind = u8(at), slot = u8(at);
          if (kind < 1 || kind > 7 || !push({XOp::Param, kind, 0, slot})) return -1;
          break;
        }
        case tok::Elem:
          if (!element(x, at, base + depth, runDepth, nesting) || !grow()) return -1;
          break;
        case tok::ElemField:
          if (!elementField(x, at, base + depth, runDepth, nesting) || !grow()) return -1;
          break;
        case tok::Call: {
          XInstr i{XOp::Call};
          if (!call(x, at, i, nesting) || !push(i)) return -1;
          break;
        }
        case tok::Add: case tok::Mul: case tok::Div:
        case tok::And: case tok::Or: case tok::Xor: case tok::Pow: case tok::Mod:
        case tok::IntDiv: case tok::Shl: case tok::Shr: case tok::ModInv:
          if (depth < 2) return -1;
          x.code.push_back({t == tok::Add ? XOp::Add : t == tok::Mul ? XOp::Mul
                            : t == tok::Div ? XOp::Div : XOp::Binary, 0, t});
          --depth;
          break;
        case tok::Sub:
          // Alone on the stack, a value is negated.
          if (depth < 1) return -1;
          x.code.push_back({depth == 1 ? XOp::Neg : XOp::Sub, 0, t});
          if (depth >= 2) --depth;
          break;
        case tok::Eq: case tok::Ne: case tok::Gt: case tok::Lt: case tok::Ge: case tok::Le:
          if (depth < 2) return -1;
          x.code.push_back({XOp::Compare, 0, t});
          --depth;
          break;
        case tok::Not: case tok::Neg:
          if (depth < 1) return -1;
          x.code.push_back({t == tok::Not ? XOp::Not : XOp::Neg});
          break;
        default:
          return -1;
      }
    }
  }

  // A numeric literal after its token; strings and unknown types refuse.
  bool literal(uint32_t& at, double& v) {
    uint8_t type = u8(at);
    static constexpr uint8_t kSize[8] = {0, 1, 2, 4, 2, 4, 4, 8};
    if (type < 1 || type > 7 || !has(at, kSize[type])) return false;
    switch (type) {
      case 1: v = u8(at); break;
      case 2: v = i16(at); break;
      case 3: case 5: v = fixed<int32_t>(at); break;
      case 4: v = fixed<uint16_t>(at); break;
      case 6: v = fixed<float>(at); break;
      default: v = fixed<double>(at); break;
    }
    return true;
  }

  // A numeric array element: its subscripts compile into x (each truncated
  // as soon as it is evaluated, as the evaluator does), then the element
  // operation, which leaves the element in place of the subscripts.
  bool element(CompiledExpr& x, uint32_t& at, int base, int& runDepth, int nesting) {
    // Each subscript is a whole expression of its own: inlined only when it
    // leaves exactly its value, which is then its result.
    // The fields: type, array, subscript count.
    auto numericArray = [](const std::vector<int32_t>& fields) {
      int type = fields[0], index = static_cast<int16_t>(fields[1]);
      return type >= 1 && type <= 7 && index >= 0 && index < kArraysPerType && fields[2] <= 5;
    };
    int k = 0;
    FieldCollector f(img_, size_, at);
    f.onExpr = [&](uint32_t& pos) {
      if (k == 0 && !numericArray(f.fields)) return false;
      if (inlineExpr(x, pos, base + k++, runDepth, nesting + 1) != 1) return false;
      x.code.push_back({XOp::Trunc});
      return true;
    };
    if (!f.operands(kTokens[tok::Elem]) || f.fields.size() != 3 || !numericArray(f.fields)) return false;
    at = f.pos();
    uint8_t type = static_cast<uint8_t>(f.fields[0]);
    int16_t index = static_cast<int16_t>(f.fields[1]);
    int n = f.fields[2];
    XInstr i{n == 1 ? XOp::Elem1 : XOp::Elem, type};
    i.a = n;
    i.p = &e_.stores.desc[type][index];
    i.q = &e_.stores.numArray[type];
    x.code.push_back(i);
    return true;
  }

  // A numeric field of a record array element: its subscripts (whole
  // expressions, not truncated) compile into x, then the field operation.
  bool elementField(CompiledExpr& x, uint32_t& at, int base, int& runDepth, int nesting) {
    // The fields: array, subscript count, field kind, field (numeric fields
    // have no subscripts).
    auto recordArray = [](const std::vector<int32_t>& fields) {
      int array = static_cast<int16_t>(fields[0]);
      return array >= 0 && array < kRecordArrays && fields[1] <= 5;
    };
    int k = 0;
    FieldCollector f(img_, size_, at);
    f.onExpr = [&](uint32_t& pos) {
      if (f.fields.size() != 2 || !recordArray(f.fields)) return false;
      return inlineExpr(x, pos, base + k++, runDepth, nesting + 1) == 1;
    };
    if (!f.operands(kTokens[tok::ElemField]) || f.fields.size() != 4) return false;
    at = f.pos();
    int16_t array = static_cast<int16_t>(f.fields[0]);
    int n = f.fields[1];
    uint8_t kind = static_cast<uint8_t>(f.fields[2]);
    uint16_t field = static_cast<uint16_t>(f.fields[3]);
    if (array < 0 || array >= kRecordArrays || n > 5 || kind < 1 || kind > 7) return false;
    XInstr i{XOp::ElemField, kind, static_cast<uint8_t>(n), array, static_cast<double>(field)};
    x.code.push_back(i);
    return true;
  }

  // A function call with a numeric result and value arguments only, none
  // followed by a continuation.
  bool call(CompiledExpr& x, uint32_t& at, XInstr& i, int nesting) {
    if (!has(at, 1) || img_[at] < 2 || img_[at] > 8) return false;
    auto c = std::make_unique<XCall>();
    FieldCollector f(img_, size_, at);
    f.onExpr = [&](uint32_t& pos) {
      if (f.fields.size() != 3 + c->args.size() + 1) return false;  // after a reference
      const CompiledExpr* arg = whole(pos, nesting + 1);
      if (!arg) return false;
      c->args.push_back(arg);
      pos = arg->end;
      return true;
    };
    // result kind, count, procedure, then one kind byte per argument: a
    // reference argument reads more fields and is refused
    if (!f.operands(kTokens[tok::Call])) return false;
    int count = f.fields[1];
    if (f.fields.size() != 3 + static_cast<size_t>(count)) return false;
    c->proc = static_cast<uint32_t>(f.fields[2]);
    at = f.pos();
    c->back = at;
    if (at < size_ && img_[at] == kContinuation) return false;
    i.p = c.get();
    x.calls.push_back(std::move(c));
    return true;
  }

  Engine& e_;
  const uint8_t* img_;
  uint32_t size_;
};

// ---- Running ----

[[gnu::noinline]] double slowGlobal(Engine& e, const XInstr& i) {
  return readScalarNumber(e, false, i.type, i.a / kElemSize[i.type]);
}

inline double globalInt(Engine& e, const XInstr& i) {
  if (const uint8_t* m = *static_cast<uint8_t* const*>(i.p)) {
    int32_t v;
    std::memcpy(&v, m + i.a, 4);
    return v;
  }
  return slowGlobal(e, i);
}

inline double globalReal(Engine& e, const XInstr& i) {
  if (const uint8_t* m = *static_cast<uint8_t* const*>(i.p)) {
    double v;
    std::memcpy(&v, m + i.a, 8);
    return v;
  }
  return slowGlobal(e, i);
}

// The operators, with the faults the evaluator raises.
inline double add(double a, double b) { return checked(a + b, a, b); }
inline double sub(double a, double b) { return checked(a - b, a, b); }
inline double mul(double a, double b) { return checked(a * b, a, b); }
inline double divide(double a, double b) {
  if (b == 0 && !std::isnan(a)) fail(a == 0 ? kInvalidFloat : kFloatDivByZero);
  return checked(a / b, a, b);
}
inline double compare(uint8_t t, double a, double b) {
  if (std::isnan(a) || std::isnan(b)) fail(kInvalidFloat);
  bool r;
  switch (t) {
    case tok::Eq: r = a == b; break;
    case tok::Ne: r = a != b; break;
    case tok::Gt: r = a > b; break;
    case tok::Lt: r = a < b; break;
    case tok::Ge: r = a >= b; break;
    default: r = a <= b; break;
  }
  return r ? -1.0 : 0.0;
}

inline double localValue(Engine& e, const XInstr& i) {
  int level = e.control.callLevel;
  auto& frames = e.stores.frames;
  if (level > 0 && static_cast<size_t>(level) <= frames.size()) {
    const Frame* f = frames[level - 1].get();
    if (f && i.a < f->numCap[i.type]) return loadNumber(f->num[i.type] + size_t(i.a) * kElemSize[i.type], i.type);
  }
  return readScalarNumber(e, true, i.type, i.a);
}

inline double paramValue(const Engine& e, const XInstr& i) {
  const auto& area = e.control.numParams;
  int64_t index = slotIndex(e.control.callLevel, i.a);
  double v = index >= 0 && index < static_cast<int64_t>(area.size()) ? area[index] : 0.0;
  return i.type >= 6 ? v : cutToParamKind(i.type, roundInt(v));
}

// The element at the subscripts on top of the stack (already truncated).
inline double elementValue(const XInstr& i, const double* sub) {
  const ArrayDesc& d = *static_cast<const ArrayDesc*>(i.p);
  int n = i.a;
  int64_t offset = 0;
  for (int k = 0; k + 1 < n; ++k) offset += (static_cast<int64_t>(sub[k]) + d.adjust[k]) * d.mult[k + 1];
  if (n > 0) offset += static_cast<int64_t>(sub[n - 1]) + d.adjust[n - 1];
  int64_t pos = d.base + offset * kElemSize[i.type];
  auto* store = const_cast<ByteStore*>(static_cast<const ByteStore*>(i.q));
  const uint8_t* p = store->find(pos, kElemSize[i.type]);
  if (!p && pos < 0) fail("Subscript out of range");
  return p ? loadNumber(p, i.type) : 0.0;  // beyond the end of the store reads 0
}

// The element at one subscript (already truncated).
inline double elementAt(const XInstr& i, double subscript) {
  const ArrayDesc& d = *static_cast<const ArrayDesc*>(i.p);
  int64_t pos = d.base + (static_cast<int64_t>(subscript) + d.adjust[0]) * kElemSize[i.type];
  auto* store = const_cast<ByteStore*>(static_cast<const ByteStore*>(i.q));
  const uint8_t* p = store->find(pos, kElemSize[i.type]);
  if (!p && pos < 0) fail("Subscript out of range");
  return p ? loadNumber(p, i.type) : 0.0;
}

// A call as the call token makes it: arguments evaluated first (each as a
// whole evaluation into the result registers), then stored in the slots of
// the next level; the function's number register is saved around the call.
double callValue(Engine& e, const XCall& c) {
  size_t n = c.args.size();
  // Most calls have a few arguments: those stay off the heap (and keep the
  // machine stack of deep recursions small).
  double few[8];
  std::unique_ptr<double[]> many;
  double* values = few;
  if (n > 8) {
    many = std::make_unique<double[]>(n);
    values = many.get();
  }
  for (size_t k = 0; k < n; ++k) {
    checkStack(e);
    values[k] = evalCompiled(e, *c.args[k]);
  }
  ControlState& s = e.control;
  int64_t first = slotIndex(s.callLevel + 1, 0);
  if (first >= 0 && static_cast<size_t>(first) + n <= s.numParams.size())
    for (size_t k = 0; k < n; ++k) s.numParams[first + k] = values[k];
  else
    for (size_t k = 0; k < n; ++k) setNumSlot(e, first + static_cast<int64_t>(k), values[k]);
  e.code.seek(c.back);
  // Entering the level: the common case (the parameter areas already hold
  // the next level) without the call.
  size_t wanted = static_cast<size_t>(s.callLevel + 2) * kSlotsPerLevel;
  if (s.callLevel < kMaxCallLevel && s.numParams.size() >= wanted && s.strParams.size() >= wanted) {
    s.callStack.push_back(c.back);
    ++s.callLevel;
  } else {
    enterCall(e, c.back);
  }
  double saved = e.fnNum;
  runProcedure(e, c.proc, c.back);
  double v = e.fnNum;
  e.fnNum = saved;
  return v;
}

}  // namespace

const CompiledExpr CompiledExprs::kRefused;

const CompiledExpr* compiledExprAt(Engine& e, uint32_t pos) {
  std::vector<const CompiledExpr*>& at = e.compiled.at;
  if (!positionTable(at, e.code.size(), e.options.compile)) return nullptr;
  const CompiledExpr* x = at[pos];
  if (x) return x == &CompiledExprs::kRefused ? nullptr : x;
  return Compiler(e).whole(pos, 0);
}

namespace {

// The top of the stack stays in `top`; the places below it are in
// stack[1 ..], stack[0] taking the (meaningless) top of the empty stack.
// Small expressions never have more than their one value.
template <bool kSmall>
double execute(Engine& e, const CompiledExpr& x) {
  double stack[kSmall ? 2 : kRunDepth + 1];
  double* sp = stack;  // the next free place
  double top = 0;
  auto push = [&](double v) {
    *sp++ = top;
    top = v;
  };
  // Threaded dispatch: each operation jumps straight to the next one's
  // code (one indirect jump per operation, which the processor predicts
  // per place), in the order of XOp.
  static const void* const kOps[] = {
      &&Const, &&Global, &&GlobalInt, &&GlobalReal, &&Local, &&Param, &&Trunc,
      &&Elem, &&Elem1, &&ElemG1, &&Call, &&ElemField,
      &&Add, &&Sub, &&Mul, &&Div, &&Binary, &&Compare, &&Not, &&Neg,
      &&AddK, &&SubK, &&MulK, &&DivK, &&CmpK, &&AddR, &&SubR, &&MulR, &&CmpR,
      &&AddI, &&SubI, &&CmpI, &&End};
  static_assert(sizeof kOps / sizeof kOps[0] == static_cast<size_t>(XOp::End) + 1);
  const XInstr* ip = x.code.data();
#define NEXT goto* kOps[static_cast<int>((++ip)->op)]
  goto* kOps[static_cast<int>(ip->op)];
End:
  return x.depth == 1 ? top : stack[1];
Const:
  push(ip->value);
  NEXT;
GlobalInt:
  push(globalInt(e, *ip));
  NEXT;
GlobalReal:
  push(globalReal(e, *ip));
  NEXT;
Global: {
  const uint8_t* m = *static_cast<uint8_t* const*>(ip->p);
  push(m ? loadNumber(m + ip->a, ip->type) : slowGlobal(e, *ip));
  NEXT;
}
Local:
  push(localValue(e, *ip));
  NEXT;
Param:
  push(paramValue(e, *ip));
  NEXT;
Trunc:
  top = truncInt(top);
  NEXT;
Elem:
  *sp++ = top;
  sp -= ip->a;
  top = elementValue(*ip, sp);
  NEXT;
Elem1:
  top = elementAt(*ip, top);
  NEXT;
ElemG1: {
  XInstr var = *ip;
  var.p = ip->r;
  var.type = ip->tok;
  push(elementAt(*ip, globalInt(e, var)));
  NEXT;
}
ElemField: {
  *sp++ = top;
  sp -= ip->tok;
  Record& r = recordAt(e, recordAtSubscripts(e, ip->a, sp, ip->tok, true));
  top = numberField(r, ip->type, static_cast<int64_t>(ip->value));
  NEXT;
}
Call: {
  double v = callValue(e, *static_cast<const XCall*>(ip->p));
  push(v);
  NEXT;
}
Add:
  top = add(*--sp, top);
  NEXT;
Sub:
  top = sub(*--sp, top);
  NEXT;
Mul:
  top = mul(*--sp, top);
  NEXT;
Div:
  top = divide(*--sp, top);
  NEXT;
Binary:
  if (ip->tok == tok::ModInv) chargeModInverse(e, top);
  top = applyBinary(ip->tok, *--sp, top);
  NEXT;
Compare:
  top = compare(ip->tok, *--sp, top);
  NEXT;
Not:
  top = ~roundInt(top);
  NEXT;
Neg:
  top = -top;
  NEXT;
AddK:
  top = add(top, ip->value);
  NEXT;
SubK:
  top = sub(top, ip->value);
  NEXT;
MulK:
  top = mul(top, ip->value);
  NEXT;
DivK:
  top = divide(top, ip->value);
  NEXT;
CmpK:
  top = compare(ip->tok, top, ip->value);
  NEXT;
AddR:
  top = add(top, globalReal(e, *ip));
  NEXT;
SubR:
  top = sub(top, globalReal(e, *ip));
  NEXT;
MulR:
  top = mul(top, globalReal(e, *ip));
  NEXT;
CmpR:
  top = compare(ip->tok, top, globalReal(e, *ip));
  NEXT;
AddI:
  top = add(top, globalInt(e, *ip));
  NEXT;
SubI:
  top = sub(top, globalInt(e, *ip));
  NEXT;
CmpI:
  top = compare(ip->tok, top, globalInt(e, *ip));
  NEXT;
#undef NEXT
}

}  // namespace

double runCompiled(Engine& e, const CompiledExpr& x) { return execute<false>(e, x); }
double runSmall(Engine& e, const CompiledExpr& x) { return execute<true>(e, x); }

}  // namespace bas
