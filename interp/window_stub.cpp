// Console builds have no window system: its statements do nothing here.
#include "engine/dispatch.h"

namespace bas {

void registerWindowSystem(Dispatch&) {}

}  // namespace bas
