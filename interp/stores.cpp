#include "engine/dispatch.h"
#include "engine/engine.h"

namespace bas {

void registerStores(Dispatch&) {}

}  // namespace bas
