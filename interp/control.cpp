// Control flow: jumps, loops, selection, GOSUB, procedure calls, END.
#include "interp/control.h"

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"

namespace bas {
namespace {

void stmtEnd(Engine&) { throw ProgramEnd{0}; }
void stmtLeave(Engine& e) { e.control.leaving = true; }
void stmtGoto(Engine& e) {
  int32_t offset = e.code.i32();
  e.code.skip(offset);
}
void stmtIf(Engine& e) {
  double v = evalNum(e);
  int32_t offset = e.code.i32();
  if (v == 0) e.code.skip(offset);
}

}  // namespace

void registerControl(Dispatch& d) {
  d.sub[14] = stmtEnd;
  d.op[op::Leave] = stmtLeave;
  d.sub[5] = stmtGoto;
  d.sub[4] = stmtIf;
}

}  // namespace bas
