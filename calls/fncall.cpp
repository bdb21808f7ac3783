#include "engine/dispatch.h"
#include "engine/engine.h"

namespace bas {

void registerFunctionCalls(Dispatch&) {}

}  // namespace bas
