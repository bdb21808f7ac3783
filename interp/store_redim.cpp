// REDIM, ARRAYINIT and SORTARRAY.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/stores.h"

namespace bas {
namespace {


// A preserving REDIM of a numeric array: the new run starts with the bytes
// that followed the old base in the store (the old array and whatever was
// declared after it), as many as fit.
int64_t redimNumbers(Engine& e, int type, int64_t oldBase, int64_t count) {
  Stores& s = e.stores;
  ByteStore& store = s.numArray[type];
  if (count > kMaxStoreBytes / kElemSize[type]) fail("Out of memory");
  int64_t bytes = count * kElemSize[type];
  int64_t rest = oldBase >= 0 && oldBase < store.size() ? store.size() - oldBase : 0;
  int64_t base = store.append(s.arena, bytes);  // behind everything that is copied
  store.copy(oldBase, base, std::min(rest, bytes));
  return base;
}

int64_t redimStrings(Engine& e, int64_t oldBase, int64_t count) {
  std::vector<std::string>& list = e.stores.strArray;
  int64_t size = static_cast<int64_t>(list.size());
  int64_t keep = oldBase >= 0 && oldBase < size ? std::min(size - oldBase, count) : 0;
  int64_t base = appendElements(e, 0, count, 0);
  for (int64_t i = 0; i < keep; ++i) storeString(e.memory(), list[base + i], list[oldBase + i]);
  return base;
}

// Fixed strings: an old element whose declared length matches the new one
// stays the same record in both runs; others become blank records.
int64_t redimFixed(Engine& e, int64_t oldBase, int64_t count, int32_t length) {
  Stores& s = e.stores;
  int64_t size = static_cast<int64_t>(s.fixArray.size());
  int64_t keep = oldBase >= 0 && oldBase < size ? std::min(size - oldBase, count) : 0;
  int64_t base = appendElements(e, 8, count, length);
  for (int64_t i = 0; i < keep; ++i) {
    uint32_t old = s.fixArray[oldBase + i];
    if (s.fixPool[old].length == length) s.fixArray[base + i] = old;
  }
  return base;
}

// Variants always keep their elements: the new run refers to the old
// records, then fresh variants holding 0.
int64_t redimVariants(Engine& e, const ArrayDesc& old, int64_t count) {
  Stores& s = e.stores;
  if (s.variantList.size() < kScalarVariants)
    appendElements(e, 9, kScalarVariants - static_cast<int64_t>(s.variantList.size()), 0);
  int64_t size = static_cast<int64_t>(s.variantList.size());
  int64_t keep = std::min<int64_t>(std::max(old.mult[0], 0), count);
  if (old.base < 0) keep = 0;
  keep = std::min(keep, std::max<int64_t>(size - old.base, 0));
  int64_t base = appendElements(e, 9, count, 0);
  for (int64_t i = 0; i < keep; ++i) s.variantList[base + i] = s.variantList[old.base + i];
  return base;
}

void redimStmt(Engine& e) {
  e.code.u8();  // marker
  Bounds b = readBounds(e);
  bool preserve = e.code.u8() != kEndByte;
  uint8_t type = e.code.u8();
  int16_t index = e.code.i16();
  if (type > 9) {
    const Dispatch& d = *e.handlers;
    if (type >= 30 && d.dimObjectArray) d.dimObjectArray(e, type, index, b, true);
    return;
  }
  int32_t length = type == 8 ? truncInt(evalNum(e)) : 0;
  if (!preserve && type != 9) {
    dimArray(e, type, index, b, length);
    return;
  }
  ArrayDesc& d = arrayDescriptor(e, type, index);
  ArrayDesc old = d;
  int64_t count = elementCount(b.total);
  int64_t base;
  switch (type) {
    case 0: base = redimStrings(e, old.base, count); break;
    case 8: base = redimFixed(e, old.base, count, length); break;
    case 9: base = redimVariants(e, old, count); break;
    default: base = redimNumbers(e, type, int64_t{old.base}, count); break;
  }
  if (base > INT32_MAX) fail("Out of memory");
  d.base = static_cast<int32_t>(base);
  std::memcpy(d.adjust, b.adjust, sizeof d.adjust);
  std::memcpy(d.mult, b.mult, sizeof d.mult);
}

// ARRAYINIT: the values of the list go to elements 0, 1, ... of the run,
// without a bound check (numeric stores grow, string arrays too).
void arrayInitStmt(Engine& e) {
  uint8_t type = e.code.u8();
  int16_t index = e.code.i16();
  int64_t pos = type <= 9 ? arrayDescriptor(e, type, index).base : 0;
  int step = type >= 1 && type <= 7 ? kElemSize[type] : 1;
  CodeStream& c = e.code;
  for (;;) {
    if (c.atEnd() || c.u8() == kEndByte) break;
    if (type > 9) {
      evalAny(e);
      continue;
    }
    assignElementAt(e, type, pos);
    pos += step;
  }
}

// The sort of SORTARRAY, a quicksort with the first element as pivot. It
// recurses into the smaller part and loops over the larger one, so sorted
// input costs time but never deep recursion.
template <class V, class Less>
void quicksort(std::vector<V>& a, int64_t lo, int64_t hi, bool descending, Less less) {
  auto keepsRight = [&](const V& x, const V& pivot) { return descending ? !less(pivot, x) : !less(x, pivot); };
  auto movesLeft = [&](const V& x, const V& pivot) { return descending ? less(pivot, x) : less(x, pivot); };
  while (lo < hi) {
    V pivot = a[lo];
    int64_t i = lo, j = hi;
    for (;;) {
      while (j > i && keepsRight(a[j], pivot)) --j;
      if (i >= j) {
        a[i] = pivot;
        break;
      }
      a[i] = a[j];
      ++i;
      while (i < j && movesLeft(a[i], pivot)) ++i;
      if (i >= j) {
        a[j] = pivot;
        i = j;
        break;
      }
      a[j] = a[i];
    }
    if (i - lo < hi - i) {
      quicksort(a, lo, i - 1, descending, less);
      lo = i + 1;
    } else {
      quicksort(a, i + 1, hi, descending, less);
      hi = i - 1;
    }
  }
}

// Values that compare equal are indistinguishable, except for the reals
// -0 and 0 and for NaN, which compares with nothing.
bool equalMeansIdentical(const std::vector<double>& values) {
  for (double v : values)
    if (std::isnan(v) || (v == 0 && std::signbit(v))) return false;
  return true;
}
bool equalMeansIdentical(const std::vector<std::string>&) { return true; }

// Where equal values are indistinguishable every correct sort gives the same
// result as the quicksort above, so a sort that stays fast on sorted input
// takes its place; otherwise the quicksort decides where each value goes.
template <class V>
void sortValues(std::vector<V>& values, bool descending) {
  if (equalMeansIdentical(values)) {
    if (descending)
      std::sort(values.begin(), values.end(), [](const V& x, const V& y) { return y < x; });
    else
      std::sort(values.begin(), values.end());
    return;
  }
  quicksort(values, 0, static_cast<int64_t>(values.size()) - 1, descending,
            [](const V& x, const V& y) { return x < y; });
}

void sortNumbers(Engine& e, int type, int64_t lo, int64_t hi, bool descending) {
  int size = kElemSize[type];
  int64_t count = (hi - lo) / size + 1;
  if (count > kMaxStoreBytes / size) fail("Subscript out of range");
  uint8_t* p = e.stores.numArray[type].find(lo, static_cast<int>(std::min<int64_t>(count * size, INT32_MAX)));
  if (!p) fail("Subscript out of range");
  std::vector<double> values(count);
  for (int64_t k = 0; k < count; ++k) values[k] = loadNumber(p + k * size, type);
  sortValues(values, descending);
  for (int64_t k = 0; k < count; ++k) storeNumber(p + k * size, type, values[k]);
}

void sortStrings(Engine& e, int64_t lo, int64_t hi, bool descending) {
  std::vector<std::string>& list = e.stores.strArray;
  if (lo < 0) listIndexError(lo);
  if (hi >= kMaxListEntries) fail("Out of memory");
  if (static_cast<int64_t>(list.size()) <= hi) {
    reserveEntries(e.memory(), list, static_cast<size_t>(hi + 1));
    list.resize(hi + 1);
  }
  std::vector<std::string> values(std::make_move_iterator(list.begin() + lo),
                                  std::make_move_iterator(list.begin() + hi + 1));
  sortValues(values, descending);
  std::move(values.begin(), values.end(), list.begin() + lo);
}

// Fixed strings: only the texts move; each record keeps its length.
void sortFixed(Engine& e, int64_t lo, int64_t hi, bool descending) {
  Stores& s = e.stores;
  if (lo < 0) listIndexError(lo);
  if (hi >= static_cast<int64_t>(s.fixArray.size())) listIndexError(hi);
  std::vector<std::string> values;
  values.reserve(hi - lo + 1);
  for (int64_t k = lo; k <= hi; ++k) values.push_back(s.fixPool[s.fixArray[k]].text);
  sortValues(values, descending);
  for (int64_t k = lo; k <= hi; ++k) s.fixPool[s.fixArray[k]].text = std::move(values[k - lo]);
}

void sortArrayStmt(Engine& e) {
  uint8_t type = e.code.u8();
  int16_t first = e.code.i16();
  int64_t lo = type <= 9 ? elementPosition(e, type, first) : 0;
  uint8_t type2 = e.code.u8();
  int16_t last = e.code.i16();
  int64_t hi = type2 <= 9 ? elementPosition(e, type2, last) : 0;
  bool descending = truncInt(evalNum(e)) != 0;
  if (type > 8 || type2 > 9 || lo >= hi) return;
  switch (type) {
    case 0: sortStrings(e, lo, hi, descending); break;
    case 8: sortFixed(e, lo, hi, descending); break;
    default: sortNumbers(e, type, lo, hi, descending); break;
  }
}

}  // namespace

void registerArrayStatements(Dispatch& d) {
  d.bind(sub::Redim, redimStmt);
  d.bind(sub::ArrayInit, arrayInitStmt);
  d.bind(sub::SortArray, sortArrayStmt);
}

}  // namespace bas
