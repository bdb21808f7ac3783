// Variable stores: global scalars, local frames, arrays and descriptors.
#pragma once

namespace bas {

struct Stores {};

}  // namespace bas
