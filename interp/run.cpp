// The statement loop: read an opcode, dispatch, repeat. An activation ends
// when an opcode is read at or past the end of the code stream, or when a
// handler ends it (ENDPROC, EXITPROC and LEAVE set `control.leaving`).
// Statements that have a compiled form run it instead of their handler.
#include "engine/dispatch.h"
#include "engine/engine.h"

namespace bas {

namespace {

// The loop of one activation; `pos` follows the statement that runs.
void statements(Engine& e, uint32_t& pos) {
  CodeStream& c = e.code;
  const CompiledStmt* const* table = e.stmts.at.data();
  const size_t entries = e.stmts.at.size();
  for (;;) {
    const CompiledStmt* s = nullptr;
    pos = c.pos();
    if (pos < entries) {
      s = table[pos];
      if (!s) s = compileStmtAt(e, pos);
      else if (s == &CompiledStmts::kRefused) s = nullptr;
    }
    if (s) {
      if (e.options.statementBudget) countStatement(e, pos);
      s->run(e, *s);
    } else {
      uint8_t opcode = c.u8();
      if (c.atEnd()) break;
      if (e.options.statementBudget) countStatement(e, pos);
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

}  // namespace

void run(Engine& e) {
  checkStack(e);
  // The table of compiled statements is made once per engine (when
  // compiling is on), before the first statement; it never moves after.
  if (e.stmts.at.empty()) compileStmtAt(e, e.code.pos());
  uint32_t pos = 0;
  // Only runs that locate their errors catch them here: an error rethrown
  // by every activation it leaves makes a deep unwinding (a stack overflow
  // of nested activations) several times slower.
  if (!e.options.locate) return statements(e, pos);
  try {
    statements(e, pos);
  } catch (BasError& err) {
    // The innermost statement an error leaves is where it happened.
    if (err.position < 0) err.position = pos;
    throw;
  }
}

void countStatement(Engine& e, uint32_t position) {
  if (++e.statements > e.options.statementBudget) throw ProgramEnd{0};
  if (e.debug.traceLeft) traceStatement(e, position);
}

}  // namespace bas
