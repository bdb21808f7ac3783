#include "engine/dispatch.h"
#include "engine/engine.h"

namespace bas {

void registerRecords(Dispatch&) {}

}  // namespace bas
