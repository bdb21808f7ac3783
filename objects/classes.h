// The object classes: one row per class code (objects/classes.def), shared by
// the engine (creation, dispatch) and the tools (class names in bas asm and
// bas dis).
#pragma once
#include <cstdint>
#include <string_view>

namespace bas {

enum class Storage : uint8_t { Pool, Slot, None, Members, Single };
enum class TagRule : uint8_t { Own, Zero, No };

struct ClassInfo {
  const char* name = nullptr;  // nullptr: the code is no object class
  Storage storage = Storage::None;
  uint16_t capacity = 0;  // slot tables
  uint16_t prefill = 0;
  TagRule tag = TagRule::No;
  bool array = false, elements = false, redim = false, lookup = false;
};

namespace cls {
enum : uint8_t {
#define CLASS(code, Ident, ...) Ident = code,
#include "objects/classes.def"
#undef CLASS
};
}

inline constexpr int kFirstClass = 30;
inline constexpr int kClassLimit = 116;  // class codes 30 to 115

// The class of a type code; an entry with no name for codes that name no class.
const ClassInfo& classInfo(int code);
// The class code of an assembly name ("form"), or -1.
int classByName(std::string_view name);

}  // namespace bas
