// The code tables of the program image: opcodes, sub-opcodes, expression
// tokens and built-in function codes, each with its name and operand shape.
//
// Each family is one list of rows (engine/opcodes.def, subopcodes.def,
// tokens.def, functions.def), included here several times: once for the
// enum of named codes, once for the name-and-shape table. The engine binds
// its handlers by the generated names (engine/dispatch.h), the assembler and
// disassembler read the same tables, so none of them can drift apart.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace bas {

// Operand shapes, read left to right. One letter a field:
//   b  byte                w  16-bit number        d  32-bit number
//   E  expression          O  optional expression (11 = absent, else marker + expression)
//   L  value list (marker + expression per item, ended by 11)
//   J  relative jump (32-bit)                      P  code position (32-bit)
//   V  variable reference (type byte + 16-bit index)
//   S  subscripts (count byte + that many expressions)
//   *  a named shape (engine/shapes.def), decoded by its own decoder
enum class Shape : uint8_t {
  None,  // the row's shape is a string of letters
#define SHAPE(id, what) id,
#include "engine/shapes.def"
#undef SHAPE
  Count
};

// Who runs a code: a handler bound in a module's register function, the
// statement loop or evaluator core itself, or a later piece of the engine
// (the code reads nothing and does nothing until then).
enum class Runner : uint8_t { Handler, Core, Later };

struct CodeInfo {
  const char* name = nullptr;  // nullptr: no entry (the code does nothing)
  const char* shape = "";
  Shape decoder = Shape::None;  // for shape "*"
  Runner runner = Runner::Core;
  const char* alias = "";       // the assembler's short spelling, if any
};

inline constexpr int kOpcodeLimit = 43;     // opcodes 43 and above do nothing
inline constexpr int kSubOpcodeLimit = 73;  // sub-opcodes 73 and above do nothing
inline constexpr int kTokenLimit = 76;      // tokens 76 and above are ignored
inline constexpr int kFunctionLimit = 116;  // function codes 116 and above do nothing

// The named codes, one enum per family: op::Let, sub::Print, tok::Add, fn::Chr.
namespace op {
enum Code : uint8_t {
#define OPCODE(id, code, name, shape, decoder, runner) id = code,
#include "engine/opcodes.def"
#undef OPCODE
};
}
namespace sub {
enum Code : uint8_t {
#define SUBOPCODE(id, code, name, shape, decoder, runner) id = code,
#include "engine/subopcodes.def"
#undef SUBOPCODE
};
}
namespace tok {
enum Code : uint8_t {
#define TOKEN(id, code, name, shape, decoder, runner, alias) id = code,
#include "engine/tokens.def"
#undef TOKEN
};
}
namespace fn {
enum Code : uint8_t {
#define BUILTIN(id, code, name, shape, decoder, runner) id = code,
#include "engine/functions.def"
#undef BUILTIN
};
}

// The name-and-shape tables, indexed by code. A code listed twice does not
// compile.
namespace detail {
template <size_t N>
constexpr void addRow(std::array<CodeInfo, N>& t, int code, CodeInfo row) {
  if (code < 0 || static_cast<size_t>(code) >= N || t[code].name) throw "code out of range or listed twice";
  t[code] = row;
}
}  // namespace detail

inline constexpr std::array<CodeInfo, kOpcodeLimit> kOpcodes = [] {
  std::array<CodeInfo, kOpcodeLimit> t{};
#define OPCODE(id, code, name, shape, decoder, runner) \
  detail::addRow(t, code, {name, shape, Shape::decoder, Runner::runner, ""});
#include "engine/opcodes.def"
#undef OPCODE
  return t;
}();

inline constexpr std::array<CodeInfo, kSubOpcodeLimit> kSubOpcodes = [] {
  std::array<CodeInfo, kSubOpcodeLimit> t{};
#define SUBOPCODE(id, code, name, shape, decoder, runner) \
  detail::addRow(t, code, {name, shape, Shape::decoder, Runner::runner, ""});
#include "engine/subopcodes.def"
#undef SUBOPCODE
  return t;
}();

inline constexpr std::array<CodeInfo, kTokenLimit> kTokens = [] {
  std::array<CodeInfo, kTokenLimit> t{};
#define TOKEN(id, code, name, shape, decoder, runner, alias) \
  detail::addRow(t, code, {name, shape, Shape::decoder, Runner::runner, alias});
#include "engine/tokens.def"
#undef TOKEN
  return t;
}();

inline constexpr std::array<CodeInfo, kFunctionLimit> kFunctions = [] {
  std::array<CodeInfo, kFunctionLimit> t{};
#define BUILTIN(id, code, name, shape, decoder, runner) \
  detail::addRow(t, code, {name, shape, Shape::decoder, Runner::runner, ""});
#include "engine/functions.def"
#undef BUILTIN
  return t;
}();

// The names of the named shapes, for messages and tests.
inline constexpr const char* kShapeNames[static_cast<int>(Shape::Count)] = {
    "",
#define SHAPE(id, what) #id,
#include "engine/shapes.def"
#undef SHAPE
};

// ---- Facts of the image format ----

// Block tags of the image container.
inline constexpr uint8_t kTagProc = 10, kTagResource = 18, kTagData = 30;
// The byte that ends expressions and value lists, marks absent optional
// arguments, ends bounds and field lists, and stands for "no newline".
inline constexpr uint8_t kEndByte = 11;
// After a procedure call, this byte asks for the continuation code.
inline constexpr uint8_t kContinuation = 33;
// In a bounds list, the separator byte that says a second bound follows.
inline constexpr uint8_t kBoundTo = 9;
// The form byte of a record field assignment (RECSTMT, LETRECELEM); RECSTMT's
// form 0 declares a record.
inline constexpr uint8_t kAssignForm = 63, kDeclareForm = 0;

// Operands that name a variable in several ways carry a form byte, which is
// the token that would read it: tok::Var, tok::Local, tok::Elem,
// tok::ElemMember, tok::Field, tok::ElemField, tok::RecSize, tok::RecAddr, or
// tok::Param for a reference held in a parameter slot (by reference).
inline constexpr uint8_t kByRef = tok::Param;
// The element forms: an array element, an object array element, a record
// array element's field; each is followed by subscripts.
constexpr bool isElementForm(int form) {
  return form == tok::Elem || form == tok::ElemMember || form == tok::ElemField;
}

// Parameter kinds: the kind byte of a call argument, of LETPARAM and
// tokParam, and of the parameter reference table.
namespace param {
inline constexpr uint8_t String = 0, FirstNumber = 1, LastNumber = 7, Variant = 9;
// 13 + type code: an array of that type (13 to 22; 21, fixed strings, is no
// parameter kind of LETPARAM).
inline constexpr uint8_t FirstArray = 13, LastArray = 22, FixedArray = 21;
inline constexpr uint8_t Record = 29, FirstClass = 30;
constexpr bool isNumber(int k) { return k >= FirstNumber && k <= LastNumber; }
constexpr bool isArray(int k) { return k >= FirstArray && k <= LastArray; }
// Kinds that name an object: the class codes, and the codes in the gaps
// between the other kinds.
constexpr bool isObject(int k) { return k == 8 || (k >= 10 && k <= 12) || (k >= 23 && k <= 28) || k >= FirstClass; }
}  // namespace param

// Record field kinds (a declaration's field list, a field reference): 1 to
// 7 numbers, 8 fixed text; in a declaration 0 starts an array field; in a
// reference 14 to 21 are array fields (21 fixed text).
namespace field {
inline constexpr uint8_t Array = 0, Fixed = 8, FirstArray = 14, LastArray = 21, FixedArray = 21;
constexpr bool isArray(int k) { return k >= FirstArray && k <= LastArray; }
}  // namespace field
// tokField's form byte that says a field reference follows.
inline constexpr uint8_t kFieldFollows = 1;

// The statements that end the activation that runs them.
constexpr bool endsActivation(int opcode, int subOpcode) {
  return opcode == op::Leave || opcode == op::EndProc || (opcode == op::Group && subOpcode == sub::ExitProc);
}

// The result kind of the call tokens: 0 string, 2 to 8 number, 9 variant.
// Any other value is no call: the token ends after it.
constexpr bool isCallResult(int r) { return r == 0 || (r >= 2 && r <= 9); }

// Look-ups by name (exact, case-sensitive); -1 when there is no such name.
// For the assembler: the engine binds by the names of the enums above.
int opcodeByName(std::string_view name);
int subOpcodeByName(std::string_view name);
int tokenByName(std::string_view name);
int tokenByAlias(std::string_view alias);  // "+", "var", ...
int functionByName(std::string_view name);

// Type codes of variables.
inline constexpr uint8_t kFixType = 8, kVariantType = 9;
inline constexpr const char* kTypeNames[10] = {
    "str", "byte", "short", "int", "word", "long", "single", "double", "fix", "variant"};
int typeByName(std::string_view name);

}  // namespace bas
