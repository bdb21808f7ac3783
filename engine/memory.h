// The memory budget of one engine: every growth of program data (numeric
// stores and local frames, records and their runs, the strings kept in
// variables, list stores, the loop and call stacks) is charged against one
// limit, and released when the data goes. A program that would hold more
// ends with "Out of memory" through the normal error path, instead of
// exhausting the machine. Charges are made where data grows, never on an
// access, and temporaries (the evaluator's strings, bounded by the string
// limit) are not charged.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/errors.h"

namespace bas {

inline constexpr const char* kOutOfMemory = "Out of memory";

// A program of the original 32-bit platform held at most 2 GB of data; our
// stores take up to about twice its bytes for the same data (8-byte
// pointers and string headers), so twice that lets every such program run,
// while staying a small part of a machine of a few tens of gigabytes.
inline constexpr uint64_t kDefaultMemoryLimit = uint64_t{4} << 30;

class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t limit = kDefaultMemoryLimit) : limit_(limit) {}

  // Takes n bytes from the budget; past the limit, takes nothing and fails
  // with "Out of memory".
  void charge(uint64_t n) {
    if (n > limit_ - used_) fail(kOutOfMemory);
    used_ += n;
  }
  // Gives n bytes back.
  void release(uint64_t n) { used_ -= std::min(n, used_); }
  // A block that went from `before` to `after` bytes.
  void resize(uint64_t before, uint64_t after) {
    if (after > before)
      charge(after - before);
    else
      release(before - after);
  }

  uint64_t used() const { return used_; }
  uint64_t limit() const { return limit_; }

 private:
  uint64_t limit_;
  uint64_t used_ = 0;
};

// The bytes a string holds outside its own object (none for a short text
// kept inside it).
inline uint64_t heapBytes(const std::string& s) {
  static const size_t kInline = std::string().capacity();
  return s.capacity() > kInline ? s.capacity() + 1 : 0;
}

// Stores `value` into a string variable, charging the change in the memory
// the variable holds. The charge comes first: past the budget the variable
// keeps its old value.
inline void storeString(MemoryBudget& m, std::string& slot, std::string&& value) {
  uint64_t before = heapBytes(slot);
  uint64_t most = std::max(before, heapBytes(value));  // a move keeps one of the two buffers
  m.charge(most - before);
  slot = std::move(value);
  m.resize(most, heapBytes(slot));
}
inline void storeString(MemoryBudget& m, std::string& slot, const std::string& value) {
  storeString(m, slot, std::string(value));
}

// Makes room for n entries in a list, charging the capacity it adds (which
// doubles, as the list's own growth would).
template <class T>
void reserveEntries(MemoryBudget& m, std::vector<T>& v, size_t n) {
  if (n <= v.capacity()) return;
  size_t cap = std::max(n, v.capacity() * 2);
  m.charge(uint64_t{cap - v.capacity()} * sizeof(T));
  v.reserve(cap);
}

// Parses a size such as "64M", "2G", "512K" or "1000000" (bytes); 0 when the
// text is no size.
uint64_t parseMemorySize(const char* text);

}  // namespace bas
