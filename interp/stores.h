// Variable stores: global scalars, local frames per call level, arrays and
// their descriptors, and the element-address computation shared by
// statements and expressions.
//
// Type codes: 0 string, 1 unsigned 8-bit, 2 signed 16-bit, 3 signed 32-bit,
// 4 unsigned 16-bit, 5 signed 32-bit (a second store), 6 single, 7 double,
// 8 fixed-length string, 9 variant.
//
// Numeric memory that programs can hand to external libraries (numeric
// scalar and array stores, record buffers) lives in an arena reserved below
// 2 GiB, so its addresses fit 32 bits and never move while a store grows.
//
// Safety: variable indices are signed 16-bit numbers from the image; a
// negative one names no variable and ends the program with an error. Numeric
// scalar stores hold all 32768 non-negative indices. Array element positions
// are checked against their store: numeric stores grow on a write beyond
// their end (and read 0 there), list stores raise the list index error or
// grow as the statement's rules say.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "expr/numconv.h"

namespace bas {

class Engine;
struct Eval;
class MemoryBudget;

// Memory at stable addresses below 2 GiB, for everything whose address a
// program can hold as a number (numeric stores, record buffers, string
// buffers of external calls). Regions are reserved on demand at fixed places
// below kArenaLimit and handed out by bumping a pointer; blocks given back
// go to an address-ordered free list (neighbours merged) and are taken again
// first-fit. Memory handed out is always zero: fresh pages are committed by
// the kernel when first touched, and freed blocks are cleared (large ones by
// returning their pages). When no region can be reserved any more the take
// fails with "Out of memory": nothing is ever placed above the limit.
class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // From now on the bytes handed out are charged to `budget` (the engine's)
  // and given back to it with their blocks.
  void chargeTo(MemoryBudget* budget) { budget_ = budget; }
  // A zeroed block of n bytes, 16-byte aligned; fails with "Out of memory".
  uint8_t* take(size_t n);
  // Gives back a block of n bytes taken before (n as asked for then).
  void give(uint8_t* block, size_t n);
  // Grows the most recently taken block in place to newSize bytes; false
  // when it is not the last block or there is no room behind it.
  bool growLast(uint8_t* block, size_t newSize);
  // True when p lies in one of the arena's regions.
  bool holds(const void* p) const;
  // True when all of [p, p + n) lies in one of the arena's regions.
  bool holds(const void* p, size_t n) const;
  // Bytes handed out and not given back (the free list and the untouched
  // end of the newest region do not count).
  size_t inUse() const { return inUse_; }
  // Bytes of address space reserved.
  size_t reserved() const { return reserved_; }

 private:
  bool newRegion(size_t atLeast);
  uint8_t* takeFree(size_t n);
  void release(uint8_t* block, size_t n);
  struct Region {
    uint8_t* base;
    size_t size;
  };
  std::vector<Region> regions_;
  uint8_t* next_ = nullptr;  // the bump area of the newest region: [next_, end_)
  uint8_t* end_ = nullptr;
  std::map<uint8_t*, size_t> free_;  // address -> size, never touching each other
  uint8_t* last_ = nullptr;          // the block growLast may extend
  size_t lastSize_ = 0;
  size_t inUse_ = 0, reserved_ = 0;
  MemoryBudget* budget_ = nullptr;
};

// Every address the arena hands out lies below this: below 2^31, so that it
// fits a 32-bit number, and below the end of the address sanitizer's low
// application memory on x86-64 (0x7fff8000), so sanitizer builds behave the
// same.
inline constexpr uintptr_t kArenaLimit = 0x7FFF0000;
inline constexpr uintptr_t kArenaStart = 0x10000000;  // leaves the lowest 256 MiB to the program's loader and heap

// A numeric array store: a byte stream addressed by logical offset. It is
// made of chunks, each physically contiguous; an array's run always lies in
// one chunk, so the run can be passed to a library as one block. Chunks
// never move.
class ByteStore {
 public:
  int64_t size() const { return size_; }
  // Appends n zero bytes in one chunk; returns their logical offset.
  int64_t append(Arena& arena, int64_t n);
  // The bytes at [pos, pos + n), or nullptr when they are not in the store.
  uint8_t* find(int64_t pos, int n) {
    if (hint_ < chunks_.size()) {
      const Chunk& c = chunks_[hint_];
      if (pos >= c.start && pos + n <= c.end) return c.mem + (pos - c.start);
    }
    return findSlow(pos, n);
  }
  // As find, extending the store with zeros up to pos + n first; fails for
  // positions below 0 or beyond what a descriptor can address.
  uint8_t* findOrGrow(Arena& arena, int64_t pos, int n);
  // Copies [pos, pos + n) out of / into the store (the range must exist).
  void read(int64_t pos, uint8_t* out, int64_t n);
  void write(int64_t pos, const uint8_t* in, int64_t n);
  // Copies n bytes from `from` to `to`, ranges that do not overlap (as
  // far as they are in the store).
  void copy(int64_t from, int64_t to, int64_t n);

 private:
  struct Chunk {
    int64_t start, end, cap;  // logical [start, end) in use, cap bytes of memory
    uint8_t* mem;
  };
  uint8_t* findSlow(int64_t pos, int n);
  template <class Copy>
  void eachPiece(int64_t pos, int64_t n, Copy copy);
  std::vector<Chunk> chunks_;
  size_t hint_ = 0;  // the chunk of the last access
  int64_t size_ = 0;
};

struct FixString {
  std::string text;    // never longer than length after an assignment
  int32_t length = 1;  // the declared length
};

// A variant: kind 0 holds a 32-bit integer, kind 3 a real (kept as a double:
// every value reaching a variant is already an 8-byte real, so a wider type
// would hold nothing more), kind 6 a text (cut at its first zero byte).
struct Variant {
  uint8_t kind = 0;
  int32_t i = 0;
  double r = 0;
  std::string text;
};

// Array descriptor: base (byte offset for codes 1-7, list index for 0, 8, 9),
// per dimension the added adjust (minus the lower bound) and the multiplier
// (product of the extents from that dimension to the last).
struct ArrayDesc {
  int32_t base = 0;
  int32_t adjust[5] = {};
  int32_t mult[5] = {};
};

// Bounds read from a bounds list (also used by record declarations and by
// object arrays).
struct Bounds {
  int dims = 0;
  double total = 1;  // product of the extents, in reals
  int32_t adjust[5] = {};
  int32_t mult[5] = {};  // multipliers (extent products), as a descriptor holds them
};

// The local variables of one call level: codes 0 to 8. Frames are kept for
// the whole run: a procedure's locals start with what the previous procedure
// at the same call level left there.
struct Frame {
  // Codes 1..7: room for numCap[t] elements, grown to the highest index used
  // (deep recursion creates many frames, most with a few locals).
  uint8_t* num[8] = {};
  int32_t numCap[8] = {};
  std::vector<std::string> str;
  std::vector<FixString> fix;
};

inline constexpr int kElemSize[10] = {0, 1, 2, 4, 2, 4, 4, 8, 0, 0};
inline constexpr int kArraysPerType = 101;  // array indices 0..100 for codes 0..8
inline constexpr int kVariantArrays = 51;   // variant arrays 0..50
inline constexpr int kScalarVariants = 101; // variant list entries 0..100
inline constexpr int kScalarSlots = 32768;  // non-negative 16-bit indices
// Lists (strings, fixed strings, variants) never grow beyond this many
// entries, and texts created by declarations beyond kMaxDeclaredText bytes:
// such programs end with "Out of memory" instead of exhausting the machine.
inline constexpr int64_t kMaxListEntries = int64_t{1} << 24;
inline constexpr int64_t kMaxDeclaredText = int64_t{1} << 28;
// Numeric array stores are addressed by 32-bit byte offsets.
inline constexpr int64_t kMaxStoreBytes = INT32_MAX;

struct Stores {
  Arena arena;
  // Global scalars.
  uint8_t* globalNum[8] = {};  // codes 1..7, 32768 elements each, taken on first use
  std::vector<std::string> globalStr;
  std::vector<FixString> globalFix;
  // The variant list (scalar variants 0..100, then variant array elements):
  // entries name records of the variant pool, so a REDIM can make one record
  // belong to two runs.
  std::vector<uint32_t> variantList;
  std::vector<Variant> variantPool;
  // Local frames: frames[L - 1] for call level L, created on demand.
  std::vector<std::unique_ptr<Frame>> frames;
  // Array stores and descriptors.
  ByteStore numArray[8];         // codes 1..7
  std::vector<std::string> strArray;
  std::vector<uint32_t> fixArray;  // entries name records of fixPool
  std::vector<FixString> fixPool;
  ArrayDesc desc[9][kArraysPerType];
  ArrayDesc variantDesc[kVariantArrays];
};

// ---- Interface for the other modules (control flow, calls, records) ----

// Reads numeric scalar `index` of type 1..7 (global, or the current call
// level's frame when `local`); 0 for other types.
double readScalarNumber(Engine& e, bool local, int type, int index);
// Stores v into numeric scalar `index` of type 1..7, converted as LET does.
void writeScalarNumber(Engine& e, bool local, int type, int index, double v);
// Assigns the evaluated expression at the code position to a scalar (LET or
// LETLOCAL semantics, types 0..9; local takes 0..8).
void assignScalar(Engine& e, bool local, int type, int index);
// Pushes scalar `index` as tokVar (global) or tokLocal (local) does.
void pushScalar(Engine& e, Eval& ev, bool local, int type, int index);
// The string scalar `index` (global or local), for reading and writing;
// fails with the list index error when it does not exist.
std::string& stringScalar(Engine& e, bool local, int index);
// The string variable that the expression at `pos` consists of (a global or
// local string scalar read and the end token), with `end` set past it;
// nullptr for any other expression or a variable that does not exist.
const std::string* plainStringVariable(Engine& e, uint32_t pos, uint32_t& end);
// Fixed-string scalar `index`; fails with the list index error.
FixString& fixedScalar(Engine& e, bool local, int index);
// The bytes of numeric scalar `index` of type 1..7 (stable, below 2 GiB when
// the arena could be reserved); fails for a negative index.
uint8_t* scalarAddress(Engine& e, bool local, int type, int index);

// Reads the subscripts at the code position and pushes the element of array
// `arrayIndex` of `type` (0..9) as tokElem does (string arrays grow on read).
// Used for arrays passed by reference (parameter kinds 13..22, type K - 13).
void pushElement(Engine& e, Eval& ev, int type, int arrayIndex);
// Reads the subscripts, then evaluates the expression and assigns it to the
// element as LETELEM does.
void assignElement(Engine& e, int type, int arrayIndex);
// Reads the subscripts and returns the element's position: a byte offset in
// the array store for types 1..7, a list index for 0, 8 and 9.
int64_t elementPosition(Engine& e, int type, int arrayIndex);
// Pushes / assigns the element at a position computed by elementPosition.
void pushElementAt(Engine& e, Eval& ev, int type, int64_t pos);
void assignElementAt(Engine& e, int type, int64_t pos);
// The string array element at a list index, appending empty strings until
// it exists.
std::string& stringElement(Engine& e, int64_t pos);

// Pushes variant list entry `index` by the variant push rules (parameter
// kind 9 passes a variant list index).
void pushVariantAt(Engine& e, Eval& ev, int64_t index);
// Evaluates the expression at the code position and assigns it to variant
// list entry `index` as LET of type 9 does.
void assignVariantAt(Engine& e, int64_t index);
// Assigns an evaluated value (kind 1 text in s, else the number n) to a
// variant: text makes kind 6, a number with a fractional part kind 3, a
// whole number kind 0 (cut to 32 bits). s may be moved from.
void setVariant(Variant& v, int kind, double n, std::string& s);
// setVariant for a variable: the change in the memory its text holds is
// charged to the engine's budget.
void assignVariant(Engine& e, Variant& v, int kind, double n, std::string& s);
// Variant list entry `index`; fails with the list index error.
Variant& variantAt(Engine& e, int64_t index);

// The descriptor of array `arrayIndex` of `type` (0..9); fails for indices
// outside the descriptor tables.
ArrayDesc& arrayDescriptor(Engine& e, int type, int arrayIndex);

// The element count of a bounds total: 0 for none, "Out of memory" beyond
// what any store can hold.
int64_t elementCount(double total);
// Reads a bounds list at the code position. Dimensions not declared have
// adjust 0 and extent 1.
Bounds readBounds(Engine& e);
// Allocates the run of a new array of `type` under `arrayIndex` as DIM does,
// filling its descriptor from `b`; for type 8, `fixLength` is the length.
void dimArray(Engine& e, int type, int arrayIndex, const Bounds& b, int32_t fixLength);
// Appends `count` zero elements of `type` (1..7, or 8 with `fixLength`) to
// the array store; returns the position of the first (byte offset or list
// index). Used by record declarations for their array fields.
int64_t appendElements(Engine& e, int type, int64_t count, int32_t fixLength);

// Converts v for an integer place of `type` 1..5 (truncation, low bits) and
// stores it at p; 6 rounds to single, 7 stores as is. (Inline: every
// variable access goes through these two.)
inline void storeNumber(uint8_t* p, int type, double v) {
  switch (type) {
    case 1: *p = static_cast<uint8_t>(truncInt(v)); break;
    case 2: case 4: {
      uint16_t x = static_cast<uint16_t>(truncInt(v));
      std::memcpy(p, &x, 2);
      break;
    }
    case 3: case 5: {
      int32_t x = truncInt(v);
      std::memcpy(p, &x, 4);
      break;
    }
    case 6: {
      float f = static_cast<float>(v);
      if (std::isinf(f) && std::isfinite(v)) fail(kFloatOverflow);
      std::memcpy(p, &f, 4);
      break;
    }
    case 7: std::memcpy(p, &v, 8); break;
    default: break;
  }
}
// Reads the number of `type` 1..7 at p.
inline double loadNumber(const uint8_t* p, int type) {
  switch (type) {
    case 1: return *p;
    case 2: { int16_t x; std::memcpy(&x, p, 2); return x; }
    case 3: case 5: { int32_t x; std::memcpy(&x, p, 4); return x; }
    case 4: { uint16_t x; std::memcpy(&x, p, 2); return x; }
    case 6: { float x; std::memcpy(&x, p, 4); return x; }
    case 7: { double x; std::memcpy(&x, p, 8); return x; }
    default: return 0;
  }
}
// The fixed-string read form: text padded with spaces to the length.
std::string paddedText(const FixString& f);
// Assigns a text to a fixed string: cut to its declared length.
void assignFixed(FixString& f, const std::string& s);

// The frame of the current call level, created on demand for every level up
// to it; fails at call level 0 or below (there are no locals there).
Frame& currentFrame(Engine& e);

// The standard list index error, "List index out of bounds (N)".
[[noreturn]] void listIndexError(int64_t index);

}  // namespace bas
