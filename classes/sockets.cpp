// Sockets (class 52): the socket layer over BSD sockets and the members
// (objects/socket.def).
//
// Handles in member operands are truncated in statements and rounded in
// expressions (Accept and the single-byte receive truncate in both). A
// number that is not one of our open sockets yields what a failed call
// yields (-1, "", no readiness) and touches nothing.
#include "classes/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/engine.h"
#include "expr/numconv.h"
#include "objects/member_rows.h"
#include "objects/members.h"

namespace bas {

namespace {

constexpr size_t kReceiveLimit = 32768;  // the text buffer receives pass through
constexpr int kBacklog = 5;

// The platform's error numbers, by errno.
constexpr std::pair<int, int32_t> kErrorNumbers[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},       {EPERM, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},          {EMFILE, 10024},       {ENFILE, 10024},
    {EAGAIN, 10035},       {EINPROGRESS, 10035},     {EALREADY, 10037},     {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045}, {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053}, {ECONNRESET, 10054},
    {EPIPE, 10054},        {ENOBUFS, 10055},         {ENOMEM, 10055},       {EISCONN, 10056},
    {ENOTCONN, 10057},     {ESHUTDOWN, 10058},       {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
    {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},
};
constexpr int32_t kErrorOther = 10022;  // anything unlisted: invalid argument
constexpr int32_t kErrorNotSocket = 10038;

// ---- The socket layer ----

OpenSocket* openSocket(Engine& e, int64_t handle) {
  if (handle <= 0 || handle > UINT32_MAX) return nullptr;
  auto it = e.sockets.open.find(static_cast<uint32_t>(handle));
  return it == e.sockets.open.end() ? nullptr : &it->second;
}

void noteError(Engine& e, int err) { e.sockets.lastError = socketError(err); }

// A number that names no socket of ours.
void notOurs(Engine& e) { e.sockets.lastError = kErrorNotSocket; }

int platformFamily(int32_t family) {
  switch (family) {
    case 2: return AF_INET;
    case 23: return AF_INET6;
    default: return -1;
  }
}

// A new socket of the family, type and protocol, closed on exec; -1 with
// the error noted. Sandboxed runs make none.
int makeSocket(Engine& e, int32_t family, int32_t type, int32_t protocol) {
  if (e.options.sandbox) {
    noteError(e, EACCES);
    return -1;
  }
  const int f = platformFamily(family);
  if (f < 0) {
    noteError(e, EAFNOSUPPORT);
    return -1;
  }
  if (type != SOCK_STREAM && type != SOCK_DGRAM) {
    noteError(e, ESOCKTNOSUPPORT);
    return -1;
  }
  int fd = ::socket(f, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) noteError(e, errno);
  return fd;
}

// Enters a descriptor into the handle table; the engine owns it from now on.
uint32_t adopt(Engine& e, int fd) {
  uint32_t h = newHandle(e, HandleEntry::Socket, kNoRecord);
  e.objects.handles[h].fd = fd;
  e.sockets.open[h].fd = fd;
  return h;
}

void closeSocket(Engine& e, uint32_t handle) {
  auto it = e.sockets.open.find(handle);
  if (it == e.sockets.open.end()) return;
  stopNotifications(e, handle, it->second);
  ::close(it->second.fd);
  e.sockets.open.erase(it);
  dropHandle(e, handle);
}

// One address of the family with the port (host order) and an IPv4 address.
struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

Address addressOf(int32_t family, uint16_t port, in_addr ip) {
  Address a;
  if (platformFamily(family) == AF_INET6) {
    auto& s6 = reinterpret_cast<sockaddr_in6&>(a.storage);
    s6.sin6_family = AF_INET6;
    s6.sin6_port = htons(port);
    if (ip.s_addr == htonl(INADDR_ANY)) {
      s6.sin6_addr = in6addr_any;
    } else {  // the IPv4 address as a mapped one
      s6.sin6_addr.s6_addr[10] = 0xFF;
      s6.sin6_addr.s6_addr[11] = 0xFF;
      std::memcpy(&s6.sin6_addr.s6_addr[12], &ip, 4);
    }
    a.length = sizeof(sockaddr_in6);
  } else {
    auto& s4 = reinterpret_cast<sockaddr_in&>(a.storage);
    s4.sin_family = AF_INET;
    s4.sin_port = htons(port);
    s4.sin_addr = ip;
    a.length = sizeof(sockaddr_in);
  }
  return a;
}

// The first IPv4 address a lookup of the name finds.
bool lookUp(const std::string& name, in_addr& out, std::string* canonical = nullptr) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (canonical) hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  out = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
  if (canonical && list->ai_canonname) *canonical = list->ai_canonname;
  freeaddrinfo(list);
  return true;
}

// A dotted numeric address, else the first address a lookup finds, else
// the loopback address.
in_addr resolveHost(const std::string& host) {
  in_addr ip{};
  if (inet_aton(host.c_str(), &ip)) return ip;
  if (lookUp(host, ip)) return ip;
  ip.s_addr = htonl(INADDR_LOOPBACK);
  return ip;
}

std::string dotted(in_addr ip) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &ip, text, sizeof text);
  return text;
}

// Receives once, over interruptions; -1 with the error noted.
ssize_t receiveOnce(Engine& e, int fd, char* buf, size_t n, int flags) {
  ssize_t r;
  do r = ::recv(fd, buf, n, flags);
  while (r < 0 && errno == EINTR);
  if (r < 0) noteError(e, errno);
  return r;
}

bool nonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK);
}

// Sends `total` bytes: the first `have` come from `data`, zeros after them.
// A blocking socket sends them all (over partial sends and interruptions);
// a non-blocking one as many as fit now. Returns the count sent, or -1 with
// the error noted when nothing could be sent. Never raises SIGPIPE.
int64_t sendPadded(Engine& e, OpenSocket& s, const char* data, size_t have, size_t total) {
  static const char zeros[65536] = {};
  const int fd = s.fd;
  const bool wait = !nonBlocking(fd);
  have = std::min(have, total);
  size_t done = 0;
  do {
    const char* piece = done < have ? data + done : zeros;
    size_t k = done < have ? have - done : std::min(sizeof zeros, total - done);
    ssize_t r = ::send(fd, piece, k, MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR) continue;
      noteError(e, errno);
      if (errno == EAGAIN || errno == EWOULDBLOCK) socketSendBlocked(e, s);
      return done ? static_cast<int64_t>(done) : -1;
    }
    done += static_cast<size_t>(r);
    if (!wait && static_cast<size_t>(r) < k) {  // the rest would block
      socketSendBlocked(e, s);
      break;
    }
  } while (done < total);
  return static_cast<int64_t>(done);
}

// How many of the handles are readable now (data, a pending connection, the
// end of the stream or an error); -1 when one is not our socket. Never waits.
int readyCount(Engine& e, std::initializer_list<int64_t> handles) {
  pollfd fds[2];
  nfds_t n = 0;
  for (int64_t h : handles) {
    OpenSocket* s = openSocket(e, h);
    if (!s) {
      notOurs(e);
      return -1;
    }
    bool seen = false;
    for (nfds_t k = 0; k < n; ++k) seen |= fds[k].fd == s->fd;
    if (!seen) fds[n++] = {s->fd, POLLIN, 0};
  }
  int r;
  do r = ::poll(fds, n, 0);
  while (r < 0 && errno == EINTR);
  if (r < 0) {
    noteError(e, errno);
    return -1;
  }
  int ready = 0;
  for (nfds_t k = 0; k < n; ++k) ready += (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
  return ready;
}

// ---- Member helpers ----

SocketRecord& record(Engine& e, MemberCall& m) { return bodyOf<SocketRecord>(m.instance(e)); }

// A handle or count operand: truncated in statements, rounded in expressions.
int32_t intArg(const MemberCall& m, int k) { return m.ev ? roundInt(m.args.num[k]) : truncInt(m.args.num[k]); }

// ---- Listening and connecting ----

// Listen: a socket bound to every local address at the port, listening; the
// handle, or -1 when the socket cannot be made or bound (then it is closed
// and the handle field stays as it was). Address reuse is set, so a server
// restarts at once on its port; a second listener on a busy port still fails.
int64_t listenOn(Engine& e, SocketRecord& r, int32_t family, int32_t port) {
  int fd = makeSocket(e, family, r.type, r.protocol);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  in_addr any{};
  any.s_addr = htonl(INADDR_ANY);
  Address a = addressOf(family, static_cast<uint16_t>(port), any);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) != 0) {
    noteError(e, errno);
    ::close(fd);
    return -1;
  }
  uint32_t h = adopt(e, fd);
  r.handle = static_cast<int32_t>(h);
  if (r.type == SOCK_STREAM && ::listen(fd, kBacklog) != 0) noteError(e, errno);
  return h;
}

void socketListen(Engine& e, MemberCall& m) {
  int32_t port = intArg(m, 0);
  SocketRecord& r = record(e, m);
  int64_t h = listenOn(e, r, m.ev ? r.family : 2, port);
  pushNumber(m, static_cast<double>(h));
}

// Connects, waiting for the connection unless the socket is non-blocking;
// an interrupted connect goes on in the background and is waited for.
bool connectTo(Engine& e, int fd, const Address& a) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) return true;
  if (errno != EINTR) {
    noteError(e, errno);
    return false;
  }
  pollfd p{fd, POLLOUT, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  int err = 0;
  socklen_t len = sizeof err;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  if (err) noteError(e, err);
  return err == 0;
}

// The record of the form a socket record's notifications go to; -1 when
// there is no such form.
int64_t notifyForm(Engine& e, const SocketRecord& r) {
  if (r.notifyWindow < 0 || r.notifyWindow >= poolSize(e, cls::Form)) return -1;
  return recordAt(e, cls::Form, r.notifyWindow);
}

// A notifying socket connects without waiting: the handle when it is
// connected at once, else -1 (10035 while it is under way); the connect
// notification tells how it ended.
double connectNotifying(Engine& e, uint32_t h, const Address& a, uint32_t form, const SocketRecord& r) {
  OpenSocket& s = e.sockets.open[h];
  startNotifications(e, h, s, form, static_cast<uint32_t>(r.notifyMessage), r.notifyEvents);
  if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) return h;
  noteError(e, errno);
  if (errno != EINPROGRESS && errno != EINTR) s.notify.connectErrno = errno;  // interrupted: it goes on
  return -1;
}

void socketConnect(Engine& e, MemberCall& m) {
  const std::string& host = m.args.str[0];
  int32_t port = intArg(m, 1);
  SocketRecord& r = record(e, m);
  const int32_t family = m.ev ? r.family : 2;
  Address a = addressOf(family, static_cast<uint16_t>(port), resolveHost(host));
  int fd = makeSocket(e, family, r.type, r.protocol);
  if (fd < 0) {
    r.handle = -1;
    pushNumber(m, -1);
    return;
  }
  uint32_t h = adopt(e, fd);
  r.handle = static_cast<int32_t>(h);
  if (m.ev && r.notifyMessage > 1024) {
    if (int64_t form = notifyForm(e, r); form >= 0) {
      pushNumber(m, connectNotifying(e, h, a, static_cast<uint32_t>(form), r));
      return;
    }
  }
  bool connected = connectTo(e, fd, a);
  pushNumber(m, connected ? static_cast<double>(h) : -1.0);
}

// Accept never waits: -1 when no connection is pending.
int64_t acceptOn(Engine& e, int32_t handle) {
  OpenSocket* s = openSocket(e, handle);
  if (!s) {
    notOurs(e);
    return -1;
  }
  pollfd p{s->fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) {
    noteError(e, EAGAIN);
    return -1;
  }
  int fd;
  do fd = ::accept4(s->fd, nullptr, nullptr, SOCK_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    noteError(e, errno);
    return -1;
  }
  return adopt(e, fd);
}

void socketAccept(Engine& e, MemberCall& m) {
  int32_t handle = truncInt(m.args.num[0]);
  record(e, m);
  int64_t h = acceptOn(e, handle);
  pushNumber(m, static_cast<double>(h));
}

void socketClose(Engine& e, MemberCall& m) {
  if (m.args.list.empty()) return;
  int64_t h = truncInt(m.args.list[0]);
  record(e, m);
  if (openSocket(e, h)) closeSocket(e, static_cast<uint32_t>(h));
}

// ---- Receiving ----

// Receive and Peek: up to n bytes (at most the text buffer's 32768).
std::string receiveText(Engine& e, int32_t handle, int32_t n, int flags, int32_t& count) {
  OpenSocket* s = openSocket(e, handle);
  if (!s) {
    notOurs(e);
    count = -1;
    return {};
  }
  std::string got(static_cast<size_t>(std::clamp<int32_t>(n, 0, static_cast<int32_t>(kReceiveLimit))), '\0');
  ssize_t r = receiveOnce(e, s->fd, got.data(), got.size(), flags);
  socketReceived(e, *s);
  count = static_cast<int32_t>(r);
  got.resize(r > 0 ? static_cast<size_t>(r) : 0);
  return got;
}

void socketReceive(Engine& e, MemberCall& m) {
  int32_t h = intArg(m, 0), n = intArg(m, 1);
  SocketRecord& r = record(e, m);
  int32_t count;
  std::string got = receiveText(e, h, n, 0, count);
  r.lastCount = count;
  if (m.ev)
    pushText(m, std::move(got));
  else
    e.strResult = std::move(got);
}

void socketPeek(Engine& e, MemberCall& m) {
  int32_t h = intArg(m, 0), n = intArg(m, 1);
  record(e, m);
  int32_t count;
  std::string got = receiveText(e, h, n, MSG_PEEK, count);
  if (m.ev)
    pushText(m, std::move(got));
  else
    e.strResult = std::move(got);
}

// The bytes up to and including the next line feed. They are looked at
// with a peek and then taken exactly, so nothing after the line leaves the
// socket, and a line costs two calls instead of one per byte. The line
// ends early when the stream ends, a receive fails or (non-blocking) no
// more data is there; every byte received is kept. `complete` tells
// whether the line feed came.
std::string receiveLine(Engine& e, int fd, bool& complete, bool& failed) {
  std::string line;
  char buf[kReceiveLimit];
  complete = failed = false;
  while (line.size() < e.options.stringLimit) {
    size_t room = std::min(sizeof buf, e.options.stringLimit - line.size());
    ssize_t seen = receiveOnce(e, fd, buf, room, MSG_PEEK);
    if (seen <= 0) {
      failed = seen < 0;
      break;
    }
    const char* lf = static_cast<const char*>(std::memchr(buf, '\n', static_cast<size_t>(seen)));
    size_t take = lf ? static_cast<size_t>(lf - buf) + 1 : static_cast<size_t>(seen);
    ssize_t got = receiveOnce(e, fd, buf, take, 0);
    if (got <= 0) {
      failed = got < 0;
      break;
    }
    line.append(buf, static_cast<size_t>(got));
    if (line.back() == '\n') {
      complete = true;
      break;
    }
  }
  return line;
}

// ReceiveLine: the line without its line feed (a carriage return before it
// stays). The last count is the bytes kept; -1 when nothing came.
void socketReceiveLine(Engine& e, MemberCall& m) {
  int32_t h = intArg(m, 0);
  SocketRecord& r = record(e, m);
  std::string line;
  OpenSocket* s = openSocket(e, h);
  if (s) {
    bool complete, failed;
    line = receiveLine(e, s->fd, complete, failed);
    socketReceived(e, *s);
    if (complete) line.pop_back();
    r.lastCount = complete || !line.empty() ? static_cast<int32_t>(line.size()) : -1;
  } else {
    notOurs(e);
    r.lastCount = -1;
  }
  if (m.ev)
    pushText(m, std::move(line));
  else
    e.strResult = std::move(line);
}

// The single-byte receive: the byte (0 to 255), 0 when none came.
void socketReceiveByte(Engine& e, MemberCall& m) {
  int32_t h = truncInt(m.args.num[0]);
  SocketRecord& r = record(e, m);
  OpenSocket* s = openSocket(e, h);
  unsigned char b = 0;
  if (s) {
    ssize_t got = receiveOnce(e, s->fd, reinterpret_cast<char*>(&b), 1, 0);
    socketReceived(e, *s);
    r.lastCount = static_cast<int32_t>(got);
    if (got <= 0) b = 0;
  } else {
    notOurs(e);
    r.lastCount = -1;
  }
  pushNumber(m, b);
}

// ---- Sending ----

int64_t sendOn(Engine& e, int32_t handle, const char* data, size_t have, size_t total) {
  OpenSocket* s = openSocket(e, handle);
  if (!s) {
    notOurs(e);
    return -1;
  }
  return sendPadded(e, *s, data, have, total);
}

// SendBytes s, text, n: the first n bytes of the text, zeros past its end.
void socketSendBytes(Engine& e, MemberCall& m) {
  const auto& nums = m.args.list;
  const auto& texts = m.args.listText;
  int32_t h = nums.size() > 0 ? truncInt(nums[0]) : 0;
  static const std::string none;
  const std::string& data = texts.size() > 1 ? texts[1] : none;
  int32_t n = nums.size() > 2 ? truncInt(nums[2]) : 0;
  SocketRecord& r = record(e, m);
  size_t total = n > 0 ? static_cast<size_t>(n) : 0;
  r.lastCount = static_cast<int32_t>(sendOn(e, h, data.data(), data.size(), total));
}

void socketSendLine(Engine& e, MemberCall& m) {
  int32_t h = intArg(m, 0);
  std::string line = m.args.str[1] + '\n';
  SocketRecord& r = record(e, m);
  int64_t sent = sendOn(e, h, line.data(), line.size(), line.size());
  if (m.ev)
    pushNumber(m, static_cast<double>(sent));
  else
    r.lastCount = static_cast<int32_t>(sent);
}

void socketSendByte(Engine& e, MemberCall& m) {
  int32_t h = truncInt(m.args.num[0]);
  char b = static_cast<char>(truncInt(m.args.num[1]) & 0xFF);
  SocketRecord& r = record(e, m);
  r.lastCount = static_cast<int32_t>(sendOn(e, h, &b, 1, 1));
}

// ---- Readiness ----

void socketReadable(Engine& e, MemberCall& m) {
  int32_t h = intArg(m, 0);
  record(e, m);
  pushNumber(m, readyCount(e, {h}));
}

void socketSelectTwo(Engine& e, MemberCall& m) {
  int32_t a = intArg(m, 0), b = intArg(m, 1);
  record(e, m);
  pushNumber(m, readyCount(e, {a, b}));
}

// ---- Host and peer ----

// The local host's name, looked up for its official name; "127.0.0.1" when
// the system reports none.
void socketHostName(Engine& e, MemberCall& m) {
  record(e, m);
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) {
    pushText(m, "127.0.0.1");
    return;
  }
  std::string official = name;
  in_addr ip;
  lookUp(name, ip, &official);
  pushText(m, official);
}

void socketHostAddress(Engine& e, MemberCall& m) {
  record(e, m);
  char name[256] = {};
  in_addr ip{};
  if (gethostname(name, sizeof name - 1) != 0 || !lookUp(name, ip)) ip.s_addr = htonl(INADDR_LOOPBACK);
  pushText(m, dotted(ip));
}

// The peer's address; "" when the socket has none.
void socketPeerAddress(Engine& e, MemberCall& m) {
  int32_t h = intArg(m, 0);
  record(e, m);
  OpenSocket* s = openSocket(e, h);
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (!s || ::getpeername(s->fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (!s) notOurs(e);
    pushText(m, "");
    return;
  }
  char out[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    pushText(m, dotted(reinterpret_cast<const sockaddr_in&>(a).sin_addr));
    return;
  }
  const in6_addr& ip6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&ip6)) {
    in_addr ip;
    std::memcpy(&ip, &ip6.s6_addr[12], 4);
    pushText(m, dotted(ip));
    return;
  }
  inet_ntop(AF_INET6, &ip6, out, sizeof out);
  pushText(m, out);
}

// ---- The record's fields ----

template <int32_t SocketRecord::*Field>
void setField(Engine& e, MemberCall& m) {
  int32_t v = truncInt(m.args.num[0]);
  record(e, m).*Field = v;
}
template <int32_t SocketRecord::*Field>
void getField(Engine& e, MemberCall& m) {
  pushNumber(m, record(e, m).*Field);
}

void socketNotifyWindow(Engine& e, MemberCall& m) {
  lookupObject(e, m.args.object);
  record(e, m).notifyWindow = static_cast<int32_t>(m.args.object.number);
}

constexpr auto setType = setField<&SocketRecord::type>;
constexpr auto getType = getField<&SocketRecord::type>;
constexpr auto setProtocol = setField<&SocketRecord::protocol>;
constexpr auto getProtocol = getField<&SocketRecord::protocol>;
constexpr auto setFamily = setField<&SocketRecord::family>;
constexpr auto getFamily = getField<&SocketRecord::family>;
constexpr auto setNotifyMessage = setField<&SocketRecord::notifyMessage>;
constexpr auto getNotifyMessage = getField<&SocketRecord::notifyMessage>;
constexpr auto setNotifyEvents = setField<&SocketRecord::notifyEvents>;
constexpr auto getNotifyEvents = getField<&SocketRecord::notifyEvents>;
constexpr auto setTag = setField<&SocketRecord::tag>;
constexpr auto getTag = getField<&SocketRecord::tag>;
constexpr auto getLastCount = getField<&SocketRecord::lastCount>;
constexpr auto getHandle = getField<&SocketRecord::handle>;

}  // namespace

int32_t socketError(int err) {
  if (err == 0) return 0;
  for (const auto& [code, number] : kErrorNumbers)
    if (code == err) return number;
  return kErrorOther;
}

int socketDescriptor(const Engine& e, int64_t handle) {
  if (handle <= 0 || handle > UINT32_MAX) return -1;
  auto it = e.sockets.open.find(static_cast<uint32_t>(handle));
  return it == e.sockets.open.end() ? -1 : it->second.fd;
}

void closeSockets(Engine& e) {
  while (!e.sockets.open.empty()) closeSocket(e, e.sockets.open.begin()->first);
}

SocketState::~SocketState() {
  for (auto& [handle, s] : open) ::close(s.fd);
}

void addSocketMembers(std::vector<MemberRow>& rows) {
#include "objects/socket.def"
}

}  // namespace bas
