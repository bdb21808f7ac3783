// The statement loop: read an opcode, dispatch, repeat. An activation ends
// when an opcode is read at or past the end of the code stream, or when a
// handler ends it (ENDPROC, EXITPROC and LEAVE set `control.leaving`).
// Statements that have a compiled form run it instead of their handler.
#include "engine/dispatch.h"
#include "engine/engine.h"

namespace bas {

namespace {

// The compiled statement at pos, if it has one (compiling on first sight).
inline const CompiledStmt* compiledAt(Engine& e, uint32_t pos) {
  const std::vector<const CompiledStmt*>& at = e.stmts.at;
  if (pos < at.size()) {
    const CompiledStmt* s = at[pos];
    if (s == &CompiledStmts::kRefused) return nullptr;
    if (s) return s;
  }
  return compileStmtAt(e, pos);
}

}  // namespace

void run(Engine& e) {
  const Dispatch& d = dispatch();
  CodeStream& c = e.code;
  checkStack(e);
  for (;;) {
    if (const CompiledStmt* s = compiledAt(e, c.pos())) {
      if (e.options.statementBudget && ++e.statements > e.options.statementBudget) throw ProgramEnd{0};
      s->run(e, *s);
    } else {
      uint8_t opcode = c.u8();
      if (c.atEnd()) break;
      if (e.options.statementBudget && ++e.statements > e.options.statementBudget) throw ProgramEnd{0};
      if (opcode == op::Group) {
        uint8_t sub = c.u8();
        if (sub < kSubOpcodeLimit && d.sub[sub]) d.sub[sub](e);
      } else if (opcode < kOpcodeLimit && d.op[opcode]) {
        d.op[opcode](e);
      }
    }
    if (e.control.leaving) {
      e.control.leaving = false;
      break;
    }
  }
}

}  // namespace bas
