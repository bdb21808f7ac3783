// String lists (class 74): an ordered, optionally sorted list of texts with
// no window. Texts are the program's bytes. One case-insensitive order (the
// code page's letters folded, then bytes) serves sorting, sorted insertion
// and IndexOf alike.
//
// The text form of a list is each item followed by CR LF; setting it takes
// lines ended by CR, LF or CR LF and stops at a zero byte.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "objects/objects.h"

namespace bas {

class Engine;
class MemoryBudget;

inline constexpr const char* kSortedListError = "Operation not allowed on sorted string list";
inline constexpr const char* kDuplicateError = "String list does not allow duplicates";

// The case-insensitive order: <0, 0, >0.
int compareText(std::string_view a, std::string_view b);

class StringList final : public ObjectBody {
 public:
  StringList() = default;
  ~StringList() override;
  // Charges the items' memory to the engine's budget from now on.
  void attach(MemoryBudget& budget) {
    if (!budget_) budget_ = &budget;
  }

  const std::vector<std::string>& items() const { return items_; }
  int64_t count() const { return static_cast<int64_t>(items_.size()); }
  int8_t sorted = 0;       // the stored byte; non-zero keeps the order
  uint8_t duplicates = 0;  // 0 ignore, 2 error, anything else accept (sorted lists only)

  // Adds at the end, or at its sorted place (after equal items); a duplicate
  // in a sorted list is ignored, accepted or an error as `duplicates` says.
  void add(std::string text);
  void insert(int64_t index, std::string text);
  void remove(int64_t index);
  void put(int64_t index, std::string text);
  const std::string& get(int64_t index) const;
  void exchange(int64_t i, int64_t j);
  void clear();
  // Sorts (stable: equal items keep their order).
  void sort();
  void setSorted(int8_t value);
  int64_t indexOf(std::string_view text) const;

  std::string text() const;
  // Replaces all items by the lines of `bytes` (each added as add does).
  void setText(std::string_view bytes);

 private:
  [[noreturn]] static void indexError(int64_t index);
  void charge(const std::string& s);
  void release(const std::string& s);
  std::vector<std::string> items_;
  MemoryBudget* budget_ = nullptr;
  uint64_t charged_ = 0;
};

}  // namespace bas
