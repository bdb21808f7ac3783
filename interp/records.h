// Record variables and record arrays: packed byte buffers whose layout is
// the packed layout of a C structure, so a record can be handed to an
// external library as a structure pointer.
//
// A record's bytes work like a memory stream: declarations write the
// initial field contents at the current position, and every field access
// leaves the position after the field. Array fields hold 4 bytes (the
// address of their first element, or its list index for fixed-length text);
// their elements live in the global array stores under the array index the
// field names.
#pragma once
#include <cstdint>
#include <vector>

#include "interp/stores.h"

namespace bas {

class Engine;
struct Eval;

// One record, its bytes kept in the arena so that their address fits 32 bits.
struct Record {
  uint8_t* data = nullptr;
  uint32_t size = 0;  // bytes in the stream
  uint32_t cap = 0;   // bytes of memory at data
  uint32_t pos = 0;   // stream position
  int32_t recordSize = 0;
  int64_t element = 0;                // element number within its record array (0 for scalars)
  std::vector<int32_t> fieldSizes;    // one per field
  std::vector<int64_t> fieldOffsets;  // running sums of fieldSizes, one more entry than fields
  std::vector<int16_t> fieldArrays;   // array index of each array field
  std::vector<int32_t> fieldShares;   // records of record arrays: per-record share of array fields
};

inline constexpr int kRecordArrays = 51;      // record array indices 0..50
inline constexpr int kScalarRecords = 51;     // pool entries before the first record array
inline constexpr int64_t kMaxRecords = int64_t{1} << 22;

struct RecordState {
  std::vector<Record> pool;          // scalar record R is entry R
  ArrayDesc arrays[kRecordArrays];   // record arrays: base is the pool index of element 0
};

// ---- Interface for the other modules (parameters of kind 29) ----

// Reads field type, 16-bit field number and (array fields) subscripts, and
// pushes the field of record `rec` (a pool index) as tokField does.
void pushRecordField(Engine& e, Eval& ev, int64_t rec);
// Reads field type, field number, subscripts if any and the expression, and
// assigns the field of record `rec` (after the bytes 37 and 63 of LETPARAM).
void assignRecordField(Engine& e, int64_t rec);
// Size in bytes of record `rec`.
double recordSize(Engine& e, int64_t rec);
// Address of record `rec`'s bytes (0 for an empty record).
double recordAddress(Engine& e, int64_t rec);
// Reads record subscripts for record array `arrayIndex` and returns the pool
// index of the element (used to pass record array elements by reference).
int64_t recordElement(Engine& e, int arrayIndex);
// Pool entry `rec`; fails with the list index error when it does not exist.
Record& recordAt(Engine& e, int64_t rec);

// ---- Numeric fields, for compiled statements and expressions ----

// The pool index of the element of record array `arrayIndex` (0..50, checked
// before) at the n subscript values, truncated or (in expressions) rounded.
int64_t recordAtSubscripts(Engine& e, int arrayIndex, const double* sub, int n, bool rounded);
// Reads / writes numeric field `field` of kind 1..7 of a record through the
// record's stream: a field past the end of the stream reads as 0 and a write
// there extends the stream; a bad field fails.
double readNumberField(Record& r, int kind, int64_t field);
void writeNumberField(Engine& e, Record& r, int kind, int64_t field, double v);

// The same, loading and storing in place the field that lies inside the
// stream (the common case); both leave the stream position after the field.
inline const uint8_t* fieldInStream(const Record& r, int kind, int64_t field) {
  if (field < 0 || static_cast<uint64_t>(field) >= r.fieldSizes.size()) return nullptr;
  int64_t offset = r.fieldOffsets[field];
  if (offset < 0 || offset + kElemSize[kind] > int64_t{r.size}) return nullptr;
  return r.data + offset;
}
inline double numberField(Record& r, int kind, int64_t field) {
  const uint8_t* p = fieldInStream(r, kind, field);
  if (!p) return readNumberField(r, kind, field);
  r.pos = static_cast<uint32_t>(p - r.data + kElemSize[kind]);
  return loadNumber(p, kind);
}
inline void setNumberField(Engine& e, Record& r, int kind, int64_t field, double v) {
  const uint8_t* p = fieldInStream(r, kind, field);
  if (!p) return writeNumberField(e, r, kind, field, v);
  storeNumber(const_cast<uint8_t*>(p), kind, v);  // may fail before anything is written
  r.pos = static_cast<uint32_t>(p - r.data + kElemSize[kind]);
}

}  // namespace bas
