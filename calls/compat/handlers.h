// The handler of every row of calls/compat/functions.def, declared once from
// the rows; each area's file defines its own.
#pragma once
#include <cstdint>

namespace bas {

class Engine;
class CompatCall;

#define COMPAT(library, name, arguments) uint32_t compat_##name(Engine&, CompatCall&);
#include "calls/compat/functions.def"
#undef COMPAT

}  // namespace bas
