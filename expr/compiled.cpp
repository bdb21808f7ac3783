// Compiling numeric expressions on first evaluation, and running them.
//
// The compiler walks the tokens as the evaluator would read them and keeps
// the depth the evaluator's number stack would have after each one. It
// gives up (and the position stays with the token evaluator) on any token
// it does not cover, on any irregular shape, and on anything that would be
// read past the end of the image.
#include "expr/compiled.h"

#include <cstring>

#include "engine/codes.h"
#include "engine/engine.h"
#include "expr/arith.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/control.h"
#include "interp/records.h"
#include "interp/stores.h"

namespace bas {
namespace {

constexpr uint8_t kContinuation = 33;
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
    if (inlineExpr(*x, at, 0, runDepth, nesting) < 1) return nullptr;
    x->end = at;
    if (x->code.size() == 1) {
      switch (x->code[0].op) {
        case XOp::Const: x->shape = XShape::Const; break;
        case XOp::GlobalInt: x->shape = XShape::GlobalInt; break;
        case XOp::GlobalReal: x->shape = XShape::GlobalReal; break;
        default: break;
      }
    }
    slot = x.get();
    e_.compiled.all.push_back(std::move(x));
    return slot;
  }

 private:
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
    if (!has(at, 4)) return false;
    uint8_t type = u8(at);
    int16_t index = i16(at);
    int n = u8(at);
    if (type < 1 || type > 7 || index < 0 || index >= kArraysPerType || n > 5) return false;
    for (int k = 0; k < n; ++k) {
      // Each subscript is a whole expression of its own: inlined only when
      // it leaves exactly its value, which is then its result.
      if (inlineExpr(x, at, base + k, runDepth, nesting + 1) != 1) return false;
      x.code.push_back({XOp::Trunc});
    }
    XInstr i{XOp::Elem, type};
    i.a = n;
    i.p = &e_.stores.desc[type][index];
    i.q = &e_.stores.numArray[type];
    x.code.push_back(i);
    return true;
  }

  // A numeric field of a record array element: its subscripts (whole
  // expressions, not truncated) compile into x, then the field operation.
  bool elementField(CompiledExpr& x, uint32_t& at, int base, int& runDepth, int nesting) {
    if (!has(at, 3)) return false;
    int16_t array = i16(at);
    int n = u8(at);
    if (array < 0 || array >= kRecordArrays || n > 5) return false;
    for (int k = 0; k < n; ++k)
      if (inlineExpr(x, at, base + k, runDepth, nesting + 1) != 1) return false;
    if (!has(at, 3)) return false;
    uint8_t kind = u8(at);
    uint16_t field = fixed<uint16_t>(at);
    if (kind < 1 || kind > 7) return false;
    XInstr i{XOp::ElemField, kind, static_cast<uint8_t>(n), array, static_cast<double>(field)};
    x.code.push_back(i);
    return true;
  }

  // A function call with a numeric result and value arguments only, none
  // followed by a continuation.
  bool call(CompiledExpr& x, uint32_t& at, XInstr& i, int nesting) {
    if (!has(at, 6)) return false;
    uint8_t r = u8(at);
    if (r < 2 || r > 8) return false;
    int count = u8(at);
    auto c = std::make_unique<XCall>();
    c->proc = fixed<uint32_t>(at);
    for (int k = 0; k < count; ++k) {
      if (!has(at, 1)) return false;
      uint8_t kind = u8(at);
      if (kind == 9 || kind >= 13 || !has(at, 1)) return false;
      const CompiledExpr* arg = whole(at, nesting + 1);
      if (!arg) return false;
      c->args.push_back(arg);
      at = arg->end;
    }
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
    e.numResult = 0;
    e.strResult.clear();
    e.numResult = values[k] = evalCompiled(e, *c.args[k]);
  }
  ControlState& s = e.control;
  int64_t first = slotIndex(s.callLevel + 1, 0);
  for (size_t k = 0; k < n; ++k) setNumSlot(e, first + static_cast<int64_t>(k), values[k]);
  e.code.seek(c.back);
  enterCall(e, c.back);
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
  if (at.empty()) {
    if (e.code.size() > kMaxCompiledImage || !e.options.compile) return nullptr;
    at.assign(static_cast<size_t>(e.code.size()) + 1, nullptr);
  }
  const CompiledExpr* x = at[pos];
  if (x) return x == &CompiledExprs::kRefused ? nullptr : x;
  return Compiler(e).whole(pos, 0);
}

double runCompiled(Engine& e, const CompiledExpr& x) {
  double stack[kRunDepth];
  double* sp = stack;  // the next free place
  for (const XInstr& i : x.code) {
    switch (i.op) {
      case XOp::Const: *sp++ = i.value; break;
      case XOp::GlobalInt: {
        const uint8_t* m = *static_cast<uint8_t* const*>(i.p);
        if (m) {
          int32_t v;
          std::memcpy(&v, m + i.a, 4);
          *sp++ = v;
        } else {
          *sp++ = slowGlobal(e, i);
        }
        break;
      }
      case XOp::GlobalReal: {
        const uint8_t* m = *static_cast<uint8_t* const*>(i.p);
        if (m) {
          double v;
          std::memcpy(&v, m + i.a, 8);
          *sp++ = v;
        } else {
          *sp++ = slowGlobal(e, i);
        }
        break;
      }
      case XOp::Global: {
        const uint8_t* m = *static_cast<uint8_t* const*>(i.p);
        *sp++ = m ? loadNumber(m + i.a, i.type) : slowGlobal(e, i);
        break;
      }
      case XOp::Local: *sp++ = localValue(e, i); break;
      case XOp::Param: *sp++ = paramValue(e, i); break;
      case XOp::Trunc: sp[-1] = truncInt(sp[-1]); break;
      case XOp::Elem: {
        sp -= i.a;
        *sp = elementValue(i, sp);
        ++sp;
        break;
      }
      case XOp::ElemField: {
        sp -= i.tok;
        Record& r = recordAt(e, recordAtSubscripts(e, i.a, sp, i.tok, true));
        *sp++ = numberField(r, i.type, static_cast<int64_t>(i.value));
        break;
      }
      case XOp::Call: {
        double v = callValue(e, *static_cast<const XCall*>(i.p));
        *sp++ = v;
        break;
      }
      case XOp::Add: --sp; sp[-1] = checked(sp[-1] + sp[0], sp[-1], sp[0]); break;
      case XOp::Sub: --sp; sp[-1] = checked(sp[-1] - sp[0], sp[-1], sp[0]); break;
      case XOp::Mul: --sp; sp[-1] = checked(sp[-1] * sp[0], sp[-1], sp[0]); break;
      case XOp::Div: --sp; sp[-1] = applyBinary(tok::Div, sp[-1], sp[0]); break;
      case XOp::Binary: --sp; sp[-1] = applyBinary(i.tok, sp[-1], sp[0]); break;
      case XOp::Compare: --sp; sp[-1] = compareNumbers(i.tok, sp[-1], sp[0]); break;
      case XOp::Not: sp[-1] = ~roundInt(sp[-1]); break;
      case XOp::Neg: sp[-1] = -sp[-1]; break;
    }
  }
  return stack[0];
}

}  // namespace bas
