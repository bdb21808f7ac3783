// Record variables: declarations, field assignment and reading, whole-record
// copies, record arrays, and the record tokens of expressions.
#include "interp/records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"

namespace bas {
namespace {

constexpr uint8_t kScalarShape = 1;
constexpr uint8_t kArrayField = 0, kFixField = 8;

bool isArrayField(int kind) { return kind >= 14 && kind <= 21; }

[[noreturn]] void badField(int64_t field) {
  fail("Field index out of range (" + std::to_string(field) + ")");
}

// Makes room for n bytes in the record's memory. Like a memory stream, the
// buffer moves when it grows; the old one goes back to the arena.
void reserveData(Engine& e, Record& r, int64_t n) {
  if (n <= r.cap) return;
  if (n > INT32_MAX) fail("Out of memory");
  int64_t cap = std::max<int64_t>({n, int64_t{r.cap} * 2, 16});
  if (cap > INT32_MAX) cap = n;
  uint8_t* mem = e.stores.arena.take(static_cast<size_t>(cap));
  if (r.size) std::memcpy(mem, r.data, r.size);
  e.stores.arena.give(r.data, r.cap);
  r.data = mem;
  r.cap = static_cast<uint32_t>(cap);
}

// Writes bytes at the offset, extending the stream as a write past its end
// does, and leaves the position after them.
void writeBytes(Engine& e, Record& r, int64_t offset, const void* bytes, int64_t n) {
  if (offset < 0) fail("Field index out of range");
  reserveData(e, r, offset + n);
  if (offset > r.size) std::memset(r.data + r.size, 0, static_cast<size_t>(offset - r.size));
  if (n) std::memcpy(r.data + offset, bytes, static_cast<size_t>(n));
  r.size = std::max<uint32_t>(r.size, static_cast<uint32_t>(offset + n));
  r.pos = static_cast<uint32_t>(offset + n);
}

// Reads n bytes at the offset; bytes past the end of the stream read as 0.
void readBytes(Record& r, int64_t offset, void* out, int64_t n) {
  std::memset(out, 0, static_cast<size_t>(n));
  if (offset >= 0 && offset < r.size) std::memcpy(out, r.data + offset, static_cast<size_t>(std::min<int64_t>(n, r.size - offset)));
  r.pos = static_cast<uint32_t>(std::max<int64_t>(offset, 0) + n);
}

int64_t fieldOffset(const Record& r, int64_t field) {
  if (field < 0 || field >= static_cast<int64_t>(r.fieldSizes.size())) badField(field);
  return r.fieldOffsets[field];
}

// The element position of an array field's element: the field's array and
// the subscripts at the code position, moved to this record's share when
// the record belongs to a record array.
int64_t fieldElementPosition(Engine& e, int64_t rec, int kind, int64_t field) {
  const Record& r = recordAt(e, rec);
  if (field < 0 || field >= static_cast<int64_t>(r.fieldArrays.size())) badField(field);
  int16_t array = r.fieldArrays[field];
  int64_t share = field < static_cast<int64_t>(r.fieldShares.size()) ? r.fieldShares[field] : 0;
  int64_t element = r.element;
  return elementPosition(e, kind - 13, array) + element * share;
}

// ---- Declarations ----

// The memory of a record's field lists, charged to the engine's budget
// (its bytes live in the arena, which charges them itself).
uint64_t fieldListBytes(const Record& r) {
  return r.fieldSizes.capacity() * sizeof(int32_t) + r.fieldOffsets.capacity() * sizeof(int64_t) +
         r.fieldArrays.capacity() * sizeof(int16_t) + r.fieldShares.capacity() * sizeof(int32_t);
}

// The fields of a declaration as they are read, before they go into the
// record (reading evaluates expressions, which may call procedures that
// declare records and move the pool).
struct Layout {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> sizes;
  std::vector<int16_t> arrays;
  std::vector<int32_t> shares;
};

void addField(Layout& l, const void* content, int32_t size, int16_t array, int32_t share) {
  auto* p = static_cast<const uint8_t*>(content);
  l.bytes.insert(l.bytes.end(), p, p + size);
  l.sizes.push_back(size);
  l.arrays.push_back(array);
  l.shares.push_back(share);
}

// An array field: its elements (count for each of `records` records) go to
// the global array store under the field's array index.
void declareArrayField(Engine& e, Layout& l, int64_t records) {
  Bounds b = readBounds(e);
  uint8_t kind = e.code.u8();
  int16_t array = e.code.i16();
  int type = kind - 13;
  int32_t length = type == kFixField ? truncInt(evalNum(e)) : 0;
  uint32_t content = 0;
  int32_t share = 0;
  if (isArrayField(kind)) {
    ArrayDesc& d = arrayDescriptor(e, type, array);
    int64_t count = elementCount(b.total);
    if (count > kMaxStoreBytes / records) fail("Out of memory");
    int64_t base = appendElements(e, type, count * records, length);
    if (base > INT32_MAX) fail("Out of memory");
    d.base = static_cast<int32_t>(base);
    std::memcpy(d.adjust, b.adjust, sizeof d.adjust);
    std::memcpy(d.mult, b.mult, sizeof d.mult);
    if (type == kFixField) {
      content = static_cast<uint32_t>(base);
      share = static_cast<int32_t>(count);
    } else {
      const uint8_t* first = e.stores.numArray[type].find(base, kElemSize[type]);
      content = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(first));
      share = static_cast<int32_t>(count * kElemSize[type]);
    }
  }
  addField(l, &content, 4, array, share);
}

Layout readFields(Engine& e, int64_t records) {
  static constexpr int32_t kSizes[8] = {0, 1, 2, 4, 2, 4, 4, 8};
  Layout l;
  CodeStream& c = e.code;
  for (;;) {
    if (c.atEnd()) break;
    uint8_t kind = c.u8();
    if (kind == kEndByte) break;
    if (kind >= 1 && kind <= 7) {
      uint64_t zero = 0;
      addField(l, &zero, kSizes[kind], 0, 0);
    } else if (kind == kFixField) {
      int32_t length = truncInt(evalNum(e));
      if (length > kMaxDeclaredText) fail("Out of memory");
      std::string spaces(length > 0 ? length : 0, ' ');
      addField(l, spaces.data(), static_cast<int32_t>(spaces.size()), 0, 0);
    } else if (kind == kArrayField) {
      declareArrayField(e, l, records);
    }
    if (l.bytes.size() > static_cast<size_t>(kMaxDeclaredText)) fail("Out of memory");
  }
  return l;
}

// Puts a layout into a record: new field lists, and the initial contents
// written at the record's current position.
void applyLayout(Engine& e, Record& r, const Layout& l) {
  uint64_t before = fieldListBytes(r);
  r.fieldSizes = l.sizes;
  r.fieldArrays = l.arrays;
  r.fieldOffsets.assign(1, 0);
  int64_t sum = 0;
  for (int32_t s : l.sizes) r.fieldOffsets.push_back(sum += s);
  e.memory().resize(before, fieldListBytes(r));
  r.recordSize = static_cast<int32_t>(sum);
  writeBytes(e, r, r.pos, l.bytes.data(), static_cast<int64_t>(l.bytes.size()));
}

void growPool(Engine& e, int64_t size) {
  if (size > kMaxRecords) fail("Out of memory");
  auto& pool = e.records.pool;
  if (static_cast<int64_t>(pool.size()) >= size) return;
  reserveEntries(e.memory(), pool, static_cast<size_t>(size));
  pool.resize(size);
}

void declareScalar(Engine& e) {
  int16_t number = e.code.i16();
  if (number < 0) listIndexError(number);
  growPool(e, int64_t{number} + 1);
  Layout l = readFields(e, 1);
  growPool(e, int64_t{number} + 1);
  Record& r = e.records.pool[number];
  r.fieldShares.clear();
  applyLayout(e, r, l);
}

ArrayDesc& recordArray(Engine& e, int index) {
  if (index < 0 || index >= kRecordArrays) fail("Array index out of range (" + std::to_string(index) + ")");
  return e.records.arrays[index];
}

// A record array: a template record at the end of the pool (element 0) and
// `total` copies of it behind.
void declareArray(Engine& e) {
  Bounds b = readBounds(e);
  int16_t index = e.code.i16();
  recordArray(e, index);
  int64_t total = elementCount(b.total);
  if (total >= kMaxRecords) fail("Out of memory");
  Layout l = readFields(e, std::max<int64_t>(total, 1));
  auto& pool = e.records.pool;
  growPool(e, kScalarRecords);
  int64_t base = static_cast<int64_t>(pool.size());
  growPool(e, base + 1 + total);
  Record& t = pool[base];
  uint64_t before = fieldListBytes(t);
  t.fieldShares = l.shares;
  e.memory().resize(before, fieldListBytes(t));
  applyLayout(e, t, l);
  for (int64_t k = 1; k <= total; ++k) {
    Record& r = pool[base + k];
    e.memory().resize(fieldListBytes(r), fieldListBytes(pool[base]));
    r = pool[base];
    r.data = nullptr;
    r.cap = 0;
    r.size = 0;
    writeBytes(e, r, 0, pool[base].data, pool[base].size);
    r.pos = pool[base].pos;
    r.element = k;
  }
  ArrayDesc& d = recordArray(e, index);
  d.base = static_cast<int32_t>(base);
  std::memcpy(d.adjust, b.adjust, sizeof d.adjust);
  std::memcpy(d.mult, b.mult, sizeof d.mult);
}

// Record subscripts, combined in reals with the record array's descriptor;
// the element's pool index is the sum plus the base, truncated or rounded.
int64_t elementRecord(Engine& e, int index, bool rounded) {
  recordArray(e, index);
  int n = e.code.u8();
  if (n > 5) fail("Too many subscripts");
  double sub[5];
  for (int k = 0; k < n; ++k) sub[k] = evalNum(e);
  return recordAtSubscripts(e, index, sub, n, rounded);
}

}  // namespace

int64_t recordAtSubscripts(Engine& e, int index, const double* sub, int n, bool rounded) {
  const ArrayDesc& d = recordArray(e, index);
  double sum = 0;
  for (int k = 0; k + 1 < n; ++k) sum += (d.adjust[k] + sub[k]) * d.mult[k + 1];
  if (n > 0) sum += d.adjust[n - 1] + sub[n - 1];
  sum += d.base;
  return rounded ? roundInt64(sum) : truncInt64(sum);
}

double readNumberField(Record& r, int kind, int64_t field) {
  uint8_t bytes[8];
  readBytes(r, fieldOffset(r, field), bytes, kElemSize[kind]);
  return loadNumber(bytes, kind);
}

void writeNumberField(Engine& e, Record& r, int kind, int64_t field, double v) {
  uint8_t bytes[8];
  storeNumber(bytes, kind, v);
  writeBytes(e, r, fieldOffset(r, field), bytes, kElemSize[kind]);
}

namespace {

// ---- Field access ----

void assignField(Engine& e, int64_t rec, int kind, int64_t field) {
  if (isArrayField(kind)) {
    int type = kind - 13;
    int64_t pos = fieldElementPosition(e, rec, kind, field);
    if (type != kFixField) {
      assignElementAt(e, type, pos);
      return;
    }
    std::string text = evalStr(e);
    try {
      Stores& s = e.stores;
      if (pos < 0 || static_cast<uint64_t>(pos) >= s.fixArray.size()) listIndexError(pos);
      FixString& f = s.fixPool[s.fixArray[pos]];
      text.resize(f.length > 0 ? f.length : 0, ' ');
      f.text = std::move(text);
    } catch (const BasError&) {
      // a failing fixed-text element assignment is ignored
    }
    return;
  }
  double n;
  std::string s;
  evaluate(e, n, s);
  Record& r = recordAt(e, rec);
  if (kind >= 1 && kind <= 7) {
    setNumberField(e, r, kind, field, n);
  } else if (kind == kFixField) {
    int64_t offset = fieldOffset(r, field);
    s.resize(static_cast<size_t>(std::max(r.fieldSizes[field], 0)), ' ');
    writeBytes(e, r, offset, s.data(), static_cast<int64_t>(s.size()));
  }
}

void pushField(Engine& e, Eval& ev, int64_t rec, int kind, int64_t field) {
  if (isArrayField(kind)) {
    int type = kind - 13;
    int64_t pos = fieldElementPosition(e, rec, kind, field);
    if (type != kFixField) {
      pushElementAt(e, ev, type, pos);
      return;
    }
    // The stored text as it is, not filled up to the declared length.
    Stores& s = e.stores;
    if (pos < 0 || static_cast<uint64_t>(pos) >= s.fixArray.size())
      ev.pushStr(std::string());
    else
      ev.pushStr(s.fixPool[s.fixArray[pos]].text);
    return;
  }
  Record& r = recordAt(e, rec);
  if (kind >= 1 && kind <= 7) {
    ev.pushNum(numberField(r, kind, field));
  } else if (kind == kFixField) {
    int64_t offset = fieldOffset(r, field);
    std::string text(static_cast<size_t>(std::max(r.fieldSizes[field], 0)), '\0');
    readBytes(r, offset, text.data(), static_cast<int64_t>(text.size()));
    ev.pushStr(std::move(text));
  }
}

// ---- Copies ----

// The record named by a copy's source operands; `fromElement` tells whether
// it is an element of a record array.
int64_t copySource(Engine& e, bool& fromElement) {
  CodeStream& c = e.code;
  uint8_t kind = c.u8();
  fromElement = false;
  if (kind == kByRef) return refSlot(e, slotIndex(e.control.callLevel, c.u8())).value;
  int16_t number = c.i16();
  if (kind == tok::Field) return number;
  fromElement = true;
  return elementRecord(e, number, false);
}

void copyRecord(Engine& e, int64_t to, int64_t from, bool withShares) {
  Record& src = recordAt(e, from);
  Record& dst = recordAt(e, to);
  if (&src == &dst) {
    src.pos = 0;
    return;
  }
  uint32_t n = std::min(dst.size, src.size);
  if (n) std::memmove(dst.data, src.data, n);
  dst.pos = src.pos = n;
  size_t arrays = std::min(dst.fieldArrays.size(), src.fieldArrays.size());
  std::copy_n(src.fieldArrays.begin(), arrays, dst.fieldArrays.begin());
  if (withShares) {
    size_t shares = std::min(dst.fieldShares.size(), src.fieldShares.size());
    std::copy_n(src.fieldShares.begin(), shares, dst.fieldShares.begin());
  }
}

// ---- Statements ----

void recStmt(Engine& e) {
  uint8_t form = e.code.u8();
  if (form == kDeclareForm) {
    e.code.u8();  // keep byte, not used by records
    if (e.code.u8() == kScalarShape)
      declareScalar(e);
    else
      declareArray(e);
  } else if (form == kAssignForm) {
    int16_t number = e.code.i16();
    uint8_t kind = e.code.u8();
    uint16_t field = e.code.u16();
    assignField(e, number, kind, field);
  }
}

void letRecElemStmt(Engine& e) {
  if (e.code.u8() != kAssignForm) return;
  int16_t array = e.code.i16();
  int64_t rec = elementRecord(e, array, false);
  uint8_t kind = e.code.u8();
  uint16_t field = e.code.u16();
  assignField(e, rec, kind, field);
}

void recCopyStmt(Engine& e) {
  e.code.u8();
  int16_t to = e.code.i16();
  bool fromElement;
  int64_t from = copySource(e, fromElement);
  copyRecord(e, to, from, false);
}

void recElemCopyStmt(Engine& e) {
  e.code.u8();
  int16_t array = e.code.i16();
  int64_t to = elementRecord(e, array, false);
  bool fromElement;
  int64_t from = copySource(e, fromElement);
  copyRecord(e, to, from, fromElement);
}

// ---- Tokens ----

void tokField(Engine& e, Eval& ev) {
  int16_t number = e.code.i16();
  if (e.code.u8() != 1) return;
  pushRecordField(e, ev, number);
}

void tokElemField(Engine& e, Eval& ev) {
  int16_t array = e.code.i16();
  int64_t rec = elementRecord(e, array, true);
  pushRecordField(e, ev, rec);
}

void tokRecSize(Engine& e, Eval& ev) {
  uint8_t form = e.code.u8();
  int16_t number = e.code.i16();
  int64_t rec = form == tok::Field ? number : elementRecord(e, number, false);
  ev.pushNum(recordSize(e, rec));
}

void tokRecAddr(Engine& e, Eval& ev) { ev.pushNum(recordAddress(e, e.code.i16())); }

void tokElemAddr(Engine& e, Eval& ev) {
  int16_t array = e.code.i16();
  ev.pushNum(recordAddress(e, elementRecord(e, array, false)));
}

}  // namespace

Record& recordAt(Engine& e, int64_t rec) {
  auto& pool = e.records.pool;
  if (rec < 0 || static_cast<uint64_t>(rec) >= pool.size()) listIndexError(rec);
  return pool[rec];
}

void pushRecordField(Engine& e, Eval& ev, int64_t rec) {
  uint8_t kind = e.code.u8();
  uint16_t field = e.code.u16();
  pushField(e, ev, rec, kind, field);
}

void assignRecordField(Engine& e, int64_t rec) {
  uint8_t kind = e.code.u8();
  uint16_t field = e.code.u16();
  assignField(e, rec, kind, field);
}

double recordSize(Engine& e, int64_t rec) { return recordAt(e, rec).recordSize; }

double recordAddress(Engine& e, int64_t rec) {
  const Record& r = recordAt(e, rec);
  return r.data ? static_cast<double>(reinterpret_cast<uintptr_t>(r.data)) : 0.0;
}

int64_t recordElement(Engine& e, int arrayIndex) { return elementRecord(e, arrayIndex, false); }

void registerRecords(Dispatch& d) {
  d.bind(op::RecStmt, recStmt);
  d.bind(op::LetRecElem, letRecElemStmt);
  d.bind(op::RecCopy, recCopyStmt);
  d.bind(op::RecElemCopy, recElemCopyStmt);
  d.bind(tok::Field, tokField);
  d.bind(tok::ElemField, tokElemField);
  d.bind(tok::RecSize, tokRecSize);
  d.bind(tok::RecAddr, tokRecAddr);
  d.bind(tok::ElemAddr, tokElemAddr);
}

}  // namespace bas
