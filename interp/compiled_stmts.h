// Compiled statements: the hot statements of the image (numeric LET and
// LETLOCAL, LETELEM of numeric arrays, LETRECELEM of numeric fields, a
// string variable extended by a text, IF, GOTO, FOR, NEXT, SETRESULT of a
// number, ENDPROC, EXITPROC), decoded once per code position with their
// expressions compiled, and run by the statement loop without reading the
// code stream. A compiled statement leaves the code position where the
// statement handler would: after its operands, or at its jump target.
// Statements the compiled form does not cover, or whose expressions do not
// compile, stay with their handlers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bas {

class Engine;
struct CompiledExpr;

struct CompiledStmt {
  using Run = void (*)(Engine&, const CompiledStmt&);
  Run run = nullptr;
  uint8_t type = 0;   // variable type
  uint8_t scope = 0;  // FOR: 1 global variable, else local
  int32_t index = 0;  // variable or array index (byte offset of a global scalar)
  uint32_t next = 0;  // the code position after the statement
  int64_t target = 0; // jump target (outside the image: its end); a record field
  const CompiledExpr* x[3] = {};  // value or condition; FOR start, limit, step
  std::vector<const CompiledExpr*> subs;  // LETELEM subscripts
  std::string text;         // text appended by LET s = s + "text"
  const void* p = nullptr;  // store or descriptor
  const void* q = nullptr;  // array store
};

struct CompiledStmts {
  // nullptr: not seen yet; kRefused: the statement's handler runs it.
  std::vector<const CompiledStmt*> at;
  std::vector<std::unique_ptr<CompiledStmt>> all;
  static const CompiledStmt kRefused;
};

// The compiled statement at `pos`, compiling it on first sight; nullptr when
// its handler must run it.
const CompiledStmt* compileStmtAt(Engine& e, uint32_t pos);

}  // namespace bas
