// Arrays: bounds lists, descriptors, DIM of arrays, element positions,
// LETELEM and tokElem.
#include <cmath>
#include <cstring>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/stores.h"

namespace bas {

void dimScalarOperands(Engine& e, bool keep);  // stores.cpp
void registerArrayStatements(Dispatch& d);      // store_redim.cpp

namespace {


// Grows the string element list to at least `size` entries and never shrinks it. The limit check
// runs first, so an oversized request fails before any memory is reserved.
void growStrings(Engine& e, int64_t size) {
  if (size > kMaxListEntries) fail("Out of memory");
  std::vector<std::string>& list = e.stores.strArray;
  if (static_cast<int64_t>(list.size()) >= size) return;
  reserveEntries(e.memory(), list, static_cast<size_t>(size));
  list.resize(size);
}

// `fixArray` maps an element position to an entry of `fixPool`. A position outside `fixArray`
// raises the list index error.
FixString& fixElement(Engine& e, int64_t pos) {
  Stores& s = e.stores;
  if (pos < 0 || static_cast<uint64_t>(pos) >= s.fixArray.size()) listIndexError(pos);
  return s.fixPool[s.fixArray[pos]];
}

// Reads the subscript count byte, then evaluates and discards each subscript, so the code stream
// stays in step when no element is addressed.
void skipSubscripts(Engine& e) {
  for (int n = e.code.u8(); n > 0; --n) evalAny(e);
}

// ---- Statements ----

void dimArrayOperands(Engine& e) {
  // Bounds come before the type and index. Types above 9 are object arrays, dimensioned only when
  // the type is 30 or more and a handler is bound. Any other type above 9 reads nothing further.
  Bounds b = readBounds(e);
  uint8_t type = e.code.u8();
  int16_t index = e.code.i16();
  if (type > 9) {
    const Dispatch& d = *e.handlers;
    if (type >= 30 && d.dimObjectArray) d.dimObjectArray(e, type, index, b, false);
    return;
  }
  int32_t length = type == 8 ? truncInt(evalNum(e)) : 0;
  dimArray(e, type, index, b, length);
}

void letElemStmt(Engine& e) {
  uint8_t type = e.code.u8();
  int16_t index = e.code.i16();
  assignElement(e, type, index);
}

void tokElem(Engine& e, Eval& ev) {
  uint8_t type = e.code.u8();
  int16_t index = e.code.i16();
  if (type <= 9) pushElement(e, ev, type, index);
}

}  // namespace

void dimStmt(Engine& e) {
  bool keep = e.code.u8() != 0;
  uint8_t form = e.code.u8();
  if (form == 1)
    dimScalarOperands(e, keep);
  else if (form == 3)
    dimArrayOperands(e);
}

// Non-positive totals and NaN give 0 elements. Others truncate, e.g. 2.9 gives 2. Totals near the
// 64-bit limit fail rather than overflow the conversion.
int64_t elementCount(double total) {
  if (!(total > 0)) return 0;
  if (total >= 9.2e18) fail("Out of memory");
  return static_cast<int64_t>(total);
}

ArrayDesc& arrayDescriptor(Engine& e, int type, int arrayIndex) {
  // Variant arrays (type 9) have their own descriptor table with `kVariantArrays` entries.
  int limit = type == 9 ? kVariantArrays : kArraysPerType;
  if (type < 0 || type > 9 || arrayIndex < 0 || arrayIndex >= limit)
    fail("Array index out of range (" + std::to_string(arrayIndex) + ")");
  return type == 9 ? e.stores.variantDesc[arrayIndex] : e.stores.desc[type][arrayIndex];
}

// Each dimension is either `a TO upper` or a single upper bound with lower bound 0. For (2 TO 5),
// adjust is -2 and extent 4. For (3), adjust is 0 and extent 4. A sixth dimension fails.
Bounds readBounds(Engine& e) {
  Bounds b;
  int64_t extent[5] = {1, 1, 1, 1, 1};
  for (int k = 0;; ++k) {
    if (k == 5) fail("Too many dimensions");
    double a = evalNum(e);
    if (e.code.u8() == kBoundTo) {
      double upper = evalNum(e);
      b.adjust[k] = static_cast<int32_t>(-static_cast<int64_t>(truncInt(a)));
      extent[k] = truncInt(upper - a + 1);
      b.total *= upper - a + 1;
    } else {
      b.adjust[k] = 0;
      extent[k] = static_cast<int64_t>(truncInt(a)) + 1;
      b.total *= a + 1;
    }
    b.dims = k + 1;
    // The list ends at `kEndByte` or at the end of the code.
    if (e.code.u8() == kEndByte || e.code.atEnd()) break;
  }
  // Multipliers: the product of the extents from each dimension to the
  // last, kept as the 32-bit values a descriptor holds.
  uint32_t product = 1;
  // Unused dimensions keep extent 1. For extents 3 and 4, `mult[1]` is 4 and `mult[0]` is 12,
  // while `mult[2..4]` stay 1.
  for (int d = 4; d >= 0; --d) {
    product *= static_cast<uint32_t>(extent[d]);
    b.mult[d] = static_cast<int32_t>(d < b.dims ? product : 1);
  }
  return b;
}

// Returns where `count` new elements start in the type's store. For numeric types this is a byte
// position; for the other types it is a list index. Unknown types append nothing and return 0.
int64_t appendElements(Engine& e, int type, int64_t count, int32_t fixLength) {
  Stores& s = e.stores;
  switch (type) {
    case 0: {
      int64_t at = static_cast<int64_t>(s.strArray.size());
      growStrings(e, at + count);
      return at;
    }
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
      if (count > kMaxStoreBytes / kElemSize[type]) fail("Out of memory");
      return s.numArray[type].append(s.arena, count * kElemSize[type]);
    }
    case 8: {
      int64_t at = static_cast<int64_t>(s.fixArray.size());
      // The character limit counts at least 1 per element, even for zero-length text.
      int64_t chars = count * (fixLength > 0 ? fixLength : 1);
      if (at + count > kMaxListEntries || chars > kMaxDeclaredText) fail("Out of memory");
      FixString blank{std::string(fixLength > 0 ? fixLength : 0, ' '), fixLength};
      MemoryBudget& m = e.memory();
      reserveEntries(m, s.fixPool, s.fixPool.size() + count);
      reserveEntries(m, s.fixArray, s.fixArray.size() + count);
      m.charge(heapBytes(blank.text) * count);
      // Each element gets its own space-filled pool entry; `fixArray` holds that entry's index.
      for (int64_t i = 0; i < count; ++i) {
        s.fixPool.push_back(blank);
        s.fixArray.push_back(static_cast<uint32_t>(s.fixPool.size() - 1));
      }
      return at;
    }
    case 9: {
      int64_t at = static_cast<int64_t>(s.variantList.size());
      if (at + count > kMaxListEntries) fail("Out of memory");
      reserveEntries(e.memory(), s.variantPool, s.variantPool.size() + count);
      reserveEntries(e.memory(), s.variantList, s.variantList.size() + count);
      for (int64_t i = 0; i < count; ++i) {
        s.variantPool.emplace_back();
        s.variantList.push_back(static_cast<uint32_t>(s.variantPool.size() - 1));
      }
      return at;
    }
    default: return 0;
  }
}

// The descriptor is checked before anything is appended, so a bad index adds no elements.
void dimArray(Engine& e, int type, int arrayIndex, const Bounds& b, int32_t fixLength) {
  ArrayDesc& d = arrayDescriptor(e, type, arrayIndex);
  int64_t count = elementCount(b.total);
  if (type == 9) {
    // Variant arrays live behind the 101 scalar variants, with one spare
    // element at the end of each run.
    Stores& s = e.stores;
    // Variant arrays start only after the scalar variants exist, so the first array never overlaps
    // them.
    if (s.variantList.size() < kScalarVariants)
      appendElements(e, 9, kScalarVariants - static_cast<int64_t>(s.variantList.size()), 0);
    if (count > 0) ++count;
  }
  int64_t base = appendElements(e, type, count, fixLength);
  // The base must fit the descriptor's 32-bit field.
  if (base > INT32_MAX) fail("Out of memory");
  d.base = static_cast<int32_t>(base);
  std::memcpy(d.adjust, b.adjust, sizeof d.adjust);
  std::memcpy(d.mult, b.mult, sizeof d.mult);
  if (e.options.check) checkNoteArray(e, type, arrayIndex, b.dims);
}

// Subscripts are truncated and combined row-major. With extents 4 and 4 (`mult[1]` = 4), element
// (2,1) has offset 2*4+1 = 9. For 8-byte elements the result is base + 72.
int64_t elementPosition(Engine& e, int type, int arrayIndex) {
  arrayDescriptor(e, type, arrayIndex);  // refuse indices outside the tables before reading on
  int n = e.code.u8();
  if (n > 5) fail("Too many subscripts");
  int32_t sub[5];
  for (int k = 0; k < n; ++k) sub[k] = truncInt(evalNum(e));
  // Fetched again after the subscripts are evaluated, so the base and multipliers used are those
  // in place once evaluation is done.
  const ArrayDesc& d = arrayDescriptor(e, type, arrayIndex);
  if (e.options.check) checkSubscripts(e, type, arrayIndex, n, sub, d);
  int64_t offset = 0;
  for (int k = 0; k + 1 < n; ++k) offset += (int64_t{sub[k]} + d.adjust[k]) * d.mult[k + 1];
  // The last given subscript takes no multiplier.
  if (n > 0) offset += int64_t{sub[n - 1]} + d.adjust[n - 1];
  if (type >= 1 && type <= 7) return d.base + offset * kElemSize[type];
  return d.base + offset;
}

// Any non-negative position is valid: the list grows to cover it. Negative positions fail.
std::string& stringElement(Engine& e, int64_t pos) {
  if (pos < 0) listIndexError(pos);
  growStrings(e, pos + 1);
  return e.stores.strArray[pos];
}

void pushElementAt(Engine& e, Eval& ev, int type, int64_t pos) {
  switch (type) {
    case 0: ev.pushStr(stringElement(e, pos)); break;
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
      const uint8_t* p = e.stores.numArray[type].find(pos, kElemSize[type]);
      if (!p && pos < 0) fail("Subscript out of range");
      ev.pushNum(p ? loadNumber(p, type) : 0.0);  // beyond the end of the store reads 0
      break;
    }
    // Fixed-length elements are read padded to their declared length.
    case 8: ev.pushStr(paddedText(fixElement(e, pos))); break;
    case 9: pushVariantAt(e, ev, pos); break;
    default: break;
  }
}

// The value is evaluated once. Its kind matters only to variant elements, which keep it alongside
// the number and text.
void assignElementAt(Engine& e, int type, int64_t pos) {
  double n;
  std::string s;
  int kind = evaluate(e, n, s);
  switch (type) {
    case 0: storeString(e.memory(), stringElement(e, pos), std::move(s)); break;
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
      Stores& st = e.stores;
      storeNumber(st.numArray[type].findOrGrow(st.arena, pos, kElemSize[type]), type, n);
      break;
    }
    case 8: assignFixed(fixElement(e, pos), s); break;
    case 9: assignVariant(e, variantAt(e, pos), kind, n, s); break;
    default: break;
  }
}

void pushElement(Engine& e, Eval& ev, int type, int arrayIndex) {
  int64_t pos = elementPosition(e, type, arrayIndex);
  pushElementAt(e, ev, type, pos);
}

// Types above 9 name no array here, but their operands are still consumed.
void assignElement(Engine& e, int type, int arrayIndex) {
  if (type > 9) {
    // No such array: its subscripts and value are still read past.
    skipSubscripts(e);
    evalAny(e);
    return;
  }
  int64_t pos = elementPosition(e, type, arrayIndex);
  assignElementAt(e, type, pos);
}

void registerArrays(Dispatch& d) {
  d.bind(op::LetElem, letElemStmt);
  d.bind(tok::Elem, tokElem);
  registerArrayStatements(d);
}

}  // namespace bas
