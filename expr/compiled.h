// Compiled expressions: the numeric expressions of the image, decoded once
// into a flat list of operations with their operands resolved, and run from
// then on without reading the code stream.
//
// The image never changes while it runs, so an expression at a code
// position always decodes the same way. The first evaluation at a position
// compiles it when every token in it is one the compiled form covers
// (numbers, numeric variables, parameters and array elements, arithmetic,
// comparisons, numeric function calls with value arguments) and its shape
// is regular (no stack underflow, no overflow of the evaluator's 8 places,
// nothing read past the end of the image). Anything else stays with the
// token evaluator, which gives every expression its exact meaning; a
// compiled expression computes the same value and raises the same errors
// in the same order.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace bas {

class Engine;
struct CompiledExpr;

enum class XOp : uint8_t {
  Const,       // push value
  Global,      // push global numeric scalar: type, index (a), store (p)
  GlobalInt,   // the same for types 3 and 5
  GlobalReal,  // the same for type 7
  Local,       // push local numeric scalar: type, index (a)
  Param,       // push numeric parameter: kind (type), slot (a)
  Trunc,       // top := its 32-bit truncation (a subscript)
  Elem,        // pop n subscripts (a), push the element: type, descriptor (p), store (q)
  Elem1,       // the same with one subscript
  ElemG1,      // the element at one subscript, a global 32-bit integer of
               // type tok at offset a of store r
  Call,        // push the result of a numeric function call (p: XCall)
  ElemField,   // pop n subscripts (tok), push a numeric field of a record
               // array element: kind (type), array index (a), field (value)
  Add, Sub, Mul, Div, Binary,  // Binary: any other two-operand operator (tok)
  Compare,     // tok
  Not, Neg,
  // An operator whose right operand is a constant (K), a global real (R) or
  // a global 32-bit integer (I), fused into one operation: the operand's
  // fields, and the operator token of comparisons.
  AddK, SubK, MulK, DivK, CmpK,
  AddR, SubR, MulR, CmpR,
  AddI, SubI, CmpI,
  End,         // the last operation of every compiled expression
};

struct XInstr {
  XOp op;
  uint8_t type = 0;  // variable type, parameter kind or subscript count
  uint8_t tok = 0;   // operator token of Binary and Compare; ElemField's count
  int32_t a = 0;     // variable index or slot; byte offset of a global
  double value = 0;  // Const
  const void* p = nullptr;
  const void* q = nullptr;
  const void* r = nullptr;
};

// A numeric function call: its procedure, arguments and return position.
struct XCall {
  int64_t proc = 0;
  uint32_t back = 0;
  std::vector<const CompiledExpr*> args;
};

// Expressions of a single constant or global variable (loop bounds,
// subscripts, values) are run without the operation loop.
// Expressions that hold one value from start to end (a value, then only
// operations on it) run without a stack.
enum class XShape : uint8_t { General, Small, Const, GlobalInt, GlobalReal };

struct CompiledExpr {
  std::vector<XInstr> code;
  uint32_t end = 0;  // the code position after the end token
  std::vector<std::unique_ptr<XCall>> calls;
  XShape shape = XShape::General;
  int depth = 0;  // values on the stack at the end (the result is the lowest)
};

// Per engine: what is known about the expression at each code position.
struct CompiledExprs {
  // nullptr: not seen yet; kRefused: the token evaluator runs it.
  std::vector<const CompiledExpr*> at;
  std::vector<std::unique_ptr<CompiledExpr>> all;
  static const CompiledExpr kRefused;
};

// Images larger than this run without compiled forms: the two position
// tables take 16 bytes per image byte (64 MiB at this size).
inline constexpr uint32_t kMaxCompiledImage = uint32_t{1} << 22;

// Makes a position table (one entry per code position, and one for the end)
// on first use; false when the image runs without compiled forms.
template <class T>
bool positionTable(std::vector<const T*>& at, uint32_t codeSize, bool compile) {
  if (!at.empty()) return true;
  if (codeSize > kMaxCompiledImage || !compile) return false;
  at.assign(static_cast<size_t>(codeSize) + 1, nullptr);
  return true;
}

// The compiled expression at code position `pos`, compiling it on first
// sight; nullptr when the token evaluator must run it.
const CompiledExpr* compiledExprAt(Engine& e, uint32_t pos);
// Runs a compiled expression; the code position is not touched.
double runCompiled(Engine& e, const CompiledExpr& x);
double runSmall(Engine& e, const CompiledExpr& x);

// The same, with the single-operation shapes taken inline.
inline double evalCompiled(Engine& e, const CompiledExpr& x) {
  const XInstr& i = x.code[0];
  switch (x.shape) {
    case XShape::Const: return i.value;
    case XShape::GlobalInt:
      if (const uint8_t* m = *static_cast<uint8_t* const*>(i.p)) {
        int32_t v;
        std::memcpy(&v, m + i.a, 4);
        return v;
      }
      break;
    case XShape::GlobalReal:
      if (const uint8_t* m = *static_cast<uint8_t* const*>(i.p)) {
        double v;
        std::memcpy(&v, m + i.a, 8);
        return v;
      }
      break;
    case XShape::Small: return runSmall(e, x);
    case XShape::General: break;
  }
  return runCompiled(e, x);
}

}  // namespace bas
