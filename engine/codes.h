// The code tables of the program image: opcodes, sub-opcodes, expression
// tokens and built-in function codes, each with its name and operand shape.
// Declared once here and shared by the engine (dispatch, names in messages)
// and the tools (assembler, disassembler), so they cannot drift apart.
#pragma once
#include <cstdint>
#include <string_view>

namespace bas {

// Operand shapes, read left to right by the disassembler. One letter a field:
//   b  byte                w  16-bit number        d  32-bit number
//   E  expression          O  optional expression (11 = absent, else marker + expression)
//   L  value list (marker + expression per item, ended by 11)
//   J  relative jump (32-bit)                      P  code position (32-bit)
//   V  variable reference (type byte + 16-bit index)
//   S  subscripts (count byte + that many expressions)
//   *  a shape the disassembler decodes by name (see tools/disasm.cpp)
struct CodeInfo {
  const char* name;  // nullptr: no entry (the code does nothing)
  const char* shape;
};

inline constexpr int kOpcodeLimit = 43;     // opcodes 43 and above do nothing
inline constexpr int kSubOpcodeLimit = 73;  // sub-opcodes 73 and above do nothing
inline constexpr int kTokenLimit = 76;      // tokens 76 and above are ignored
inline constexpr int kFunctionLimit = 116;  // function codes 116 and above do nothing

extern const CodeInfo kOpcodes[kOpcodeLimit];
extern const CodeInfo kSubOpcodes[kSubOpcodeLimit];
extern const CodeInfo kTokens[kTokenLimit];
extern const CodeInfo kFunctions[kFunctionLimit];

// Named codes the engine refers to directly.
namespace op {
enum : uint8_t {
  Group = 0, Let = 1, LetElem = 3, ObjStmt = 8, EndProc = 11, LetParam = 12,
  SetResult = 14, ObjElemStmt = 29, Leave = 34, RecStmt = 37, LetRecElem = 38,
  RecCopy = 40, RecElemCopy = 41, LetLocal = 42,
};
}
namespace tok {
enum : uint8_t {
  Var = 1, Lit = 2, Elem = 3, Func = 6, Member = 8, End = 11, Param = 12, Call = 13,
  CallList = 15, ExtCall = 17, CallAt = 27, CallListAt = 28, ElemMember = 29,
  Field = 37, ElemField = 38, RecSize = 39, RecAddr = 40, ElemAddr = 41, Local = 42,
  And = 50, Or = 51, Xor = 52, Not = 53, Add = 54, Sub = 55, Mul = 56, Div = 57,
  Pow = 58, Mod = 59, Eq = 60, Ne = 61, Gt = 62, Lt = 63, Ge = 64, Le = 65,
  Shl = 70, Shr = 71, ModInv = 72, Neg = 73, IntDiv = 74, CharAt = 75,
};
}

// Block tags of the image container.
inline constexpr uint8_t kTagProc = 10, kTagResource = 18, kTagData = 30;
// The byte that ends expressions, value lists and marks absent optional arguments.
inline constexpr uint8_t kEndByte = 11;

// Look-ups by name (exact, case-sensitive); -1 when there is no such name.
int opcodeByName(std::string_view name);
int subOpcodeByName(std::string_view name);
int tokenByName(std::string_view name);
int functionByName(std::string_view name);

// Type codes of variables.
inline constexpr const char* kTypeNames[10] = {
    "str", "byte", "short", "int", "word", "long", "single", "double", "fix", "variant"};
int typeByName(std::string_view name);

}  // namespace bas
