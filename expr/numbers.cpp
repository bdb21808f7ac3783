#include "engine/dispatch.h"
#include "engine/engine.h"

namespace bas {

void registerNumberFunctions(Dispatch&) {}

}  // namespace bas
