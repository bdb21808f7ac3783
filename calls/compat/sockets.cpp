// wsock32 and ws2_32: the last socket error of the socket objects (class
// 52), as the platform's error number (docs/sockets.md lists the mapping).
#include "calls/compat/compat.h"
#include "calls/compat/handlers.h"
#include "engine/engine.h"

namespace bas {

uint32_t compat_WSAGetLastError(Engine& e, CompatCall&) { return static_cast<uint32_t>(e.sockets.lastError); }

uint32_t compat_WSASetLastError(Engine& e, CompatCall& c) {
  e.sockets.lastError = static_cast<int32_t>(c.u32(0));
  return 0;
}

}  // namespace bas
