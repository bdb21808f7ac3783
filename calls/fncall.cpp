// Function calls inside expressions (tokCall, tokCallAt, tokCallList,
// tokCallListAt) and the built-in functions that read call state: the
// argument list of the last list call, the parameter slots of the last call
// and the function-result registers.
//
// A function sets its result in the engine-wide function-result registers.
// A call saves the register it is going to take and restores it after taking
// the callee's value, so a function whose result is already set keeps it
// while it calls other functions.
#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/builtins.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/control.h"

namespace bas {
namespace {

// Result kinds: 0 string, 2 to 8 number, 9 variant; anything else is no
// call at all and the token ends after this byte.
bool isCallKind(uint8_t r) { return r == 0 || (r >= 2 && r <= 9); }

// A computed procedure position is rounded to the nearest integer.
int64_t computedPosition(Engine& e) {
  double num;
  std::string str;
  evaluate(e, num, str);
  return roundInt64(num);
}

// Runs the function (the call level is entered) and pushes its result.
void invoke(Engine& e, Eval& ev, uint8_t r, int64_t proc, uint32_t back) {
  if (r == 2 || (r >= 3 && r <= 8)) {  // numeric: only the number register is taken
    double saved = e.fnNum;
    runProcedure(e, proc, back);
    ev.pushNum(e.fnNum);
    e.fnNum = saved;
    return;
  }
  std::string savedStr = e.fnStr;
  double savedNum = e.fnNum;
  runProcedure(e, proc, back);
  if (r == 0 || e.fnIsStr) {
    ev.pushStr(std::move(e.fnStr));
    e.fnStr = std::move(savedStr);
  } else {
    ev.pushNum(e.fnNum);
    e.fnNum = savedNum;
  }
}

void fixedCall(Engine& e, Eval& ev, bool computed) {
  CodeStream& c = e.code;
  uint8_t r = c.u8();
  if (!isCallKind(r)) return;
  int count = c.u8();
  int64_t proc = computed ? computedPosition(e) : c.u32();
  readArguments(e, count);
  uint32_t back = c.pos();
  enterCall(e, back);
  invoke(e, ev, r, proc, back);
  continueAfterCall(e);
}

void listCall(Engine& e, Eval& ev, bool computed) {
  CodeStream& c = e.code;
  uint8_t r = c.u8();
  if (!isCallKind(r)) return;
  c.u8();  // marker
  int64_t proc = computed ? computedPosition(e) : c.u32();
  readListArguments(e);
  uint32_t back = c.pos();
  enterCall(e, back);
  invoke(e, ev, r, proc, back);
}

// ---- Built-in functions ----

// List arguments are numbered from 1; the number is taken modulo 256, and
// entries beyond the count hold what an earlier list left there.
int listIndex(Engine& e) { return roundInt(argNum(e)) & 0xFF; }

void fnNumArgCount(Engine& e, Eval& ev) { ev.pushNum(e.control.listNumCount); }
void fnStrArgCount(Engine& e, Eval& ev) { ev.pushNum(e.control.listStrCount); }
void fnNumArg(Engine& e, Eval& ev) { ev.pushNum(e.control.listNum[listIndex(e)]); }
void fnStrArg(Engine& e, Eval& ev) { ev.pushStr(e.control.listStr[listIndex(e)]); }

// Slot i of the level above the current one: the arguments of the latest
// call made from this level, as the callee left them.
int64_t callArgIndex(Engine& e) {
  int64_t slot = roundInt(argNum(e));
  return slotIndex(e.control.callLevel + 1, 0) + slot;
}
void fnCallArgNum(Engine& e, Eval& ev) { ev.pushNum(numSlot(e, callArgIndex(e))); }
void fnCallArgStr(Engine& e, Eval& ev) { ev.pushStr(strSlot(e, callArgIndex(e))); }

void fnFnResult(Engine& e, Eval& ev) {
  if (e.code.u8() == 0)
    ev.pushStr(e.fnStr);
  else
    ev.pushNum(e.fnNum);
}

}  // namespace

void registerFunctionCalls(Dispatch& d) {
  d.bind(tok::Call, [](Engine& e, Eval& ev) { fixedCall(e, ev, false); });
  d.bind(tok::CallAt, [](Engine& e, Eval& ev) { fixedCall(e, ev, true); });
  d.bind(tok::CallList, [](Engine& e, Eval& ev) { listCall(e, ev, false); });
  d.bind(tok::CallListAt, [](Engine& e, Eval& ev) { listCall(e, ev, true); });
  d.bind(fn::NumArgCount, fnNumArgCount);
  d.bind(fn::StrArgCount, fnStrArgCount);
  d.bind(fn::NumArg, fnNumArg);
  d.bind(fn::StrArg, fnStrArg);
  d.bind(fn::CallArgNum, fnCallArgNum);
  d.bind(fn::CallArgStr, fnCallArgStr);
  d.bind(fn::FnResult, fnFnResult);
}

}  // namespace bas
