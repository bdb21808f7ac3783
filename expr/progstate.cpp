#include "engine/dispatch.h"
#include "engine/engine.h"

namespace bas {

void registerProgramFunctions(Dispatch&) {}

}  // namespace bas
