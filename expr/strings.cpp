#include "engine/dispatch.h"
#include "engine/engine.h"

namespace bas {

void registerStringFunctions(Dispatch&) {}

}  // namespace bas
