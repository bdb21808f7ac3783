#include "engine/dispatch.h"
#include "engine/engine.h"

namespace bas {

void registerSystem(Dispatch&) {}

}  // namespace bas
