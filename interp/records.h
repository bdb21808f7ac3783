// Record variables and record arrays: packed byte buffers whose layout is
// the packed layout of a C structure, so a record can be handed to an
// external library as a structure pointer.
#pragma once
#include <cstdint>
#include <vector>

#include "interp/stores.h"

namespace bas {

class Engine;
struct Eval;

// One record: its bytes work like a memory stream (a size and a current
// position that field accesses move), kept in the arena so its address fits
// 32 bits.
struct Record {
  uint8_t* data = nullptr;
  uint32_t size = 0;  // bytes in the stream
  uint32_t cap = 0;   // bytes of memory at data
  uint32_t pos = 0;   // stream position
  int32_t recordSize = 0;
  std::vector<int32_t> fieldSizes;    // one per field
  std::vector<int16_t> fieldArrays;   // array index of each array field
  std::vector<int32_t> fieldShares;   // records of record arrays: per-record share of array fields
};

struct RecordState {
  std::vector<Record> pool;      // scalar record R is entry R
  ArrayDesc arrays[51];          // record arrays: base is the pool index of element 0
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

}  // namespace bas
