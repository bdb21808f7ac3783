// Control flow inside a block: IF, GOTO, GOSUB/RETURN, counted loops,
// selection blocks, LEAVE and END. Procedure calls are in control_calls.cpp.
//
// Every jump is a seek; a target outside the image lands at the end of the
// code stream, where the running activation ends.
#include "interp/control.h"

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/stores.h"

namespace bas {

void registerCalls(Dispatch& d);  // control_calls.cpp

namespace {

void stmtEnd(Engine&) { throw ProgramEnd{0}; }
void stmtLeave(Engine& e) { e.control.leaving = true; }

void stmtGoto(Engine& e) {
  int32_t offset = e.code.i32();
  e.code.skip(offset);
}

// Jumps when the value is 0; a string value counts as 0.
void stmtIf(Engine& e) {
  double v = evalNum(e);
  int32_t offset = e.code.i32();
  if (v == 0) e.code.skip(offset);
}

// One GOSUB stack for the whole program, shared by the main code and every
// procedure.
void stmtGosub(Engine& e) {
  ControlState& s = e.control;
  int32_t offset = e.code.i32();
  if (s.gosubDepth >= kGosubDepth) fail("GOSUB stack overflow");
  s.gosub[s.gosubDepth++] = e.code.pos();
  e.code.skip(offset);
}

void stmtReturn(Engine& e) {
  ControlState& s = e.control;
  if (s.gosubDepth == 0) fail("RETURN without GOSUB");
  e.code.seek(s.gosub[--s.gosubDepth]);
}

// ---- Counted loops ----

// Scope 1 is a global variable; any other value a local of the current level.
bool isLocal(uint8_t scope) { return scope != 1; }

void stmtFor(Engine& e) {
  CodeStream& c = e.code;
  ControlState& s = e.control;
  uint8_t scope = c.u8();
  uint8_t type = c.u8();
  int16_t index = c.i16();
  double start = evalNum(e);
  if (type >= 1 && type <= 7) writeScalarNumber(e, isLocal(scope), type, index, start);
  double limit = evalNum(e);
  double step = evalNum(e);
  int32_t exit = c.i32();
  // The test uses the start as evaluated, before conversion to the variable's
  // type. A step of 0 never skips the body.
  if ((step < 0 && start < limit) || (step > 0 && start > limit)) {
    c.skip(exit);
    return;
  }
  if (s.loops.size() >= kMaxLoops) fail("FOR stack overflow");
  reserveEntries(e.memory(), s.loops, s.loops.size() + 1);
  s.loops.push_back(loopRecord(scope, type, index, limit, step));
}


void stmtNext(Engine& e) {
  CodeStream& c = e.code;
  ControlState& s = e.control;
  int32_t back = c.i32();
  if (s.loops.empty()) fail("NEXT without FOR");
  const LoopRecord r = s.loops.back();
  bool local = isLocal(r.scope);
  double v = 0;
  if (r.type >= 1 && r.type <= 7) {
    uint8_t* p = scalarAddress(e, local, r.type, r.index);
    // Integer variables add the truncated step and keep their low bits; the
    // store does the cutting, so the value read back is what is compared.
    double step = r.type <= 5 ? static_cast<double>(truncInt64(r.step)) : r.step;
    storeNumber(p, r.type, loadNumber(p, r.type) + step);
    v = loadNumber(p, r.type);
  }
  if ((r.step < 0 && v >= r.limit) || (r.step > 0 && v <= r.limit)) {
    c.skip(back);
  } else {
    s.loops.pop_back();  // a step of 0 always leaves the loop
  }
}

void stmtExitFor(Engine& e) {
  int32_t offset = e.code.i32();
  e.code.skip(offset);
  if (!e.control.loops.empty()) e.control.loops.pop_back();
}

// ---- Selection blocks ----

void stmtSelect(Engine& e) {
  ControlState& s = e.control;
  uint8_t level = e.code.u8();
  if (level >= kSelectLevels) fail("SELECT level " + std::to_string(level) + " out of range");
  s.selectLevel = level;
  Selector& sel = s.selectors[level];
  if (evalAny(e)) {
    sel.str = e.strResult;
    sel.isStr = true;
  } else {
    sel.num = e.numResult;
    sel.isStr = false;
  }
}

void stmtEndSelect(Engine& e) {
  if (e.control.selectLevel > 0) --e.control.selectLevel;
}

// Compares an evaluated item with the selector: <0, 0, >0 (ordinal for
// strings). For a number selector a NaN compares unequal to everything.
int compareItem(const Selector& sel, double num, const std::string& str) {
  if (sel.isStr) return str.compare(sel.str) < 0 ? -1 : (str == sel.str ? 0 : 1);
  return num < sel.num ? -1 : (num == sel.num ? 0 : (num > sel.num ? 1 : 2));
}

// Every item is read and evaluated, even after a match. The count byte
// counts expressions: a range counts two.
void stmtCase(Engine& e) {
  CodeStream& c = e.code;
  const Selector& sel = e.control.selectors[e.control.selectLevel];
  int count = c.u8();
  bool matched = false;
  double num;
  std::string str;
  for (int done = 0; done < count;) {
    uint8_t kind = c.u8();
    evaluate(e, num, str);
    if (kind == 2) {
      matched |= compareItem(sel, num, str) == 0;
      done += 1;
    } else if (kind == 19) {
      matched |= num != 0;  // a condition with the selector compiled into it
      done += 1;
    } else {
      int low = compareItem(sel, num, str);
      c.u8();  // separator
      evaluate(e, num, str);
      int high = compareItem(sel, num, str);
      matched |= (low == -1 || low == 0) && (high == 0 || high == 1);
      done += 2;
    }
    if (c.atEnd()) break;
  }
  int32_t next = c.i32();
  if (!matched) c.skip(next);
}

}  // namespace

void registerControl(Dispatch& d) {
  d.bind(sub::End, stmtEnd);
  d.bind(op::Leave, stmtLeave);
  d.bind(sub::Goto, stmtGoto);
  d.bind(sub::If, stmtIf);
  d.bind(sub::Gosub, stmtGosub);
  d.bind(sub::Return, stmtReturn);
  d.bind(sub::For, stmtFor);
  d.bind(sub::Next, stmtNext);
  d.bind(sub::ExitFor, stmtExitFor);
  d.bind(sub::Select, stmtSelect);
  d.bind(sub::Case, stmtCase);
  d.bind(sub::EndSelect, stmtEndSelect);
  registerCalls(d);
}

LoopRecord loopRecord(uint8_t scope, uint8_t type, int16_t index, double limit, double step) {
  LoopRecord r{scope, type, index, limit, step};
  if ((type == 3 || type == 5) && !isLocal(scope) && index >= 0 && std::fabs(step) < 2147483648.0) {
    r.counter32 = true;
    r.step32 = static_cast<int32_t>(step);
  }
  return r;
}

}  // namespace bas
