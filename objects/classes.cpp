/*
 * Builds a 256-entry class table at compile time from the rows of classes.def, then answers
 * lookups by code or by name.
 */
#include "objects/classes.h"

#include <array>

namespace bas {

namespace {

constexpr std::array<ClassInfo, 256> buildClasses() {
  std::array<ClassInfo, 256> t{};
#define CLASS(code, Ident, asmName, storage, cap, pre, tag, arr, elem, redim, lookup) \
  t[code] = {#asmName, Storage::storage, cap, pre, TagRule::tag, arr != 0, elem != 0, redim != 0, lookup != 0};
#include "objects/classes.def"
#undef CLASS
  return t;
}

constexpr std::array<ClassInfo, 256> kClasses = buildClasses();

}  // namespace

// The uint8_t cast wraps any code into 0 to 255, so a code of 256 reads entry 0 instead of
// indexing past the table.
const ClassInfo& classInfo(int code) { return kClasses[static_cast<uint8_t>(code)]; }

int classByName(std::string_view name) {
  for (int c = kFirstClass; c < kClassLimit; ++c)
    if (kClasses[c].name && name == kClasses[c].name) return c;
  return -1;
}

}  // namespace bas
