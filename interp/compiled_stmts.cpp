// Compiling the hot statements on first execution, and running them. Each
// runner does what the statement's handler does, in the same order (the
// same evaluations, conversions, checks and errors), with the operands
// decoded in advance.
#include "interp/compiled_stmts.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "engine/operands.h"
#include "expr/builtins.h"
#include "expr/compiled.h"
#include "expr/numconv.h"
#include "interp/control.h"
#include "interp/records.h"
#include "interp/stores.h"

namespace bas {

const CompiledStmt CompiledStmts::kRefused;

namespace {

inline double value(Engine& e, const CompiledExpr& x) {
  checkStack(e);
  return evalCompiled(e, x);
}

// ---- Runners ----

void runLetGlobal(Engine& e, const CompiledStmt& s) {
  double v = value(e, *s.x[0]);
  uint8_t* m = e.stores.globalNum[s.type];
  uint8_t* p = m ? m + s.index : scalarAddress(e, false, s.type, s.index / kElemSize[s.type]);
  storeNumber(p, s.type, v);
  e.code.seek(s.next);
}

void runLetLocal(Engine& e, const CompiledStmt& s) {
  writeScalarNumber(e, true, s.type, s.index, value(e, *s.x[0]));
  e.code.seek(s.next);
}

void runLetElem(Engine& e, const CompiledStmt& s) {
  int32_t sub[5];
  size_t n = s.subs.size();
  for (size_t k = 0; k < n; ++k) sub[k] = truncInt(value(e, *s.subs[k]));
  const ArrayDesc& d = *static_cast<const ArrayDesc*>(s.p);
  int64_t offset = 0;
  for (size_t k = 0; k + 1 < n; ++k) offset += (int64_t{sub[k]} + d.adjust[k]) * d.mult[k + 1];
  if (n > 0) offset += int64_t{sub[n - 1]} + d.adjust[n - 1];
  int size = kElemSize[s.type];
  int64_t pos = d.base + offset * size;
  double v = value(e, *s.x[0]);
  ByteStore& store = *const_cast<ByteStore*>(static_cast<const ByteStore*>(s.q));
  uint8_t* p = store.find(pos, size);
  if (!p) p = store.findOrGrow(e.stores.arena, pos, size);  // the arena charges what the store takes
  storeNumber(p, s.type, v);
  e.code.seek(s.next);
}

// A subscript: a global 32-bit integer alone (kGlobalSub) is its own
// truncation.
template <bool kGlobalSub>
inline int32_t subscript(Engine& e, const CompiledExpr& x) {
  if (kGlobalSub) {
    checkStack(e);
    const XInstr& i = x.code[0];
    if (const uint8_t* m = *static_cast<uint8_t* const*>(i.p)) {
      int32_t v;
      std::memcpy(&v, m + i.a, 4);
      return v;
    }
  }
  return truncInt(value(e, x));
}

// LETELEM of one subscript (x[1]) into an array of a fixed element type.
template <int kType, bool kGlobalSub>
void runLetElem1(Engine& e, const CompiledStmt& s) {
  int32_t sub = subscript<kGlobalSub>(e, *s.x[1]);
  const ArrayDesc& d = *static_cast<const ArrayDesc*>(s.p);
  constexpr int kSize = kElemSize[kType];
  int64_t pos = d.base + (int64_t{sub} + d.adjust[0]) * kSize;
  double v = value(e, *s.x[0]);
  ByteStore& store = *const_cast<ByteStore*>(static_cast<const ByteStore*>(s.q));
  uint8_t* p = store.find(pos, kSize);
  if (!p) p = store.findOrGrow(e.stores.arena, pos, kSize);
  storeNumber(p, kType, v);
  e.code.seek(s.next);
}

constexpr CompiledStmt::Run kLetElem1[2][8] = {
    {nullptr, runLetElem1<1, false>, runLetElem1<2, false>, runLetElem1<3, false>, runLetElem1<4, false>,
     runLetElem1<5, false>, runLetElem1<6, false>, runLetElem1<7, false>},
    {nullptr, runLetElem1<1, true>, runLetElem1<2, true>, runLetElem1<3, true>, runLetElem1<4, true>,
     runLetElem1<5, true>, runLetElem1<6, true>, runLetElem1<7, true>}};

// LET s = s + text: the text is appended to the variable in place instead
// of copying the variable onto the evaluator's stack and back.
void runAppendText(Engine& e, const CompiledStmt& s) {
  stringScalar(e, false, s.index);  // the variable is read first: a missing one fails here
  std::string_view text = s.text;
  char ch;
  if (s.x[0]) {
    checkStack(e);
    ch = static_cast<char>(roundInt(evalCompiled(e, *s.x[0])) & 0xFF);
    text = std::string_view(&ch, 1);
  }
  std::string& v = stringScalar(e, false, s.index);
  checkLength(e, v.size() + text.size());
  uint64_t before = heapBytes(v);
  v.append(text);
  e.memory().resize(before, heapBytes(v));
  e.code.seek(s.next);
}

void runLetRecElem(Engine& e, const CompiledStmt& s) {
  double sub[5];
  size_t n = s.subs.size();
  for (size_t k = 0; k < n; ++k) sub[k] = value(e, *s.subs[k]);
  int64_t rec = recordAtSubscripts(e, s.index, sub, static_cast<int>(n), false);
  double v = value(e, *s.x[0]);
  setNumberField(e, recordAt(e, rec), s.type, s.target, v);
  e.code.seek(s.next);
}

void runIf(Engine& e, const CompiledStmt& s) {
  e.code.seek(value(e, *s.x[0]) == 0 ? s.target : s.next);
}

void runGoto(Engine& e, const CompiledStmt& s) { e.code.seek(s.target); }

bool isLocal(uint8_t scope) { return scope != 1; }

void runFor(Engine& e, const CompiledStmt& s) {
  double start = value(e, *s.x[0]);
  if (s.type >= 1 && s.type <= 7) writeScalarNumber(e, isLocal(s.scope), s.type, s.index, start);
  double limit = value(e, *s.x[1]);
  double step = value(e, *s.x[2]);
  if ((step < 0 && start < limit) || (step > 0 && start > limit)) {
    e.code.seek(s.target);
    return;
  }
  ControlState& c = e.control;
  if (c.loops.size() >= kMaxLoops) fail("FOR stack overflow");
  reserveEntries(e.memory(), c.loops, c.loops.size() + 1);
  c.loops.push_back(loopRecord(s.scope, s.type, static_cast<int16_t>(s.index), limit, step));
  e.code.seek(s.next);
}

void runNext(Engine& e, const CompiledStmt& s) {
  ControlState& c = e.control;
  if (c.loops.empty()) fail("NEXT without FOR");
  const LoopRecord& r = c.loops.back();
  double v = 0;
  uint8_t* m = e.stores.globalNum[r.type & 7];
  if (r.counter32 && m) {
    // The sum of the value and the truncated step, cut to 32 bits, is the
    // wrapping add.
    uint8_t* p = m + size_t(r.index) * 4;
    uint32_t x;
    std::memcpy(&x, p, 4);
    x += static_cast<uint32_t>(r.step32);
    std::memcpy(p, &x, 4);
    v = static_cast<int32_t>(x);
  } else if (r.type >= 1 && r.type <= 7) {
    uint8_t* p;
    if (!isLocal(r.scope) && m && r.index >= 0)
      p = m + size_t(r.index) * kElemSize[r.type];
    else
      p = scalarAddress(e, isLocal(r.scope), r.type, r.index);
    // Integer variables add the truncated step and keep their low bits; the
    // store does the cutting, so the value read back is what is compared.
    double step = r.type <= 5 ? static_cast<double>(truncInt64(r.step)) : r.step;
    storeNumber(p, r.type, loadNumber(p, r.type) + step);
    v = loadNumber(p, r.type);
  }
  if ((r.step < 0 && v >= r.limit) || (r.step > 0 && v <= r.limit)) {
    e.code.seek(s.target);
  } else {
    c.loops.pop_back();  // a step of 0 always leaves the loop
    e.code.seek(s.next);
  }
}

void runSetResult(Engine& e, const CompiledStmt& s) {
  e.fnNum = value(e, *s.x[0]);
  e.fnIsStr = false;
  e.code.seek(s.next);
}

// ENDPROC and EXITPROC: the handlers, called directly.
void runEndProc(Engine& e, const CompiledStmt& s) {
  e.code.seek(s.next);
  endProcedure(e);
}

void runExitProc(Engine& e, const CompiledStmt& s) {
  e.code.seek(s.next);
  exitProcedure(e);
}

// ---- Compiling ----

class Compiler {
 public:
  Compiler(Engine& e, uint32_t pos) : e_(e), img_(e.code.data()), size_(e.code.size()), at_(pos) {}

  // Fills s for the statement at the position; false when it stays with
  // its handler.
  bool statement(CompiledStmt& s) {
    if (!has(2)) return false;  // an opcode as the last byte ends the activation
    uint8_t opcode = u8();
    switch (opcode) {
      case op::Let: case op::LetLocal: return let(s, opcode == op::LetLocal);
      case op::LetElem: return letElem(s);
      case op::LetRecElem: return letRecElem(s);
      case op::SetResult: {
        Operands o;
        if (!decode(kOpcodes[op::SetResult], o)) return false;
        s.x[0] = o.xs[0];
        s.run = runSetResult;
        break;
      }
      case op::EndProc: s.run = runEndProc; break;
      case op::Group: return group(s);
      default: return false;
    }
    s.next = at_;
    return true;
  }

 private:
  bool has(uint32_t n) const { return at_ <= size_ && size_ - at_ >= n; }
  uint8_t u8() { return img_[at_++]; }
  int16_t i16() {
    int16_t v;
    std::memcpy(&v, img_ + at_, 2);
    at_ += 2;
    return v;
  }
  // A statement's operands, read by the code's shared decoder: the fields
  // in order (see FieldCollector), the expressions compiled, and the
  // target of a jump.
  struct Operands {
    std::vector<int32_t> fields;
    std::vector<const CompiledExpr*> xs;
    int64_t target = -1;
  };
  // False when an expression does not compile: the handler runs it.
  bool decode(const CodeInfo& row, Operands& o) {
    FieldCollector f(img_, size_, at_);
    f.onExpr = [&](uint32_t& pos) {
      const CompiledExpr* x = compiledExprAt(e_, pos);
      if (!x) return false;
      o.xs.push_back(x);
      pos = x->end;
      return true;
    };
    if (!f.operands(row)) return false;
    o.fields = std::move(f.fields);
    o.target = f.target;
    at_ = f.pos();
    return true;
  }

  bool let(CompiledStmt& s, bool local) {
    if (!local && has(3) && img_[at_] == 0) {
      ++at_;
      return appendText(s, i16());
    }
    Operands o;
    if (!decode(kOpcodes[local ? op::LetLocal : op::Let], o)) return false;
    s.type = static_cast<uint8_t>(o.fields[0]);
    int16_t index = static_cast<int16_t>(o.fields[1]);
    s.x[0] = o.xs[0];
    if (s.type < 1 || s.type > 7 || index < 0) return false;
    if (local) {
      s.index = index;
      s.run = runLetLocal;
    } else {
      s.index = index * kElemSize[s.type];
      s.run = runLetGlobal;
    }
    s.next = at_;
    return true;
  }

  // LETELEM: type, array, subscripts, value.
  bool letElem(CompiledStmt& s) {
    Operands o;
    if (!decode(kOpcodes[op::LetElem], o)) return false;
    s.type = static_cast<uint8_t>(o.fields[0]);
    int16_t index = static_cast<int16_t>(o.fields[1]);
    int n = o.fields[2];
    if (s.type < 1 || s.type > 7 || index < 0 || index >= kArraysPerType || n > 5) return false;
    s.subs.assign(o.xs.begin(), o.xs.begin() + n);
    s.x[0] = o.xs[n];
    s.p = &e_.stores.desc[s.type][index];
    s.q = &e_.stores.numArray[s.type];
    s.run = runLetElem;
    if (n == 1) {
      s.x[1] = s.subs[0];
      s.run = kLetElem1[s.x[1]->shape == XShape::GlobalInt][s.type];
    }
    s.next = at_;
    return true;
  }

  // LET of a string variable whose expression is the variable itself, then
  // a text literal or CHR of a numeric expression that calls no procedure,
  // then the concatenation.
  bool appendText(CompiledStmt& s, int16_t index) {
    if (index < 0 || !has(4)) return false;
    int16_t read;
    std::memcpy(&read, img_ + at_ + 2, 2);
    if (img_[at_] != tok::Var || img_[at_ + 1] != 0 || read != index) return false;
    at_ += 4;
    if (!has(1)) return false;
    uint8_t t = u8();
    if (t == tok::Lit) {
      if (!has(3) || u8() != 0) return false;
      int16_t n = i16();
      if (n > 0) {
        if (!has(static_cast<uint32_t>(n))) return false;
        s.text.assign(reinterpret_cast<const char*>(img_ + at_), static_cast<size_t>(n));
        at_ += static_cast<uint32_t>(n);
      }
    } else if (t == tok::Func) {
      if (!has(1) || u8() != fn::Chr) return false;
      s.x[0] = compiledExprAt(e_, at_);
      if (!s.x[0] || !s.x[0]->calls.empty()) return false;
      at_ = s.x[0]->end;
    } else {
      return false;
    }
    if (!has(2) || u8() != tok::Add || u8() != tok::End) return false;
    s.index = index;
    s.run = runAppendText;
    s.next = at_;
    return true;
  }

  // LETRECELEM of a numeric field: subscripts, kind, field (kept as the
  // target), value.
  bool letRecElem(CompiledStmt& s) {
    // form, array, subscript count, kind, field; the subscripts and the value
    if (!has(1) || img_[at_] != kAssignForm) return false;
    Operands o;
    if (!decode(kOpcodes[op::LetRecElem], o) || o.fields.size() != 5) return false;
    int16_t array = static_cast<int16_t>(o.fields[1]);
    int n = o.fields[2];
    s.type = static_cast<uint8_t>(o.fields[3]);
    if (array < 0 || array >= kRecordArrays || n > 5 || s.type < 1 || s.type > 7) return false;
    s.subs.assign(o.xs.begin(), o.xs.begin() + n);
    s.x[0] = o.xs[n];
    s.index = array;
    s.target = static_cast<uint16_t>(o.fields[4]);
    s.run = runLetRecElem;
    s.next = at_;
    return true;
  }

  bool group(CompiledStmt& s) {
    uint8_t code = u8();
    switch (code) {
      case sub::If: s.run = runIf; break;
      case sub::Goto: s.run = runGoto; break;
      case sub::ExitProc: s.run = runExitProc; break;
      case sub::For: s.run = runFor; break;
      case sub::Next: s.run = runNext; break;
      default: return false;
    }
    Operands o;
    if (!decode(kSubOpcodes[code], o)) return false;
    s.target = o.target;
    for (size_t k = 0; k < o.xs.size(); ++k) s.x[k] = o.xs[k];  // IF's condition; FOR's start, limit, step
    if (code == sub::For) {  // scope, type, index
      s.scope = static_cast<uint8_t>(o.fields[0]);
      s.type = static_cast<uint8_t>(o.fields[1]);
      s.index = static_cast<int16_t>(o.fields[2]);
    }
    s.next = at_;
    return true;
  }

  Engine& e_;
  const uint8_t* img_;
  uint32_t size_;
  uint32_t at_;
};

}  // namespace

const CompiledStmt* compileStmtAt(Engine& e, uint32_t pos) {
  std::vector<const CompiledStmt*>& at = e.stmts.at;
  if (!positionTable(at, e.code.size(), e.options.compile)) return nullptr;
  const CompiledStmt* known = at[pos];
  if (known) return known == &CompiledStmts::kRefused ? nullptr : known;
  at[pos] = &CompiledStmts::kRefused;
  auto s = std::make_unique<CompiledStmt>();
  if (!Compiler(e, pos).statement(*s)) return nullptr;
  at[pos] = s.get();
  e.stmts.all.push_back(std::move(s));
  return at[pos];
}

}  // namespace bas
