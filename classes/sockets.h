// Sockets (class 52) on BSD sockets.
//
// A socket object is a settings record, not a socket: it remembers the
// family, type and protocol to make sockets with, the handle of the last
// socket it listened or connected on, the byte count of the last transfer
// and the notification settings. Transfer members take the socket's handle
// as an argument, so one object drives any number of sockets.
//
// Handles are entries of the engine's handle table (kind Socket), never raw
// descriptors: a number that is not one of our open sockets names nothing,
// and nothing else (a file stream's descriptor, the display connection) can
// be reached through a socket member. Sockets are opened close-on-exec;
// sends never raise SIGPIPE. All sockets still open are closed with the
// engine.
//
// Errors a program can read are the platform's socket error numbers
// (10035 would block, 10054 connection reset, ...), mapped from errno by
// `socketError` (docs/sockets.md lists the mapping).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "objects/objects.h"

namespace bas {

class Engine;

// The ten fields of a socket record, in their order.
struct SocketRecord : ObjectBody {
  int32_t unused = 0;
  int32_t lastCount = 0;
  int32_t handle = 0;
  int32_t family = 2;     // 2 Internet
  int32_t type = 1;       // 1 stream, 2 datagram
  int32_t protocol = 0;   // 0 the type's default
  int32_t notifyMessage = 0;  // notifications only when above 1024
  int32_t notifyEvents = 16;  // bits: 1 read, 2 write, 4 out-of-band, 8 accept, 16 connect, 32 close
  int32_t notifyWindow = 0;   // the form's object number
  int32_t tag = 0;
};

// What a socket that notifies has told its form and still owes it
// (classes/socket_notify.cpp).
struct SocketNotify {
  uint32_t window = 0;   // the form's window handle; 0: the socket does not notify
  uint32_t message = 0;
  int32_t events = 0;
  bool connecting = false;  // the connect notification is still to come
  int connectErrno = 0;     // the connect failed at once with this errno
  bool readPosted = false;  // a read notification waits for a receive
  bool oobPosted = false;   // an out-of-band notification waits for a receive
  bool writeWanted = false; // a send would have waited: a write notification follows
  bool closed = false;      // the close notification went (or the connect failed)
};

// One open socket of ours.
struct OpenSocket {
  int fd = -1;
  SocketNotify notify;
};

struct SocketState {
  SocketState() = default;
  SocketState(const SocketState&) = delete;
  SocketState& operator=(const SocketState&) = delete;
  ~SocketState();  // closes every socket still open

  std::unordered_map<uint32_t, OpenSocket> open;  // by handle
  int32_t lastError = 0;  // the platform's number of the last failure
};

// The platform's socket error number for an errno value (0 for 0).
int32_t socketError(int err);

// ---- Notifications (classes/socket_notify.cpp) ----
//
// A socket that notifies posts the platform's notification messages
// (wParam the socket's handle, lParam the event with the error number in
// its high word) to its form's window; they wait in the engine's queue of
// posted messages until messages are processed. Each round of message
// processing first looks at every notifying socket (poll, no wait); in a
// wait of the window system the window module watches their descriptors
// and starts a round when one is ready.
namespace notifyEvent {
enum : int32_t { Read = 1, Write = 2, OutOfBand = 4, Accept = 8, Connect = 16, Close = 32 };
}

// Makes the socket notify `form`'s window with `message` of `events`, and
// non-blocking; its connect is under way.
void startNotifications(Engine& e, uint32_t handle, OpenSocket& s, uint32_t formRecord, uint32_t message,
                        int32_t events);
// Posts what the notifying sockets have to say now.
void postSocketNotifications(Engine& e);
// A receive was made on the socket (read notifications may come again).
void socketReceived(Engine& e, OpenSocket& s);
// A send on a non-blocking socket could not send everything.
void socketSendBlocked(Engine& e, OpenSocket& s);
// The socket is about to be closed: it stops being watched and its
// notifications still waiting in the queue are dropped.
void stopNotifications(Engine& e, uint32_t handle, OpenSocket& s);

// Closes every socket still open (the engine's end), watched ones first
// taken from the window module.
void closeSockets(Engine& e);

// The descriptor of one of our open sockets, or -1.
int socketDescriptor(const Engine& e, int64_t handle);

}  // namespace bas
