// Socket notifications: the messages a notifying socket posts to its form.
//
// Each event is posted the way the platform re-arms it:
// - connect (16) once, when the connect ends, with its error number
//   (10061 when refused); a connected socket then posts write (2);
// - read (1) when data waits; no other until a receive was made, after
//   which data still waiting posts another;
// - out-of-band (4) when urgent data waits (poll's POLLPRI); again after a
//   receive;
// - write (2) after a send that could not send everything, once the
//   socket can take more;
// - close (32) once, when the stream has ended (error 0) or was reset
//   (10054), and only once every byte before the end was received, so the
//   read notifications of the data come first.
// Accept (8) is never posted: only Connect makes a socket notify.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <vector>

#include "classes/sockets.h"
#include "engine/engine.h"
#include "objects/messages.h"

namespace bas {

namespace {

void post(Engine& e, uint32_t handle, const SocketNotify& n, int32_t event, int32_t error = 0) {
  if (!(n.events & event)) return;
  const int64_t lParam = (static_cast<int64_t>(error & 0xFFFF) << 16) | event;
  postMessage(e, n.window, n.message, handle, lParam);
}

// What the socket still waits for: readable (data, its end) and writable.
bool wantsRead(const SocketNotify& n) { return !n.connecting && !n.closed && !n.readPosted; }
bool wantsWrite(const SocketNotify& n) { return n.connecting || (!n.closed && n.writeWanted); }

// Tells the window module which sides of the socket to watch in its waits.
void rearm(Engine& e, const OpenSocket& s) {
  if (!e.window.widgets || !s.notify.window) return;
  e.window.widgets->watch(s.fd, wantsRead(s.notify), wantsWrite(s.notify));
}

void connectEnded(Engine& e, uint32_t handle, OpenSocket& s) {
  SocketNotify& n = s.notify;
  int err = n.connectErrno;
  socklen_t len = sizeof err;
  if (!err && getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  n.connecting = false;
  post(e, handle, n, notifyEvent::Connect, socketError(err));
  if (err) {
    n.closed = true;  // a failed connect says nothing more
    e.sockets.lastError = socketError(err);
    return;
  }
  post(e, handle, n, notifyEvent::Write);
}

// Data waiting, or the end of the stream: a read or a close notification.
void readable(Engine& e, uint32_t handle, OpenSocket& s) {
  SocketNotify& n = s.notify;
  char byte;
  ssize_t r;
  do r = ::recv(s.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  while (r < 0 && errno == EINTR);
  if (r > 0) {
    n.readPosted = true;  // also without read notifications: the data waits for a receive
    post(e, handle, n, notifyEvent::Read);
  } else if (r == 0) {
    n.closed = true;
    post(e, handle, n, notifyEvent::Close);
  } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
    n.closed = true;
    post(e, handle, n, notifyEvent::Close, socketError(errno));
  }
}

}  // namespace

void startNotifications(Engine& e, uint32_t handle, OpenSocket& s, uint32_t formRecord, uint32_t message,
                        int32_t events) {
  int flags = fcntl(s.fd, F_GETFL);
  if (flags >= 0) fcntl(s.fd, F_SETFL, flags | O_NONBLOCK);
  s.notify = SocketNotify{};
  s.notify.window = windowHandle(e, formRecord);
  s.notify.message = message;
  s.notify.events = events;
  s.notify.connecting = true;
  (void)handle;
  rearm(e, s);
}

void postSocketNotifications(Engine& e) {
  std::vector<uint32_t> handles;
  std::vector<pollfd> fds;
  for (auto& [handle, s] : e.sockets.open)
    if (s.notify.window && (wantsRead(s.notify) || wantsWrite(s.notify))) handles.push_back(handle);
  if (handles.empty()) return;
  std::sort(handles.begin(), handles.end());  // the order sockets were made in
  for (uint32_t h : handles) {
    const SocketNotify& n = e.sockets.open[h].notify;
    short want = 0;
    if (wantsRead(n)) want |= POLLIN | POLLPRI;
    if (wantsWrite(n)) want |= POLLOUT;
    fds.push_back({e.sockets.open[h].fd, want, 0});
  }
  int ready;
  do ready = ::poll(fds.data(), fds.size(), 0);
  while (ready < 0 && errno == EINTR);
  for (size_t k = 0; k < handles.size() && ready > 0; ++k) {
    const short got = fds[k].revents;
    if (!got) continue;
    auto it = e.sockets.open.find(handles[k]);
    if (it == e.sockets.open.end()) continue;  // a handler closed it meanwhile
    OpenSocket& s = it->second;
    SocketNotify& n = s.notify;
    if (n.connecting) {
      connectEnded(e, handles[k], s);
      continue;
    }
    if ((got & POLLOUT) && n.writeWanted) {
      n.writeWanted = false;
      post(e, handles[k], n, notifyEvent::Write);
    }
    if ((got & POLLPRI) && !n.oobPosted && !n.closed) {
      n.oobPosted = true;
      post(e, handles[k], n, notifyEvent::OutOfBand);
    }
    if ((got & (POLLIN | POLLHUP | POLLERR)) && wantsRead(n)) readable(e, handles[k], s);
  }
  for (uint32_t h : handles) {
    auto it = e.sockets.open.find(h);
    if (it != e.sockets.open.end()) rearm(e, it->second);
  }
}

void socketReceived(Engine& e, OpenSocket& s) {
  if (!s.notify.window) return;
  s.notify.readPosted = false;
  s.notify.oobPosted = false;
  rearm(e, s);
}

void socketSendBlocked(Engine& e, OpenSocket& s) {
  if (!s.notify.window) return;
  s.notify.writeWanted = true;
  rearm(e, s);
}

void stopNotifications(Engine& e, uint32_t handle, OpenSocket& s) {
  if (!s.notify.window) return;
  if (e.window.widgets) e.window.widgets->watch(s.fd, false, false);
  auto& q = e.objects.posted;
  const SocketNotify& n = s.notify;
  q.erase(std::remove_if(q.begin(), q.end(),
                         [&](const PostedMessage& m) {
                           return m.window == n.window && m.message == n.message && m.wParam == handle;
                         }),
          q.end());
  s.notify = SocketNotify{};
}

}  // namespace bas
