// Scalars and local frames: LET, LETLOCAL, DIM of scalars, tokVar and
// tokLocal, and the value conversions every store shares.
#include "interp/stores.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/convert.h"
#include "expr/eval.h"
#include "expr/numconv.h"

namespace bas {
namespace {

[[noreturn]] void badVariableIndex(int index) {
  fail("Variable index out of range (" + std::to_string(index) + ")");
}

// The numeric scalar slot of `type` 1..7; the store holds every
// non-negative 16-bit index, so only a negative one is refused.
// Makes room for local `index` of `type`: the store moves to a block twice
// as large (or as large as the index needs).
[[gnu::noinline]] void growLocals(Engine& e, Frame& f, int type, int index) {
  // Starts from at least 64 slots and doubles until `index` fits, capped at kScalarSlots. For
  // example, an empty frame asked for index 3 gets 64 slots, and a 64-slot store asked for index
  // 200 goes to 128, then 256. Arena blocks come zeroed, so slots past the copied ones read as 0.
  int32_t cap = std::max(f.numCap[type], 64);
  while (cap <= index) cap *= 2;
  cap = std::min(cap, kScalarSlots);
  uint8_t* mem = e.stores.arena.take(size_t(cap) * kElemSize[type]);
  if (f.num[type]) std::memcpy(mem, f.num[type], size_t(f.numCap[type]) * kElemSize[type]);
  // The old block is given back only after the copy, because give() zeroes it. Any address taken
  // from the old block is stale once this runs.
  e.stores.arena.give(f.num[type], size_t(f.numCap[type]) * kElemSize[type]);
  f.num[type] = mem;
  f.numCap[type] = cap;
}

// Local stores grow on demand. The global store of a type is a single block of kScalarSlots slots,
// taken on first use. The offset is index times the element size, so index 3 with 8-byte elements
// is byte 24.
inline uint8_t* scalarSlot(Engine& e, bool local, int type, int index) {
  if (index < 0) badVariableIndex(index);
  size_t offset = static_cast<size_t>(index) * kElemSize[type];
  if (local) {
    Frame& f = currentFrame(e);
    if (index >= f.numCap[type]) growLocals(e, f, type, index);
    return f.num[type] + offset;
  }
  uint8_t*& mem = e.stores.globalNum[type];
  if (!mem) mem = e.stores.arena.take(size_t{kScalarSlots} * kElemSize[type]);
  return mem + offset;
}


// Appends blanks until `index` is valid and leaves existing entries untouched. For example, a list
// of 2 asked for index 4 gets 3 blanks appended.
template <class List, class Blank>
void growTo(Engine& e, List& list, int64_t index, Blank blank) {
  if (index >= kMaxListEntries) fail("Out of memory");
  reserveEntries(e.memory(), list, static_cast<size_t>(index) + 1);
  while (static_cast<int64_t>(list.size()) <= index) list.push_back(blank());
}

// A new variant record holding the integer 0, appended to the pool; returns
// its pool index.
uint32_t newVariant(Engine& e) {
  Stores& s = e.stores;
  reserveEntries(e.memory(), s.variantPool, s.variantPool.size() + 1);
  s.variantPool.emplace_back();
  return static_cast<uint32_t>(s.variantPool.size() - 1);
}

// A negative length gives an empty string.
std::string spaces(int32_t n) {
  if (n > kMaxDeclaredText) fail("Out of memory");
  return std::string(n > 0 ? n : 0, ' ');
}

// DIM of scalar `index`: creates it when missing and resets it as the keep
// flag and the call level say.
void dimScalar(Engine& e, bool keep, int type, int index) {
  // The scalar is global at the top level or when `keep` is set, and it is reset only when global
  // without `keep`. A DIM inside a procedure without keep therefore makes a local scalar and
  // resets nothing.
  if (index < 0) badVariableIndex(index);
  bool global = e.control.callLevel <= 0 || keep;
  bool reset = global && !keep;
  Stores& s = e.stores;
  switch (type) {
    case 0: {
      std::vector<std::string>& list = global ? s.globalStr : currentFrame(e).str;
      growTo(e, list, index, [] { return std::string(); });
      if (global && e.options.check) checkNoteString(e, index);
      if (reset) list[index].clear();
      break;
    }
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
      uint8_t* p = scalarSlot(e, !global, type, index);
      if (reset) std::memset(p, 0, kElemSize[type]);
      break;
    }
    case 8: {
      // The length is evaluated first: the expression may call procedures
      // that change the list.
      int32_t length = truncInt(evalNum(e));
      std::vector<FixString>& list = global ? s.globalFix : currentFrame(e).fix;
      growTo(e, list, index, [] { return FixString(); });
      FixString& f = list[index];
      if (reset) f.text.clear();
      bool longEnough = static_cast<int64_t>(f.text.size()) >= f.length;
      // With `keep` on an old global text at least as long as its old length, both the text and
      // the old length stay, whatever length was evaluated now.
      if (!(global && keep && longEnough)) {
        storeString(e.memory(), f.text, spaces(length));
        f.length = length;
      }
      break;
    }
    case 9: {
      // There are no local variants: the variant list is global.
      growTo(e, s.variantList, index, [&e] { return newVariant(e); });
      // The variant is reset whenever `keep` is off, at any call level.
      if (!keep) s.variantPool[s.variantList[index]] = Variant();
      break;
    }
    default:
      break;
  }
}

// ---- Statements ----

void letStmt(Engine& e) {
  uint8_t type = e.code.u8();
  int16_t index = e.code.i16();
  assignScalar(e, false, type, index);
}

// Only types 0..8 go to the frame. A variant (type 9) is assigned as a global.
void letLocalStmt(Engine& e) {
  uint8_t type = e.code.u8();
  int16_t index = e.code.i16();
  assignScalar(e, type <= 8, type, index);
}

// ---- Tokens ----

void tokVar(Engine& e, Eval& ev) {
  uint8_t type = e.code.u8();
  int16_t index = e.code.i16();
  pushScalar(e, ev, false, type, index);
}

// Types above 8 push nothing.
void tokLocal(Engine& e, Eval& ev) {
  uint8_t type = e.code.u8();
  int16_t index = e.code.i16();
  if (type <= 8) pushScalar(e, ev, true, type, index);
}

}  // namespace

// ---- Shared helpers ----

[[noreturn]] void listIndexError(int64_t index) {
  fail("List index out of bounds (" + std::to_string(index) + ")");
}

// Call level n uses frames[n - 1]. At level 0 this raises a list index error with -1. Frames are
// created lazily and charged to the memory budget. They sit behind unique_ptr, so a Frame
// reference survives the resize.
Frame& currentFrame(Engine& e) {
  int level = e.control.callLevel;
  if (level <= 0) listIndexError(level - 1);
  auto& frames = e.stores.frames;
  if (static_cast<size_t>(level) > frames.size()) {
    reserveEntries(e.memory(), frames, static_cast<size_t>(level));
    frames.resize(level);
  }
  std::unique_ptr<Frame>& f = frames[level - 1];
  if (!f) {
    e.memory().charge(sizeof(Frame));
    f = std::make_unique<Frame>();
  }
  return *f;
}

// Pads with spaces up to the declared length but never cuts a longer text. For example, length 5
// with "ab" gives "ab   ".
std::string paddedText(const FixString& f) {
  if (static_cast<int64_t>(f.text.size()) >= f.length) return f.text;
  std::string s = f.text;
  s.resize(f.length, ' ');
  return s;
}

// A longer string is cut to the declared length, and a shorter one is stored unpadded; paddedText
// pads it on read. A length of 0 or below stores an empty text.
void assignFixed(FixString& f, const std::string& s) {
  size_t limit = f.length > 0 ? static_cast<size_t>(f.length) : 0;
  if (s.size() > limit)
    f.text.assign(s, 0, limit);
  else
    f.text = s;
}

// Kind 1 means a string: it becomes kind 6, cut at its first NUL and moved out of `s`. A number
// becomes kind 3 (real) when it is not finite or has a fraction, else kind 0 (integer). For
// example, 2.5 becomes kind 3 and 4.0 becomes kind 0 with i = 4.
void setVariant(Variant& v, int kind, double n, std::string& s) {
  if (kind == 1) {
    v.kind = 6;
    size_t zero = s.find('\0');
    if (zero != std::string::npos) s.resize(zero);
    v.text = std::move(s);
    return;
  }
  v.text.clear();
  if (!std::isfinite(n) || n != std::trunc(n)) {
    v.kind = 3;
    v.r = n;
  } else {
    v.kind = 0;
    v.i = truncInt(n);
  }
}

// variantList maps a variable or element index to a record in variantPool. A preserving REDIM
// copies those pool indices, so two entries can share one record.
Variant& variantAt(Engine& e, int64_t index) {
  Stores& s = e.stores;
  if (index < 0 || static_cast<uint64_t>(index) >= s.variantList.size()) listIndexError(index);
  return s.variantPool[s.variantList[index]];
}

// A string variant read in a numeric expression is converted with valText.
void pushVariantAt(Engine& e, Eval& ev, int64_t index) {
  const Variant& v = variantAt(e, index);
  if (v.kind == 6) {
    if (ev.isStr)
      ev.pushStr(v.text);
    else
      ev.pushNum(valText(v.text));
    return;
  }
  // A number joins a string concatenation that precedes it as text.
  if (ev.isStr && ev.sc >= 1)
    ev.pushStr(v.kind == 0 ? std::to_string(v.i) : generalText15(v.r));
  else
    ev.pushNum(v.kind == 0 ? static_cast<double>(v.i) : v.r);
}

void assignVariantAt(Engine& e, int64_t index) {
  double n;
  std::string s;
  int kind = evaluate(e, n, s);
  assignVariant(e, variantAt(e, index), kind, n, s);
}

// Once moved in, the incoming bytes belong to the variant. Their separate charge is released, and
// the variant's change from `before` to its new size is recorded.
void assignVariant(Engine& e, Variant& v, int kind, double n, std::string& s) {
  MemoryBudget& m = e.memory();
  uint64_t before = heapBytes(v.text), incoming = heapBytes(s);
  m.charge(incoming);  // room first: past the budget the variant keeps its value
  setVariant(v, kind, n, s);
  m.release(incoming);
  m.resize(before, heapBytes(v.text));
}

// Recognises the five bytes Var or Local, type 0, 16-bit index, End, and returns the string itself
// with `end` past them. It returns nullptr, sending the caller the general way, for a local at the
// top level, in checked mode, or for an index not yet in the list.
const std::string* plainStringVariable(Engine& e, uint32_t pos, uint32_t& end) {
  const CodeStream& c = e.code;
  if (c.size() < 5 || pos > c.size() - 5) return nullptr;
  const uint8_t* p = c.data() + pos;
  if ((p[0] != tok::Var && p[0] != tok::Local) || p[1] != 0 || p[4] != tok::End) return nullptr;
  int16_t index;
  std::memcpy(&index, p + 2, 2);
  bool local = p[0] == tok::Local;
  if (local && e.control.callLevel <= 0) return nullptr;
  if (e.options.check) return nullptr;  // the checked road: stringScalar
  std::vector<std::string>& list = local ? currentFrame(e).str : e.stores.globalStr;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  end = pos + 5;
  return &list[index];
}

// Unlike scalarSlot, this never grows the list: an index not yet declared raises an error.
FixString& fixedScalar(Engine& e, bool local, int index) {
  std::vector<FixString>& list = local ? currentFrame(e).fix : e.stores.globalFix;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) listIndexError(index);
  return list[index];
}

// For a local, the pointer is valid only until growLocals next moves that frame's store.
uint8_t* scalarAddress(Engine& e, bool local, int type, int index) {
  return type >= 1 && type <= 7 ? scalarSlot(e, local, type, index) : nullptr;
}

std::string& stringScalar(Engine& e, bool local, int index) {
  if (!local && e.options.check) checkString(e, index);
  std::vector<std::string>& list = local ? currentFrame(e).str : e.stores.globalStr;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) listIndexError(index);
  return list[index];
}

// Types outside 1..7 read as 0, and writeScalarNumber below ignores them.
double readScalarNumber(Engine& e, bool local, int type, int index) {
  if (type < 1 || type > 7) return 0;
  return loadNumber(scalarSlot(e, local, type, index), type);
}

void writeScalarNumber(Engine& e, bool local, int type, int index, double v) {
  if (type < 1 || type > 7) return;
  storeNumber(scalarSlot(e, local, type, index), type, v);
}

void assignScalar(Engine& e, bool local, int type, int index) {
  // The value is evaluated before the variable is looked up: the expression
  // may call procedures that grow the stores.
  double n;
  std::string s;
  int kind = evaluate(e, n, s);
  switch (type) {
    case 0: storeString(e.memory(), stringScalar(e, local, index), std::move(s)); break;
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
      storeNumber(scalarSlot(e, local, type, index), type, n);
      break;
    case 8: assignFixed(fixedScalar(e, local, index), s); break;
    // A local variant assignment does nothing, because variants are global only.
    case 9:
      if (!local) {
        if (index < 0) badVariableIndex(index);
        assignVariant(e, variantAt(e, index), kind, n, s);
      }
      break;
    default: break;
  }
}

void pushScalar(Engine& e, Eval& ev, bool local, int type, int index) {
  switch (type) {
    case 0: ev.pushStr(stringScalar(e, local, index)); break;
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
      ev.pushNum(loadNumber(scalarSlot(e, local, type, index), type));
      break;
    case 8: ev.pushStr(paddedText(fixedScalar(e, local, index))); break;
    case 9:
      if (!local) {
        if (index < 0) badVariableIndex(index);
        pushVariantAt(e, ev, index);
      }
      break;
    default: break;
  }
}

// DIM: scalars here; arrays (form 3) in store_arrays.cpp.
void dimStmt(Engine& e);
// Types from 30 go to dimObject when it is bound, before any index is read. Types 10..29 read the
// index and declare nothing.
void dimScalarOperands(Engine& e, bool keep) {
  uint8_t type = e.code.u8();
  const Dispatch& d = *e.handlers;
  if (type >= 30 && d.dimObject) {
    d.dimObject(e, type);
    return;
  }
  int16_t index = e.code.i16();
  if (type <= 9) dimScalar(e, keep, type, index);
}

void registerArrays(Dispatch& d);
void registerStoreFunctions(Dispatch& d);

void registerStores(Dispatch& d) {
  d.bind(op::Let, letStmt);
  d.bind(op::LetLocal, letLocalStmt);
  d.bind(tok::Var, tokVar);
  d.bind(tok::Local, tokLocal);
  d.bind(sub::Dim, dimStmt);
  registerArrays(d);
  registerStoreFunctions(d);
}

}  // namespace bas
