// State of the built-in function library: random seed, hold registers.
#pragma once

namespace bas {

struct BuiltinState {};

}  // namespace bas
