// Record variables and record arrays.
#pragma once

namespace bas {

struct RecordState {};

}  // namespace bas
