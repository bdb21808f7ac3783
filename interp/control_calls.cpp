// Procedure calls: the four call statements, their arguments and the
// parameter areas, procedure exit, SETRESULT and LETPARAM, and the reading
// of parameters by tokParam.
//
// A call stores its arguments in the slots of the next call level, pushes
// its return position, raises the call level and runs the procedure in a
// nested activation; the procedure's ENDPROC or EXITPROC lowers the level
// again and ends that activation.
#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/control.h"
#include "interp/records.h"
#include "interp/stores.h"
#include "objects/members.h"

namespace bas {
namespace {

constexpr int64_t kAreaGrowth = 12;

template <class T>
void ensureSize(Engine& e, std::vector<T>& v, int64_t index) {
  if (index < static_cast<int64_t>(v.size())) return;
  reserveEntries(e.memory(), v, static_cast<size_t>(index) + 1);
  v.resize(static_cast<size_t>(index) + 1);
}

// The parameter areas grow by this many slots of each kind at a time.
template <class T>
void growArea(Engine& e, std::vector<T>& v) {
  reserveEntries(e.memory(), v, v.size() + kAreaGrowth);
  v.resize(v.size() + kAreaGrowth);
}

bool inArea(int64_t index, size_t size) { return index >= 0 && index < static_cast<int64_t>(size); }

}  // namespace

// ---- Parameter slots ----

double numSlot(const Engine& e, int64_t index) {
  const auto& a = e.control.numParams;
  return inArea(index, a.size()) ? a[index] : 0.0;
}

const std::string& strSlot(const Engine& e, int64_t index) {
  const auto& a = e.control.strParams;
  if (!inArea(index, a.size())) listIndexError(index);
  return a[index];
}

ParamRef refSlot(const Engine& e, int64_t index) {
  const auto& a = e.control.refParams;
  return inArea(index, a.size()) ? a[index] : ParamRef{};
}

void setNumSlot(Engine& e, int64_t index, double v) {
  if (index < 0) return;
  ensureSize(e, e.control.numParams, index);
  e.control.numParams[index] = v;
}

void setStrSlot(Engine& e, int64_t index, std::string v) {
  if (index < 0) listIndexError(index);
  ensureSize(e, e.control.strParams, index);
  storeString(e.memory(), e.control.strParams[index], std::move(v));
}

void setRefSlot(Engine& e, int64_t index, ParamRef r) {
  if (index < 0) return;
  ensureSize(e, e.control.refParams, index);
  e.control.refParams[index] = r;
}

// ---- Arguments ----

namespace {

// The variable, record or object a reference argument names. The 16-bit
// value v is read; -1 passes on the caller's own reference parameter.
ParamRef readReference(Engine& e, uint8_t kind) {
  CodeStream& c = e.code;
  int16_t v = c.i16();
  if (v == -1) {
    uint8_t slot = c.u8();
    return {kind, refSlot(e, slotIndex(e.control.callLevel, slot)).value};
  }
  ParamRef r{kind, v};
  if (kind == param::Variant || kind >= param::Record) {
    uint8_t form = c.u8();
    if (isElementForm(form)) {  // an element of an array
      if (kind == param::Variant)
        r.value = elementPosition(e, kVariantType, v);
      else if (kind == param::Record)
        r.value = recordElement(e, v);
      else
        r.value = resolveElement(e, kind, v);  // an object array element
    }
  }
  return r;
}

}  // namespace

// Arguments are evaluated first and stored afterwards, so a call inside a
// later argument (which fills the same slots) cannot overwrite them.
void readArguments(Engine& e, int count) {
  ControlState& s = e.control;
  CodeStream& c = e.code;
  size_t base = s.stagedTop;
  if (s.staged.size() < base + count) s.staged.resize(base + count);
  // Released again however the reading ends (an error in an argument).
  struct Release {
    ControlState& s;
    size_t base;
    ~Release() { s.stagedTop = base; }
  } release{s, base};
  s.stagedTop = base + count;
  for (int i = 0; i < count; ++i) {
    uint8_t kind = c.u8();
    if (kind == param::Variant || kind >= param::FirstArray) {
      ParamRef r = readReference(e, kind);
      StagedArg& a = s.staged[base + i];
      a.kind = StagedArg::Ref;
      a.ref = r;
    } else if (evalAny(e)) {
      StagedArg& a = s.staged[base + i];
      a.kind = StagedArg::Str;
      a.str.swap(e.strResult);
      e.strResult.clear();
    } else {
      StagedArg& a = s.staged[base + i];
      a.kind = StagedArg::Num;
      a.num = e.numResult;
    }
  }
  int64_t first = slotIndex(s.callLevel + 1, 0);
  for (int i = 0; i < count; ++i) {
    StagedArg& a = s.staged[base + i];
    int64_t index = first + i;
    switch (a.kind) {
      case StagedArg::Num: setNumSlot(e, index, a.num); break;
      case StagedArg::Str:
        ensureSize(e, s.strParams, index);
        e.memory().resize(heapBytes(s.strParams[index]), heapBytes(a.str));
        s.strParams[index].swap(a.str);
        break;
      case StagedArg::Ref: setRefSlot(e, index, a.ref); break;
    }
  }
}

// Strings and numbers are collected separately and replace the argument
// list area only when the whole list is read.
void readListArguments(Engine& e) {
  ControlState& s = e.control;
  CodeStream& c = e.code;
  size_t numBase = s.stagedNum.size(), strBase = s.stagedStr.size();
  for (;;) {
    if (c.atEnd()) break;
    if (c.u8() == kEndByte) break;
    if (evalAny(e)) {
      if (s.stagedStr.size() - strBase >= kListArgs) fail("Too many string arguments in a list call");
      s.stagedStr.emplace_back();
      s.stagedStr.back().swap(e.strResult);
    } else {
      if (s.stagedNum.size() - numBase >= kListArgs) fail("Too many numeric arguments in a list call");
      s.stagedNum.push_back(e.numResult);
    }
  }
  s.listNumCount = static_cast<int>(s.stagedNum.size() - numBase);
  for (int i = 0; i < s.listNumCount; ++i) s.listNum[i + 1] = s.stagedNum[numBase + i];
  s.listStrCount = static_cast<int>(s.stagedStr.size() - strBase);
  for (int i = 0; i < s.listStrCount; ++i) s.listStr[i + 1].swap(s.stagedStr[strBase + i]);
  s.stagedNum.resize(numBase);
  s.stagedStr.resize(strBase);
}

// ---- Entering and leaving procedures ----

void enterCall(Engine& e, uint32_t returnPos, bool growAreas) {
  ControlState& s = e.control;
  if (s.callLevel >= kMaxCallLevel) fail("Stack overflow");
  reserveEntries(e.memory(), s.callStack, s.callStack.size() + 1);
  s.callStack.push_back(returnPos);
  ++s.callLevel;
  if (!growAreas) return;
  size_t wanted = static_cast<size_t>(s.callLevel + 1) * kSlotsPerLevel;
  if (s.numParams.size() < wanted) {
    growArea(e, s.numParams);
    growArea(e, s.refParams);
  }
  if (s.strParams.size() < wanted) growArea(e, s.strParams);
}

void runProcedure(Engine& e, int64_t proc, uint32_t returnPos) {
  e.code.seek(proc + 4);
  run(e);
  e.code.seek(returnPos);
}

void continueAfterCall(Engine& e) {
  CodeStream& c = e.code;
  uint32_t at = c.pos();
  if (at < c.size() && c.u8() == kContinuation) {
    run(e);
  } else {
    c.seek(at);
  }
}

ControlMark markControl(const Engine& e) {
  const ControlState& s = e.control;
  return {s.callLevel, s.callStack.size(), s.loops.size(), s.gosubDepth, s.selectLevel};
}

void restoreControl(Engine& e, const ControlMark& m) {
  ControlState& s = e.control;
  s.callLevel = m.callLevel;
  if (s.callStack.size() > m.callStack) s.callStack.resize(m.callStack);
  if (s.loops.size() > m.loops) s.loops.resize(m.loops);
  s.gosubDepth = m.gosubDepth;
  s.selectLevel = m.selectLevel;
  s.leaving = false;
}

namespace {

// Lowers the call level and drops the top call stack entry. In the main
// code (level 0) there is nothing to leave.
bool leaveLevel(ControlState& s) {
  if (s.callLevel <= 0) return false;
  --s.callLevel;
  return true;
}

}  // namespace

void endProcedure(Engine& e) {
  ControlState& s = e.control;
  if (leaveLevel(s) && !s.callStack.empty()) s.callStack.pop_back();
  s.leaving = true;
}

void exitProcedure(Engine& e) {
  ControlState& s = e.control;
  if (leaveLevel(s) && static_cast<size_t>(s.callLevel) < s.callStack.size()) {
    e.code.seek(s.callStack[s.callLevel]);
    s.callStack.pop_back();
  }
  s.leaving = true;
}

namespace {

// ---- Call statements ----

// A computed procedure position is truncated.
int64_t computedPosition(Engine& e) { return truncInt64(evalNum(e)); }

void stmtCall(Engine& e) {
  int count = e.code.u8();
  int64_t proc = e.code.u32();
  readArguments(e, count);
  uint32_t back = e.code.pos();
  enterCall(e, back);
  runProcedure(e, proc, back);
  continueAfterCall(e);
}

void stmtCallAt(Engine& e) {
  int count = e.code.u8();
  int64_t proc = computedPosition(e);
  readArguments(e, count);
  uint32_t back = e.code.pos();
  enterCall(e, back);
  runProcedure(e, proc, back);
}

void stmtCallList(Engine& e, bool computed) {
  e.code.u8();  // marker
  int64_t proc = computed ? computedPosition(e) : e.code.u32();
  readListArguments(e);
  uint32_t back = e.code.pos();
  enterCall(e, back, computed);  // only CALLLISTAT grows the parameter areas
  runProcedure(e, proc, back);
}

void stmtSetResult(Engine& e) {
  if (evalAny(e)) {
    e.fnStr = e.strResult;
    e.fnIsStr = true;
  } else {
    e.fnNum = e.numResult;
    e.fnIsStr = false;
  }
}

// ---- Parameters ----

void stmtLetParam(Engine& e) {
  CodeStream& c = e.code;
  uint8_t kind = c.u8();
  if (kind == param::FixedArray) return;  // no such parameter kind
  uint8_t slot = c.u8();
  int64_t index = slotIndex(e.control.callLevel, slot);
  if (kind == param::String) {
    evalAny(e);
    setStrSlot(e, index, e.strResult);
  } else if (param::isNumber(kind)) {
    double v = evalNum(e);
    setNumSlot(e, index, kind >= 6 ? v : cutToParamKind(kind, truncInt(v)));
  } else if (kind == param::Variant) {
    assignVariantAt(e, refSlot(e, index).value);
  } else if (param::isArray(kind)) {
    assignElement(e, kind - param::FirstArray, static_cast<int>(refSlot(e, index).value));
  } else if (kind == param::Record) {
    c.u8();  // tok::Field
    if (c.u8() == kAssignForm) assignRecordField(e, refSlot(e, index).value);
  } else if (param::isObject(kind)) {
    memberStatement(e, kind, refSlot(e, index).value, c.u8());
  }
}

// tokParam: a parameter of the running procedure.
void tokParam(Engine& e, Eval& ev) {
  CodeStream& c = e.code;
  uint8_t kind = c.u8();
  uint8_t slot = c.u8();
  int64_t index = slotIndex(e.control.callLevel, slot);
  if (kind == param::String) {
    ev.pushStr(strSlot(e, index));
  } else if (param::isNumber(kind)) {
    double v = numSlot(e, index);
    ev.pushNum(kind >= 6 ? v : cutToParamKind(kind, roundInt(v)));
  } else if (kind == param::Variant) {
    pushVariantAt(e, ev, refSlot(e, index).value);
  } else if (param::isArray(kind) && kind != param::FixedArray) {
    pushElement(e, ev, kind - param::FirstArray, static_cast<int>(refSlot(e, index).value));
  } else if (kind == param::Record) {
    int64_t rec = refSlot(e, index).value;
    switch (c.u8()) {
      case tok::Field: pushRecordField(e, ev, rec); break;
      case tok::RecSize: ev.pushNum(recordSize(e, rec)); break;
      case tok::RecAddr: ev.pushNum(recordAddress(e, refSlot(e, slotIndex(e.control.callLevel, c.u8())).value)); break;
      default: break;
    }
  } else {
    memberExpression(e, ev, kind, refSlot(e, index).value, c.u8());
  }
}

}  // namespace

void registerCalls(Dispatch& d) {
  d.bind(sub::Call, stmtCall);
  d.bind(sub::CallAt, stmtCallAt);
  d.bind(sub::CallList, [](Engine& e) { stmtCallList(e, false); });
  d.bind(sub::CallListAt, [](Engine& e) { stmtCallList(e, true); });
  d.bind(op::EndProc, endProcedure);
  d.bind(sub::ExitProc, exitProcedure);
  d.bind(op::SetResult, stmtSetResult);
  d.bind(op::LetParam, stmtLetParam);
  d.bind(tok::Param, tokParam);
}

}  // namespace bas
