// kernel32's files and serial ports, on Linux terminal devices.
//
// CreateFileA of "COMn" (1 to 256, also "\\.\COMn") opens the device that
// serialDevice() names, exclusively (TIOCEXCL for other users, flock for
// everyone, root included: TIOCEXCL does not stop root), in raw mode: bytes
// pass unchanged both ways. The device control block maps onto termios2, so
// any baud rate the driver can make is set as a number (BOTHER), not only
// the standard ones. Reads wait with poll() and follow the platform's five
// timeouts exactly (readWithTimeouts). The port is named by a handle from
// the engine's handle table; the descriptor never leaves this file.
//
// The standard handles (GetStdHandle) read and write through ReadFile and
// WriteFile too: output through the console unit, input from standard input;
// so do the handles of file streams (their FileHandle), at the file's
// position, which the stream shares.
#include "calls/compat/serial.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calls/compat/compat.h"
#include "calls/compat/handlers.h"
#include "classes/streams.h"
#include "engine/engine.h"
#include "interp/console.h"
#include "objects/objects.h"

namespace bas {

// The platform's values the layer uses, by name.
namespace {

constexpr uint32_t kInvalidHandle = 0xFFFFFFFF;
constexpr uint32_t kForever = 0xFFFFFFFF;  // MAXDWORD in the timeouts

// Byte offsets of the device control block (28 bytes).
namespace dcb {
constexpr size_t Length = 0, BaudRate = 4, Flags = 8, XonLim = 14, XoffLim = 16, ByteSize = 18, Parity = 19,
                 StopBits = 20, XonChar = 21, XoffChar = 22, ErrorChar = 23, EofChar = 24, EvtChar = 25, Size = 28;
// Bits of the flags word.
constexpr uint32_t Binary = 1u << 0, ParityCheck = 1u << 1, OutxCtsFlow = 1u << 2, OutxDsrFlow = 1u << 3,
                   DsrSensitivity = 1u << 6, TxContinueOnXoff = 1u << 7, OutX = 1u << 8, InX = 1u << 9,
                   ErrorCharOn = 1u << 10, NullDiscard = 1u << 11, AbortOnError = 1u << 14;
constexpr int DtrShift = 4, RtsShift = 12;  // two-bit fields
enum Line : uint32_t { LineDisable = 0, LineEnable = 1, LineHandshake = 2, LineToggle = 3 };
enum Parity : uint8_t { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
enum Stop : uint8_t { OneStop = 0, OneAndHalfStop = 1, TwoStop = 2 };
}  // namespace dcb

// Byte offsets of the status block of ClearCommError (12 bytes).
namespace comstat {
constexpr size_t Flags = 0, InQueue = 4, OutQueue = 8, Size = 12;
constexpr uint32_t CtsHold = 1u << 0, XoffHold = 1u << 3;
}  // namespace comstat

// Error bits of ClearCommError.
namespace ce {
constexpr uint32_t Overrun = 0x2, RxParity = 0x4, Frame = 0x8, Break = 0x10;
}

// Modem status bits of GetCommModemStatus.
namespace ms {
constexpr uint32_t CtsOn = 0x10, DsrOn = 0x20, RingOn = 0x40, RlsdOn = 0x80;
}

// EscapeCommFunction codes and PurgeComm flags.
enum Escape : uint32_t { SetXoff = 1, SetXon = 2, SetRts = 3, ClrRts = 4, SetDtr = 5, ClrDtr = 6, ResetDev = 7,
                         SetBreak = 8, ClrBreak = 9 };
namespace purge {
constexpr uint32_t TxAbort = 1, RxAbort = 2, TxClear = 4, RxClear = 8;
}

// The standard handles by GetStdHandle's numbers.
constexpr int kStdInput = 0, kStdOutput = 1, kStdError = 2;

// ---- Helpers ----

uint16_t get16(const uint8_t* b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t get32(const uint8_t* b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
void put16(uint8_t* b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

DeviceControl decodeControl(const uint8_t* b) {
  DeviceControl d;
  d.baudRate = get32(b, dcb::BaudRate);
  d.flags = get32(b, dcb::Flags);
  d.xonLimit = get16(b, dcb::XonLim);
  d.xoffLimit = get16(b, dcb::XoffLim);
  d.byteSize = b[dcb::ByteSize];
  d.parity = b[dcb::Parity];
  d.stopBits = b[dcb::StopBits];
  d.xonChar = b[dcb::XonChar];
  d.xoffChar = b[dcb::XoffChar];
  d.errorChar = b[dcb::ErrorChar];
  d.eofChar = b[dcb::EofChar];
  d.evtChar = b[dcb::EvtChar];
  return d;
}

void encodeControl(const DeviceControl& d, uint8_t* b) {
  std::memset(b, 0, dcb::Size);
  put32(b, dcb::Length, dcb::Size);
  put32(b, dcb::BaudRate, d.baudRate);
  put32(b, dcb::Flags, d.flags);
  put16(b, dcb::XonLim, d.xonLimit);
  put16(b, dcb::XoffLim, d.xoffLimit);
  b[dcb::ByteSize] = d.byteSize;
  b[dcb::Parity] = d.parity;
  b[dcb::StopBits] = d.stopBits;
  b[dcb::XonChar] = d.xonChar;
  b[dcb::XoffChar] = d.xoffChar;
  b[dcb::ErrorChar] = d.errorChar;
  b[dcb::EofChar] = d.eofChar;
  b[dcb::EvtChar] = d.evtChar;
}

uint32_t lineControl(uint32_t flags, int shift) { return flags >> shift & 3; }
void setLineControl(uint32_t& flags, int shift, uint32_t v) { flags = (flags & ~(3u << shift)) | (v & 3) << shift; }

bool getTermios(int fd, termios2& t) { return ioctl(fd, TCGETS2, &t) == 0; }

// Raises or drops a modem line (TIOCM_DTR, TIOCM_RTS). Devices without
// modem lines (pseudo-terminals) ignore it.
void setLine(int fd, int line, bool on) {
  int bits = line;
  ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

uint32_t errorOf(int err) {
  switch (err) {
    case ENOENT: case ENXIO: case ENODEV: return winerr::FileNotFound;
    case EACCES: case EPERM: case EBUSY: case EWOULDBLOCK: return winerr::AccessDenied;
    case EINVAL: return winerr::InvalidParameter;
    case EBADF: return winerr::InvalidHandle;
    default: return winerr::GenFailure;
  }
}

int64_t nowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

SerialPort* portOf(Engine& e, uint32_t handle) {
  auto it = e.compat.ports.find(handle);
  return it == e.compat.ports.end() ? nullptr : it->second.get();
}

// The standard handle's number (0 input, 1 output, 2 error), or -1.
int stdHandleOf(Engine& e, uint32_t handle) {
  const HandleEntry* h = findHandle(e, handle);
  return h && h->kind == HandleEntry::StdHandle ? static_cast<int>(h->record) : -1;
}

// ---- Opening ----

// Raw mode: no line editing, echo, signals, translations or flow control;
// reads return what has arrived (poll does the waiting).
bool makeRaw(int fd) {
  termios2 t;
  if (!getTermios(fd, t)) return false;
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK | IUCLC);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~CRTSCTS;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return ioctl(fd, TCSETS2, &t) == 0;
}

uint32_t openSerial(Engine& e, int port) {
  std::string device = serialDevice(port);
  int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return setError(e, errorOf(errno), kInvalidHandle);
  if (!isatty(fd)) {
    close(fd);
    return setError(e, winerr::FileNotFound, kInvalidHandle);
  }
  // One opener at a time, as on the platform; the lock goes with the
  // descriptor, so a program that ends releases the port.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0 || !makeRaw(fd)) {
    int err = errno;
    close(fd);
    return setError(e, err == EWOULDBLOCK ? winerr::AccessDenied : errorOf(err), kInvalidHandle);
  }
  auto p = std::make_unique<SerialPort>(fd, device);
  setLineControl(p->control.flags, dcb::DtrShift, dcb::LineEnable);
  setLineControl(p->control.flags, dcb::RtsShift, dcb::LineEnable);
  p->control.flags |= dcb::Binary;
  setLine(fd, TIOCM_DTR, true);
  setLine(fd, TIOCM_RTS, true);
  uint32_t h = newHandle(e, HandleEntry::Device, 0);
  e.compat.ports[h] = std::move(p);
  return h;
}

// ---- Device control block <-> termios ----

DeviceControl readControl(const SerialPort& p) {
  DeviceControl d = p.control;
  termios2 t;
  if (!getTermios(p.fd(), t)) return d;
  d.baudRate = t.c_ospeed;
  switch (t.c_cflag & CSIZE) {
    case CS5: d.byteSize = 5; break;
    case CS6: d.byteSize = 6; break;
    case CS7: d.byteSize = 7; break;
    default: d.byteSize = 8; break;
  }
  if (!(t.c_cflag & PARENB))
    d.parity = dcb::NoParity;
  else if (t.c_cflag & CMSPAR)
    d.parity = t.c_cflag & PARODD ? dcb::MarkParity : dcb::SpaceParity;
  else
    d.parity = t.c_cflag & PARODD ? dcb::OddParity : dcb::EvenParity;
  if (!(t.c_cflag & CSTOPB))
    d.stopBits = dcb::OneStop;
  else
    d.stopBits = p.control.stopBits == dcb::OneAndHalfStop ? dcb::OneAndHalfStop : dcb::TwoStop;
  auto flag = [&](uint32_t bit, bool on) { d.flags = on ? d.flags | bit : d.flags & ~bit; };
  flag(dcb::Binary, true);
  flag(dcb::ParityCheck, t.c_iflag & INPCK);
  flag(dcb::OutxCtsFlow, t.c_cflag & CRTSCTS);
  flag(dcb::OutX, t.c_iflag & IXON);
  flag(dcb::InX, t.c_iflag & IXOFF);
  if (t.c_cflag & CRTSCTS)
    setLineControl(d.flags, dcb::RtsShift, dcb::LineHandshake);
  else if (lineControl(d.flags, dcb::RtsShift) == dcb::LineHandshake)
    setLineControl(d.flags, dcb::RtsShift, dcb::LineEnable);
  d.xonChar = t.c_cc[VSTART];
  d.xoffChar = t.c_cc[VSTOP];
  return d;
}

bool validControl(const DeviceControl& d) {
  if (d.baudRate == 0 || d.byteSize < 5 || d.byteSize > 8 || d.parity > dcb::SpaceParity ||
      d.stopBits > dcb::TwoStop)
    return false;
  // Five data bits go with one or one and a half stop bits, more with one or two.
  if (d.byteSize == 5 && d.stopBits == dcb::TwoStop) return false;
  if (d.byteSize > 5 && d.stopBits == dcb::OneAndHalfStop) return false;
  return true;
}

// Applies a block: speed (any number, through BOTHER), frame, flow control
// and the DTR and RTS lines. DTR handshaking has no Linux counterpart (the
// line is raised); RTS toggling neither (the line is raised).
uint32_t applyControl(Engine& e, SerialPort& p, const DeviceControl& d) {
  if (!validControl(d)) return setError(e, winerr::InvalidParameter);
  termios2 t;
  if (!getTermios(p.fd(), t)) return setError(e, errorOf(errno));
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= BOTHER | CLOCAL | CREAD;  // input speed bits 0: the same as output
  t.c_ispeed = t.c_ospeed = d.baudRate;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[d.byteSize - 5];
  switch (d.parity) {
    case dcb::OddParity: t.c_cflag |= PARENB | PARODD; break;
    case dcb::EvenParity: t.c_cflag |= PARENB; break;
    case dcb::MarkParity: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case dcb::SpaceParity: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (d.stopBits != dcb::OneStop) t.c_cflag |= CSTOPB;
  uint32_t rts = lineControl(d.flags, dcb::RtsShift);
  if ((d.flags & dcb::OutxCtsFlow) || rts == dcb::LineHandshake) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | INPCK);
  if (d.flags & dcb::OutX) t.c_iflag |= IXON;
  if (d.flags & dcb::InX) t.c_iflag |= IXOFF;
  if (d.parity != dcb::NoParity && (d.flags & dcb::ParityCheck)) t.c_iflag |= INPCK;
  t.c_cc[VSTART] = d.xonChar;
  t.c_cc[VSTOP] = d.xoffChar;
  if (ioctl(p.fd(), TCSETS2, &t) != 0) return setError(e, errorOf(errno));
  setLine(p.fd(), TIOCM_DTR, lineControl(d.flags, dcb::DtrShift) != dcb::LineDisable);
  if (rts != dcb::LineHandshake) setLine(p.fd(), TIOCM_RTS, rts != dcb::LineDisable);
  p.control = d;
  return 1;
}

// ---- BuildCommDCBA: the mode strings ----

std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

bool parseNumber(const std::string& s, uint32_t& out) {
  if (s.empty() || s.size() > 9) return false;
  out = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
    out = out * 10 + static_cast<uint32_t>(ch - '0');
  }
  return true;
}

// Two-digit baud rates of the short form stand for the standard rates.
uint32_t shortBaud(uint32_t v) {
  switch (v) {
    case 11: return 110;
    case 15: return 150;
    case 30: return 300;
    case 60: return 600;
    case 12: return 1200;
    case 24: return 2400;
    case 48: return 4800;
    case 96: return 9600;
    case 19: return 19200;
    default: return v;
  }
}

bool parseParity(const std::string& v, uint8_t& out) {
  static const char kLetters[] = "noems";
  if (v.size() != 1) return false;
  const char* at = std::strchr(kLetters, v[0]);
  if (!at || !*at) return false;
  out = static_cast<uint8_t>(at - kLetters);
  return true;
}

bool parseStop(const std::string& v, uint8_t& out) {
  if (v == "1") out = dcb::OneStop;
  else if (v == "1.5") out = dcb::OneAndHalfStop;
  else if (v == "2") out = dcb::TwoStop;
  else return false;
  return true;
}

bool parseOnOff(const std::string& v, bool& out) {
  if (v == "on") out = true;
  else if (v == "off") out = false;
  else return false;
  return true;
}

// The keyword form: "baud=9600 parity=n data=8 stop=1 xon=off dtr=on ...".
bool parseKeywords(const std::vector<std::string>& words, DeviceControl& d) {
  for (const std::string& w : words) {
    size_t eq = w.find('=');
    if (eq == std::string::npos) return false;
    std::string key = w.substr(0, eq), v = w.substr(eq + 1);
    uint32_t n;
    bool on;
    auto flag = [&](uint32_t bit) {
      if (!parseOnOff(v, on)) return false;
      d.flags = on ? d.flags | bit : d.flags & ~bit;
      return true;
    };
    bool ok = true;
    if (key == "baud") ok = parseNumber(v, n) && n && (d.baudRate = shortBaud(n), true);
    else if (key == "parity") ok = parseParity(v, d.parity);
    else if (key == "data") ok = parseNumber(v, n) && n >= 5 && n <= 8 && (d.byteSize = static_cast<uint8_t>(n), true);
    else if (key == "stop") ok = parseStop(v, d.stopBits);
    else if (key == "xon") ok = flag(dcb::OutX) && flag(dcb::InX);
    else if (key == "odsr") ok = flag(dcb::OutxDsrFlow);
    else if (key == "octs") ok = flag(dcb::OutxCtsFlow);
    else if (key == "idsr") ok = flag(dcb::DsrSensitivity);
    else if (key == "to") ok = parseOnOff(v, on);  // write time-outs: the timeouts say it
    else if (key == "dtr" || key == "rts") {
      int shift = key == "dtr" ? dcb::DtrShift : dcb::RtsShift;
      uint32_t mode = 0;
      if (v == "on") mode = dcb::LineEnable;
      else if (v == "off") mode = dcb::LineDisable;
      else if (v == "hs") mode = dcb::LineHandshake;
      else if (v == "tg" && key == "rts") mode = dcb::LineToggle;
      else ok = false;
      if (ok) setLineControl(d.flags, shift, mode);
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

// The comma form: "9600,n,8,1" with an optional fifth field "x" (XON/XOFF)
// or "p" (hardware handshake).
bool parseCommas(const std::string& s, DeviceControl& d) {
  std::vector<std::string> f;
  size_t from = 0;
  for (;;) {
    size_t comma = s.find(',', from);
    std::string part = s.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    while (!part.empty() && part.front() == ' ') part.erase(0, 1);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    f.push_back(part);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (f.size() > 5) return false;
  uint32_t n;
  if (!parseNumber(f[0], n) || n == 0) return false;
  d.baudRate = shortBaud(n);
  if (f.size() > 1 && !f[1].empty() && !parseParity(f[1], d.parity)) return false;
  if (f.size() > 2 && !f[2].empty()) {
    if (!parseNumber(f[2], n) || n < 5 || n > 8) return false;
    d.byteSize = static_cast<uint8_t>(n);
  }
  if (f.size() > 3 && !f[3].empty() && !parseStop(f[3], d.stopBits)) return false;
  d.flags &= ~(dcb::OutX | dcb::InX | dcb::OutxCtsFlow | dcb::OutxDsrFlow);
  setLineControl(d.flags, dcb::DtrShift, dcb::LineEnable);
  setLineControl(d.flags, dcb::RtsShift, dcb::LineEnable);
  if (f.size() > 4) {
    if (f[4] == "x") {
      d.flags |= dcb::OutX | dcb::InX;
    } else if (f[4] == "p") {
      d.flags |= dcb::OutxCtsFlow | dcb::OutxDsrFlow;
      setLineControl(d.flags, dcb::DtrShift, dcb::LineHandshake);
      setLineControl(d.flags, dcb::RtsShift, dcb::LineHandshake);
    } else if (!f[4].empty()) {
      return false;
    }
  }
  return true;
}

bool parseMode(std::string s, DeviceControl& d) {
  s = lower(s);
  // An optional port name in front: "com1:" or "com1 ".
  if (s.rfind("com", 0) == 0) {
    size_t i = 3;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i < s.size() && s[i] == ':') ++i;
    s.erase(0, i);
  }
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) words.push_back(s.substr(i, j - i));
    i = j;
  }
  if (words.empty()) return false;
  if (words[0].find('=') != std::string::npos) return parseKeywords(words, d);
  std::string joined;
  for (const std::string& w : words) joined += w;
  return parseCommas(joined, d);
}

// ---- Reading and writing ----

// Bytes waiting to be read now.
int available(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// Waits up to `ms` (negative: no limit) for the port to be readable;
// false on timeout.
bool waitReadable(int fd, int64_t ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int r = poll(&p, 1, ms < 0 ? -1 : static_cast<int>(std::min<int64_t>(ms, 1 << 30)));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Reads what is there, up to `want` bytes; -1 when the device failed.
ssize_t readSome(int fd, uint8_t* out, size_t want) {
  for (;;) {
    ssize_t n = ::read(fd, out, want);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return -1;
  }
}

// The platform's read timeouts:
// - interval MAXDWORD, multiplier and constant 0: return at once with what
//   has arrived, even nothing;
// - interval and multiplier MAXDWORD, constant between: return at once
//   with what has arrived; with nothing, with the first bytes to arrive
//   within the constant, else nothing;
// - otherwise a total timeout of multiplier x bytes asked + constant (when
//   either is non-zero) and an interval timeout between two bytes, counted
//   from the first byte (when neither 0 nor MAXDWORD); with neither, the
//   read waits for every byte asked.
// Returns the bytes read, or -1 when the device failed.
ssize_t readWithTimeouts(const SerialPort& p, uint8_t* out, size_t want) {
  const CommTimeouts& t = p.timeouts;
  int fd = p.fd();
  if (want == 0) return 0;
  if (t.readInterval == kForever && t.readMultiplier == 0 && t.readConstant == 0) return readSome(fd, out, want);
  if (t.readInterval == kForever && t.readMultiplier == kForever && t.readConstant != 0 &&
      t.readConstant != kForever) {
    if (available(fd) == 0 && !waitReadable(fd, t.readConstant)) return 0;
    return readSome(fd, out, want);
  }
  int64_t start = nowMs();
  bool total = t.readMultiplier != 0 || t.readConstant != 0;
  int64_t deadline = start + int64_t{t.readMultiplier} * static_cast<int64_t>(want) + t.readConstant;
  bool interval = t.readInterval != 0 && t.readInterval != kForever;
  size_t got = 0;
  int64_t lastByte = 0;
  while (got < want) {
    int64_t wait = -1;
    int64_t now = nowMs();
    if (total) wait = std::max<int64_t>(0, deadline - now);
    if (interval && got > 0) {
      int64_t gap = std::max<int64_t>(0, lastByte + t.readInterval - now);
      wait = wait < 0 ? gap : std::min(wait, gap);
    }
    if (!waitReadable(fd, wait)) break;
    ssize_t n = readSome(fd, out + got, want - got);
    if (n < 0) return got ? static_cast<ssize_t>(got) : -1;
    if (n == 0) {  // readable but empty: the other side hung up
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 0) > 0 && (q.revents & (POLLHUP | POLLERR))) break;
      continue;
    }
    got += static_cast<size_t>(n);
    lastByte = nowMs();
  }
  return static_cast<ssize_t>(got);
}

// Writes all bytes within the write timeout (multiplier x bytes + constant;
// none when both are 0). Returns the bytes written, or -1 on a failure.
ssize_t writeWithTimeouts(const SerialPort& p, const uint8_t* in, size_t n) {
  const CommTimeouts& t = p.timeouts;
  bool total = t.writeMultiplier != 0 || t.writeConstant != 0;
  int64_t deadline = nowMs() + int64_t{t.writeMultiplier} * static_cast<int64_t>(n) + t.writeConstant;
  size_t done = 0;
  while (done < n) {
    ssize_t k = ::write(p.fd(), in + done, n - done);
    if (k > 0) {
      done += static_cast<size_t>(k);
      continue;
    }
    if (k < 0 && errno != EAGAIN && errno != EINTR) return done ? static_cast<ssize_t>(done) : -1;
    int64_t wait = total ? std::max<int64_t>(0, deadline - nowMs()) : -1;
    pollfd q{p.fd(), POLLOUT, 0};
    int r = poll(&q, 1, wait < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait, 1 << 30)));
    if (r == 0) break;
  }
  return static_cast<ssize_t>(done);
}

// The input of the standard input handle: the unit's unread input first.
ssize_t readStdInput(Engine& e, uint8_t* out, size_t want) {
  std::string& pending = e.console.input;
  if (!pending.empty()) {
    size_t n = std::min(want, pending.size());
    std::memcpy(out, pending.data(), n);
    pending.erase(0, n);
    return static_cast<ssize_t>(n);
  }
  for (;;) {
    ssize_t n = ::read(0, out, want);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

SerialPort::~SerialPort() {
  if (fd_ >= 0) close(fd_);
}

std::string serialDevice(int n) {
  std::string var = "BASRT_COM" + std::to_string(n);
  if (const char* v = std::getenv(var.c_str()); v && *v) return v;
  return "/dev/ttyS" + std::to_string(n - 1);
}

int serialPortNumber(const std::string& name) {
  std::string s = name;
  if (s.size() > 4 && (s.compare(0, 4, "\\\\.\\") == 0 || s.compare(0, 4, "//./") == 0)) s.erase(0, 4);
  if (s.size() < 4 || strncasecmp(s.c_str(), "com", 3) != 0) return 0;
  if (s.back() == ':') s.pop_back();
  uint32_t n;
  if (!parseNumber(s.substr(3), n) || s[3] == '0' || n < 1 || n > 256) return 0;
  return static_cast<int>(n);
}

// ---- The functions ----

// CreateFileA(name, access, share, security, disposition, flags, template).
// Serial ports only; other names fail as not found.
uint32_t compat_CreateFileA(Engine& e, CompatCall& c) {
  std::string name = c.readText(c.u32(0), 4096);
  int port = serialPortNumber(name);
  if (!port) return setError(e, winerr::FileNotFound, kInvalidHandle);
  return openSerial(e, port);
}

// ReadFile(handle, buffer, bytes, &read, overlapped).
uint32_t compat_ReadFile(Engine& e, CompatCall& c) {
  uint32_t handle = c.u32(0), buffer = c.u32(1), want = c.u32(2), readOut = c.u32(3);
  SerialPort* p = portOf(e, handle);
  int which = stdHandleOf(e, handle);
  FileStream* file = fileStreamOfHandle(e, handle);
  if (!p && which != kStdInput && !file) return setError(e, winerr::InvalidHandle);
  c.check(buffer, want, true);  // before anything is read from the port
  c.writeU32(readOut, 0);
  std::vector<uint8_t> bytes(want);
  consoleFlush(e);  // what the program wrote is visible while it waits
  ssize_t n = p      ? readWithTimeouts(*p, bytes.data(), want)
              : file ? static_cast<ssize_t>(file->read(bytes.data(), want))
                     : readStdInput(e, bytes.data(), want);
  if (n < 0) return setError(e, p ? winerr::GenFailure : errorOf(errno));
  c.write(buffer, bytes.data(), static_cast<size_t>(n));
  c.writeU32(readOut, static_cast<uint32_t>(n));
  return 1;
}

// WriteFile(handle, buffer, bytes, &written, overlapped).
uint32_t compat_WriteFile(Engine& e, CompatCall& c) {
  uint32_t handle = c.u32(0), buffer = c.u32(1), count = c.u32(2), writtenOut = c.u32(3);
  SerialPort* p = portOf(e, handle);
  int which = stdHandleOf(e, handle);
  FileStream* file = fileStreamOfHandle(e, handle);
  if (!p && which != kStdOutput && which != kStdError && !file) return setError(e, winerr::InvalidHandle);
  c.check(buffer, count, false);  // before any memory is taken for a count
  std::vector<uint8_t> bytes(count);
  c.read(buffer, bytes.data(), count);
  c.writeU32(writtenOut, 0);
  ssize_t n = static_cast<ssize_t>(count);
  if (p) {
    n = writeWithTimeouts(*p, bytes.data(), count);
  } else if (file) {
    try {
      file->write(bytes.data(), count);
    } catch (const BasError&) {
      return setError(e, winerr::DiskFull);
    }
  } else if (which == kStdOutput) {
    stdoutWrite(e, std::string_view(reinterpret_cast<const char*>(bytes.data()), count));
  } else {
    consoleFlush(e);
    for (size_t done = 0; done < count;) {
      ssize_t k = ::write(2, bytes.data() + done, count - done);
      if (k <= 0 && errno != EINTR) break;
      if (k > 0) done += static_cast<size_t>(k);
    }
  }
  if (n < 0) return setError(e, winerr::GenFailure);
  c.writeU32(writtenOut, static_cast<uint32_t>(n));
  return 1;
}

uint32_t compat_CloseHandle(Engine& e, CompatCall& c) {
  uint32_t handle = c.u32(0);
  if (e.compat.ports.erase(handle)) {
    dropHandle(e, handle);
    return 1;
  }
  if (stdHandleOf(e, handle) >= 0) return 1;  // the standard handles stay
  return setError(e, winerr::InvalidHandle);
}

uint32_t compat_FlushFileBuffers(Engine& e, CompatCall& c) {
  uint32_t handle = c.u32(0);
  if (SerialPort* p = portOf(e, handle)) {
    if (ioctl(p->fd(), TCSBRK, 1) != 0) return setError(e, errorOf(errno));  // waits until sent
    return 1;
  }
  if (stdHandleOf(e, handle) >= 0) {
    consoleFlush(e);
    return 1;
  }
  return setError(e, winerr::InvalidHandle);
}

// The functions below take a serial port's handle first.
#define PORT_OR_FAIL                                      \
  SerialPort* p = portOf(e, c.u32(0));                    \
  if (!p) return setError(e, winerr::InvalidHandle)

uint32_t compat_GetCommState(Engine& e, CompatCall& c) {
  PORT_OR_FAIL;
  uint8_t b[dcb::Size];
  encodeControl(readControl(*p), b);
  c.write(c.u32(1), b, dcb::Size);
  return 1;
}

uint32_t compat_SetCommState(Engine& e, CompatCall& c) {
  PORT_OR_FAIL;
  uint8_t b[dcb::Size];
  c.read(c.u32(1), b, dcb::Size);
  return applyControl(e, *p, decodeControl(b));
}

// BuildCommDCBA(mode text, &block): fills the block from a mode string,
// leaving the fields the string does not name as they are.
uint32_t compat_BuildCommDCBA(Engine& e, CompatCall& c) {
  std::string mode = c.readText(c.u32(0), 4096);
  uint8_t b[dcb::Size];
  c.read(c.u32(1), b, dcb::Size);
  DeviceControl d = decodeControl(b);
  if (!parseMode(mode, d)) return setError(e, winerr::InvalidParameter);
  d.flags |= dcb::Binary;
  if (d.parity != dcb::NoParity) d.flags |= dcb::ParityCheck;
  encodeControl(d, b);
  c.write(c.u32(1), b, dcb::Size);
  return 1;
}

uint32_t compat_GetCommTimeouts(Engine& e, CompatCall& c) {
  PORT_OR_FAIL;
  const CommTimeouts& t = p->timeouts;
  uint32_t v[5] = {t.readInterval, t.readMultiplier, t.readConstant, t.writeMultiplier, t.writeConstant};
  c.write(c.u32(1), v, sizeof v);
  return 1;
}

uint32_t compat_SetCommTimeouts(Engine& e, CompatCall& c) {
  PORT_OR_FAIL;
  uint32_t v[5];
  c.read(c.u32(1), v, sizeof v);
  p->timeouts = {v[0], v[1], v[2], v[3], v[4]};
  return 1;
}

// The driver's queues have the sizes Linux gives them.
uint32_t compat_SetupComm(Engine& e, CompatCall& c) {
  PORT_OR_FAIL;
  return 1;
}

uint32_t compat_PurgeComm(Engine& e, CompatCall& c) {
  PORT_OR_FAIL;
  uint32_t flags = c.u32(1);
  if (flags & ~(purge::TxAbort | purge::RxAbort | purge::TxClear | purge::RxClear))
    return setError(e, winerr::InvalidParameter);
  // Reads and writes here never run in the background: aborting is done.
  if (flags & purge::TxClear) ioctl(p->fd(), TCFLSH, TCOFLUSH);
  if (flags & purge::RxClear) ioctl(p->fd(), TCFLSH, TCIFLUSH);
  return 1;
}

// ClearCommError(handle, &errors, &status): the line errors since the last
// call (where the driver counts them) and the bytes in both queues.
uint32_t compat_ClearCommError(Engine& e, CompatCall& c) {
  PORT_OR_FAIL;
  uint32_t errors = 0;
  serial_icounter_struct ic{};
  if (ioctl(p->fd(), TIOCGICOUNT, &ic) == 0) {
    uint32_t now[4] = {static_cast<uint32_t>(ic.frame), static_cast<uint32_t>(ic.overrun),
                       static_cast<uint32_t>(ic.parity), static_cast<uint32_t>(ic.brk)};
    static constexpr uint32_t kBits[4] = {ce::Frame, ce::Overrun, ce::RxParity, ce::Break};
    for (int i = 0; i < 4; ++i) {
      if (now[i] != p->counted[i]) errors |= kBits[i];
      p->counted[i] = now[i];
    }
  }
  c.writeU32(c.u32(1), errors);
  if (uint32_t status = c.u32(2)) {
    uint8_t b[comstat::Size] = {};
    int out = 0, lines = 0;
    ioctl(p->fd(), TIOCOUTQ, &out);
    uint32_t flags = 0;
    if ((p->control.flags & dcb::OutxCtsFlow) && ioctl(p->fd(), TIOCMGET, &lines) == 0 && !(lines & TIOCM_CTS))
      flags |= comstat::CtsHold;
    put32(b, comstat::Flags, flags);
    put32(b, comstat::InQueue, static_cast<uint32_t>(available(p->fd())));
    put32(b, comstat::OutQueue, static_cast<uint32_t>(std::max(out, 0)));
    c.write(status, b, comstat::Size);
  }
  return 1;
}

uint32_t compat_EscapeCommFunction(Engine& e, CompatCall& c) {
  PORT_OR_FAIL;
  int fd = p->fd();
  switch (c.u32(1)) {
    case SetXoff: ioctl(fd, TCXONC, TCOOFF); break;
    case SetXon: ioctl(fd, TCXONC, TCOON); break;
    case SetRts: setLine(fd, TIOCM_RTS, true); break;
    case ClrRts: setLine(fd, TIOCM_RTS, false); break;
    case SetDtr: setLine(fd, TIOCM_DTR, true); break;
    case ClrDtr: setLine(fd, TIOCM_DTR, false); break;
    case ResetDev: break;
    case SetBreak: ioctl(fd, TIOCSBRK); break;
    case ClrBreak: ioctl(fd, TIOCCBRK); break;
    default: return setError(e, winerr::InvalidParameter);
  }
  return 1;
}

// The input lines; a device without them (a pseudo-terminal) shows them off.
uint32_t compat_GetCommModemStatus(Engine& e, CompatCall& c) {
  PORT_OR_FAIL;
  int lines = 0;
  uint32_t status = 0;
  if (ioctl(p->fd(), TIOCMGET, &lines) == 0) {
    if (lines & TIOCM_CTS) status |= ms::CtsOn;
    if (lines & TIOCM_DSR) status |= ms::DsrOn;
    if (lines & TIOCM_RI) status |= ms::RingOn;
    if (lines & TIOCM_CD) status |= ms::RlsdOn;
  }
  c.writeU32(c.u32(1), status);
  return 1;
}

uint32_t compat_SetCommBreak(Engine& e, CompatCall& c) {
  PORT_OR_FAIL;
  ioctl(p->fd(), TIOCSBRK);
  return 1;
}

uint32_t compat_ClearCommBreak(Engine& e, CompatCall& c) {
  PORT_OR_FAIL;
  ioctl(p->fd(), TIOCCBRK);
  return 1;
}

#undef PORT_OR_FAIL

}  // namespace bas
