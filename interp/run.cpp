// The statement loop: read an opcode, dispatch, repeat. An activation ends
// when an opcode is read at or past the end of the code stream, or when a
// handler ends it (ENDPROC, EXITPROC and LEAVE set `control.leaving`).
// Statements that have a compiled form run it instead of their handler.
#include "engine/dispatch.h"
#include "engine/engine.h"

namespace bas {

void run(Engine& e) {
  CodeStream& c = e.code;
  checkStack(e);
  // The table of compiled statements is made once per engine (when
  // compiling is on), before the first statement; it never moves after.
  if (e.stmts.at.empty()) compileStmtAt(e, c.pos());
  const CompiledStmt* const* table = e.stmts.at.data();
  const size_t entries = e.stmts.at.size();
  for (;;) {
    const CompiledStmt* s = nullptr;
    uint32_t pos = c.pos();
    if (pos < entries) {
      s = table[pos];
      if (!s) s = compileStmtAt(e, pos);
      else if (s == &CompiledStmts::kRefused) s = nullptr;
    }
    if (s) {
      if (e.options.statementBudget && ++e.statements > e.options.statementBudget) throw ProgramEnd{0};
      s->run(e, *s);
    } else {
      uint8_t opcode = c.u8();
      if (c.atEnd()) break;
      if (e.options.statementBudget && ++e.statements > e.options.statementBudget) throw ProgramEnd{0};
      const Dispatch& d = *e.handlers;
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
