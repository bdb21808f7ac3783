// Pools, slot tables, creation by DIM and REDIM, element resolution, object
// arguments and object lookup.
#include <string>

#include "classes/notify.h"
#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/control.h"
#include "objects/objects.h"

namespace bas {

namespace {

// Instance records of all classes together never exceed this many; beyond
// it a program ends with "Out of memory" instead of exhausting the machine.
constexpr int64_t kMaxRecords = int64_t{1} << 24;

// Builds the class's name for error messages as "class N", adding the class name in parentheses
// when classInfo has one, e.g. "class 12 (Form)".
std::string className(int cls) {
  const ClassInfo& ci = classInfo(cls);
  std::string s = "class " + std::to_string(cls);
  if (ci.name) s += std::string(" (") + ci.name + ")";
  return s;
}

// Never returns: `why` is appended right after the number, so callers pass either an empty string
// or a text with its own leading space, such as " (an empty slot)".
[[noreturn]] void noObject(int cls, int64_t number, const char* why) {
  fail("Object not found: " + className(cls) + " number " + std::to_string(number) + why);
}

// A class code at or beyond kClassLimit falls back to class 0's objects instead of indexing past
// the array.
ClassObjects& objectsOf(Engine& e, int cls) { return e.objects.classes[cls < kClassLimit ? cls : 0]; }

// Makes one instance with the class's creation settings; `position` is the
// pool position it is made for (its Tag where the class sets Tag).
uint32_t newInstance(Engine& e, int cls, int64_t position) {
  ObjectState& o = e.objects;
  // The cap counts records of all classes together, and is checked before the push, so a table
  // already holding 2^24 records refuses the next one.
  if (static_cast<int64_t>(o.records.size()) >= kMaxRecords) fail("Out of memory");
  Instance inst;
  inst.cls = static_cast<uint8_t>(cls);
  // Under TagRule::Own the Tag is the pool position, so the instance made for position 7 starts
  // with Tag 7; other classes keep Tag 0.
  if (classInfo(cls).tag == TagRule::Own) inst.tag = static_cast<int32_t>(position);
  e.memory().charge(sizeof(Instance));
  o.records.push_back(std::move(inst));
  // A record number is its index in `records`; nothing here removes records, so the index stays
  // valid for the caller's pool or slot table.
  return static_cast<uint32_t>(o.records.size() - 1);
}

void appendNew(Engine& e, int cls, int64_t count) {
  auto& pool = objectsOf(e, cls).pool;
  // A count of zero or less adds nothing. Positions run on from the current pool size: pool size 3
  // with count 2 makes positions 3 and 4.
  if (count <= 0) return;
  if (static_cast<int64_t>(e.objects.records.size()) + count > kMaxRecords) fail("Out of memory");
  e.memory().charge(static_cast<uint64_t>(count) * sizeof(uint32_t));
  pool.reserve(pool.size() + static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) pool.push_back(newInstance(e, cls, static_cast<int64_t>(pool.size())));
}

// The element count of a bounds total, truncated toward zero.
int64_t truncatedCount(double total) {
  // Truncates toward zero; a negative total comes back negative, and dimArray then adds no
  // elements.
  int64_t t = truncInt64(total);
  if (t > kMaxRecords) fail("Out of memory");
  return t;
}

ArrayDesc& arraySlot(Engine& e, int cls, int arrayIndex) {
  if (arrayIndex < 0 || arrayIndex >= kObjectArrays)
    fail("Object array " + std::to_string(arrayIndex) + " of " + className(cls) + " does not exist");
  ClassObjects& co = objectsOf(e, cls);
  // All 51 descriptors are allocated together on the first array use of the class.
  if (!co.arrays) co.arrays = std::make_unique<ArrayDesc[]>(kObjectArrays);
  return co.arrays[arrayIndex];
}

void copyBounds(ArrayDesc& d, const Bounds& b) {
  for (int k = 0; k < 5; ++k) {
    d.adjust[k] = b.adjust[k];
    d.mult[k] = b.mult[k];
  }
}

void dimArray(Engine& e, int cls, int arrayIndex, const Bounds& b) {
  const ClassInfo& ci = classInfo(cls);
  ArrayDesc& d = arraySlot(e, cls, arrayIndex);
  ClassObjects& co = objectsOf(e, cls);
  // A second DIM of the same array starts from an empty descriptor and a new base; the old
  // positions stay in the pool.
  d = ArrayDesc{};
  co.madeArrays |= uint64_t{1} << arrayIndex;
  // Object numbers below the pre-fill stay with the scalar object variables.
  auto size = [&] { return static_cast<int64_t>(co.pool.size()); };
  // Example: prefill 10 with 4 pooled gives 6 more instances, base 10, and a total of 4 then
  // appends 5 instances at positions 10 to 14.
  if (ci.storage == Storage::Pool && size() < ci.prefill) appendNew(e, cls, ci.prefill - size());
  d.base = static_cast<int32_t>(size());
  copyBounds(d, b);
  if (ci.storage != Storage::Pool) return;  // class 76 only records the base
  int64_t t = truncatedCount(b.total);
  if (t >= 0) appendNew(e, cls, t + 1);  // one spare instance past the last element
}

void redimArray(Engine& e, int cls, int arrayIndex, const Bounds& b) {
  ClassObjects& co = objectsOf(e, cls);
  ArrayDesc& d = arraySlot(e, cls, arrayIndex);
  // REDIM needs the array's bit in madeArrays, set by dimArray.
  if (!(co.madeArrays >> arrayIndex & 1))
    fail("REDIM of object array " + std::to_string(arrayIndex) + " of " + className(cls) + " before its DIM");
  int64_t t = truncatedCount(b.total);
  int64_t c = d.mult[0];
  int64_t newBase = static_cast<int64_t>(co.pool.size());
  // Example: base 10, mult[0] 5, pool 15, REDIM total 8: kept is 5, positions 10 to 14 are copied
  // to 15 to 19, 3 new instances follow at 20 to 22, and the base becomes 15.
  int64_t kept = std::max<int64_t>(0, std::min(c, t));
  // Fails when the old base is negative or the kept range runs past the end of the pool.
  if (d.base < 0 || d.base + kept > newBase) fail("REDIM of object array " + std::to_string(arrayIndex) + " of " + className(cls) + ": its objects are gone");
  if (newBase + std::max(t, kept) > kMaxRecords) fail("Out of memory");
  // The kept objects are the same instances, now also at the new positions.
  e.memory().charge(static_cast<uint64_t>(kept) * sizeof(uint32_t));
  for (int64_t i = 0; i < kept; ++i) co.pool.push_back(co.pool[d.base + i]);
  if (t > c) appendNew(e, cls, t - std::max<int64_t>(c, 0));
  d.base = static_cast<int32_t>(newBase);
  copyBounds(d, b);
}

}  // namespace

void dimObject(Engine& e, int cls) {
  // Pool classes grow so that position v exists: pool 3 with v 5 appends positions 3, 4 and 5; a
  // negative v makes nothing.
  int16_t v = e.code.i16();
  const ClassInfo& ci = classInfo(cls);
  ClassObjects& co = objectsOf(e, cls);
  switch (ci.storage) {
    case Storage::Pool: {
      int64_t c = static_cast<int64_t>(co.pool.size());
      if (v >= c) appendNew(e, cls, v - c + 1);
      break;
    }
    case Storage::Slot: {
      // Main menus and file streams are made by their own members.
      if (cls == cls::MainMenu || cls == cls::FileStream) break;
      if (v < 0 || v >= ci.capacity) noObject(cls, v, " (beyond its slot table)");
      // The slot table is sized to the full capacity at its first use and holds record + 1, so 0
      // marks an empty slot.
      if (co.slotTable.empty()) co.slotTable.resize(ci.capacity);
      co.slotTable[v] = newInstance(e, cls, v) + 1;  // a second DIM replaces the slot's object
      if (cls == cls::Notify) initNotifyRecord(e, v);
      break;
    }
    // Other storages make nothing here; a Single object is made by recordAt on first reference.
    default: break;
  }
}

void dimObjectArray(Engine& e, int cls, int arrayIndex, const Bounds& b, bool redim) {
  const ClassInfo& ci = classInfo(cls);
  // A class without the array flag ignores DIM and REDIM; REDIM is also ignored when the class
  // lacks the redim flag.
  if (!ci.array) return;
  if (!redim)
    dimArray(e, cls, arrayIndex, b);
  else if (ci.redim)
    redimArray(e, cls, arrayIndex, b);
}

int64_t resolveElement(Engine& e, int cls, int arrayIndex) {
  const ClassInfo& ci = classInfo(cls);
  if (!ci.elements) {
    if (ci.name) fail("Elements of " + className(cls) + " arrays cannot be named");
    // For an unnamed class the subscripts are still evaluated and discarded so that the next code
    // byte is read in the right place.
    for (int n = e.code.u8(); n > 0; --n) evalAny(e);  // no class: keep the code stream in step
    return -1;
  }
  ArrayDesc& d = arraySlot(e, cls, arrayIndex);
  if (!(objectsOf(e, cls).madeArrays >> arrayIndex & 1))
    fail("Object array " + std::to_string(arrayIndex) + " of " + className(cls) + " was never declared");
  int n = e.code.u8();
  if (n > 5) fail("Too many subscripts");
  double acc = 0;
  // Each subscript except the last is scaled by the next mult; the last is added unscaled.
  // Example: base 10, adjust 0, mult[1] 3, subscripts 2 and 1 give 10 + 6 + 1 = 17; no subscripts
  // give the base.
  for (int i = 0; i + 1 < n; ++i) {
    double s = evalNum(e);
    acc += (d.adjust[i] + s) * d.mult[i + 1];
  }
  double sum = d.base + acc;
  if (n > 0) {
    double s = evalNum(e);
    sum = d.base + acc + (d.adjust[n - 1] + s);
  }
  return truncInt64(sum);
}

ObjectRef readObjectArgument(Engine& e, bool classFirst, int ownClass) {
  CodeStream& c = e.code;
  uint8_t kind, cls;
  if (ownClass >= 0) {
    kind = c.u8();
    cls = static_cast<uint8_t>(ownClass);
  } else if (classFirst) {
    cls = c.u8();
    kind = c.u8();
  } else {
    kind = c.u8();
    cls = c.u8();
  }
  ObjectRef r{cls, -1};
  // A parameter reference takes the object number stored in that slot at the current call level.
  if (kind == tok::Param) {
    uint8_t slot = c.u8();
    r.number = refSlot(e, slotIndex(e.control.callLevel, slot)).value;
  } else if (kind == tok::ElemMember) {
    int16_t array = c.i16();
    r.number = resolveElement(e, cls, array);
  } else {
    r.number = c.i16();
  }
  return r;
}

uint32_t recordAt(Engine& e, int cls, int64_t number) {
  const ClassInfo& ci = classInfo(cls);
  ClassObjects& co = objectsOf(e, cls);
  switch (ci.storage) {
    case Storage::Pool:
    case Storage::Members:
      // Pool and Members classes share the pool check; a negative number fails like one past the
      // end.
      if (number < 0 || number >= static_cast<int64_t>(co.pool.size())) noObject(cls, number, "");
      return co.pool[number];
    case Storage::Slot:
      if (number < 0 || number >= static_cast<int64_t>(co.slotTable.size()) || co.slotTable[number] == 0)
        noObject(cls, number, number >= 0 && number < ci.capacity ? " (an empty slot)" : "");
      return co.slotTable[number] - 1;
    case Storage::Single:
      // One engine-wide object: the number in a reference is ignored.
      if (co.slotTable.empty()) co.slotTable.push_back(newInstance(e, cls, 0) + 1);
      return co.slotTable[0] - 1;
    default: noObject(cls, number, "");
  }
}

// The returned reference points into the `records` vector, so any later record creation through
// push_back may reallocate and invalidate it.
Instance& objectAt(Engine& e, int cls, int64_t number) { return e.objects.records[recordAt(e, cls, number)]; }

void objectNotFound(int cls, int64_t number) { noObject(cls, number, ""); }

Instance& lookupObject(Engine& e, const ObjectRef& ref) {
  // Only classes whose lookup flag is set may be passed as object arguments.
  if (!classInfo(ref.cls).lookup) fail("An object of " + className(ref.cls) + " cannot be passed here");
  return objectAt(e, ref.cls, ref.number);
}

int64_t poolSize(const Engine& e, int cls) {
  const ClassObjects& co = e.objects.classes[cls < kClassLimit ? cls : 0];
  // A slot table reports 0 until its first slot is filled, then its full capacity.
  return classInfo(cls).storage == Storage::Slot ? static_cast<int64_t>(co.slotTable.size())
                                                 : static_cast<int64_t>(co.pool.size());
}

InstanceData& dataOf(Instance& i) {
  if (!i.data) i.data = std::make_unique<InstanceData>();
  return *i.data;
}

uint32_t newSlotObject(Engine& e, int cls, int64_t number) {
  const ClassInfo& ci = classInfo(cls);
  // Fails for classes not stored in slots as well as for numbers outside the capacity.
  if (ci.storage != Storage::Slot || number < 0 || number >= ci.capacity) noObject(cls, number, " (beyond its slot table)");
  ClassObjects& co = objectsOf(e, cls);
  if (co.slotTable.empty()) co.slotTable.resize(ci.capacity);
  uint32_t record = newInstance(e, cls, number);
  // Any previous occupant is replaced; its record remains in `records`.
  co.slotTable[number] = record + 1;
  return record;
}

void emptySlot(Engine& e, int cls, int64_t number) {
  ClassObjects& co = objectsOf(e, cls);
  // Numbers outside the table are ignored; only the slot is cleared, not the record.
  if (number >= 0 && number < static_cast<int64_t>(co.slotTable.size())) co.slotTable[number] = 0;
}

// ---- Handles ----

uint32_t newHandle(Engine& e, HandleEntry::Kind kind, uint32_t record) {
  ObjectState& o = e.objects;
  uint32_t h = o.nextHandle;
  // nextHandle only grows, so a dropped number is never handed out again.
  o.nextHandle += 4;
  o.handles[h] = {kind, record};
  return h;
}

uint32_t windowHandle(Engine& e, uint32_t record) {
  Instance& i = e.objects.records[record];
  // The handle is made once; later calls return the same number.
  if (!i.handle) i.handle = newHandle(e, HandleEntry::Window, record);
  return i.handle;
}

const HandleEntry* findHandle(const Engine& e, uint32_t handle) {
  auto it = e.objects.handles.find(handle);
  return it == e.objects.handles.end() ? nullptr : &it->second;
}

uint32_t newFileHandle(Engine& e, int fd, uint32_t record) {
  uint32_t h = newHandle(e, HandleEntry::File, record);
  e.objects.handles[h].fd = fd;
  return h;
}

int fileDescriptor(const Engine& e, uint32_t handle) {
  const HandleEntry* h = findHandle(e, handle);
  // Returns -1 for unknown handles and for handles of any other kind.
  return h && h->kind == HandleEntry::File ? h->fd : -1;
}

// Erasing a handle that is unknown or already dropped does nothing.
void dropHandle(Engine& e, uint32_t handle) { e.objects.handles.erase(handle); }

}  // namespace bas
