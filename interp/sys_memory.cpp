// Raw memory and I/O ports: MEMCOPY, MEMFILL, PEEKSTR, MEMCMP, OUTB, OUTW,
// INP, INPWORD.
//
// Programs hand these statements addresses they got from VARPTR, records or
// external libraries. Every access goes through peek/poke, which copy with
// the kernel's checked copies (process_vm_readv/writev on the process
// itself), so an address that is not mapped with the access needed ends in
// the error "Access violation" naming the first bad byte, never in a fault.
#include <sys/uio.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define BASRT_HAVE_PORTS 1
#endif

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/builtins.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/system.h"

namespace bas {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kChunk = 65536;

// --- Access checks through the memory map ---

// How many bytes from addr (up to n) lie in consecutive mappings that allow
// the access. Used to name a faulting address, and to check access where
// the checked copies are not available.
size_t accessibleBytes(uintptr_t addr, size_t n, bool write) {
  FILE* f = std::fopen("/proc/self/maps", "re");
  if (!f) return 0;
  uintptr_t cur = addr, want = addr + n < addr ? UINTPTR_MAX : addr + n;
  char line[512];
  while (cur < want && std::fgets(line, sizeof line, f)) {
    unsigned long long start, end;
    char perms[8] = {};
    if (std::sscanf(line, "%llx-%llx %4s", &start, &end, perms) != 3) continue;
    if (end <= cur) continue;
    if (start > cur) break;  // a gap
    if (perms[0] != 'r' || (write && perms[1] != 'w')) break;
    cur = end;
  }
  std::fclose(f);
  return std::min<uintptr_t>(cur, want) - addr;
}

// Whether the kernel's checked copies work on this system (some sandboxes
// forbid them); without them the memory map is consulted before each access.
bool checkedCopies() {
  static const bool available = [] {
    char src = 1, dst = 0;
    iovec local{&dst, 1}, remote{&src, 1};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == 1 && dst == 1;
  }();
  return available;
}

[[noreturn]] void accessViolation(uintptr_t addr, size_t n, bool write) {
  fail(accessViolationText(write, addr + accessibleBytes(addr, n, write)));
}

// Reads n bytes at addr into out (one of our own buffers).
void peek(uintptr_t addr, void* out, size_t n) {
  if (n == 0) return;
  if (checkedCopies()) {
    iovec local{out, n}, remote{reinterpret_cast<void*>(addr), n};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n)) return;
  } else if (accessibleBytes(addr, n, false) == n) {
    std::memcpy(out, reinterpret_cast<const void*>(addr), n);
    return;
  }
  accessViolation(addr, n, false);
}

// Writes n bytes from in (one of our own buffers) to addr. A sandboxed run
// may read memory but never write it: a write through a damaged address
// could break the engine itself.
void poke(Engine& e, uintptr_t addr, const void* in, size_t n) {
  if (n == 0) return;
  if (e.options.sandbox) accessViolation(addr, 0, true);
  if (checkedCopies()) {
    iovec local{const_cast<void*>(in), n}, remote{reinterpret_cast<void*>(addr), n};
    if (process_vm_writev(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n)) return;
  } else if (accessibleBytes(addr, n, true) == n) {
    std::memcpy(reinterpret_cast<void*>(addr), in, n);
    return;
  }
  accessViolation(addr, n, true);
}

// Bytes from addr to the end of its page, at most n.
size_t toPageEnd(uintptr_t addr, size_t n) { return std::min(n, kPage - addr % kPage); }

uintptr_t address(double v) { return static_cast<uintptr_t>(truncInt64(v)); }

// --- Memory statements and functions ---

// Copies in one checked copy when the ranges are apart; otherwise through a
// buffer, chunk by chunk, in the direction that keeps overlapping ranges
// intact.
void stmtMemCopy(Engine& e) {
  uintptr_t dst = address(evalNum(e));
  uintptr_t src = address(evalNum(e));
  int32_t count = truncInt(evalNum(e));
  if (count <= 0 || dst == src) return;
  size_t n = static_cast<size_t>(count);
  bool apart = dst + n <= src || src + n <= dst;
  if (apart && checkedCopies() && !e.options.sandbox) {
    iovec local{reinterpret_cast<void*>(dst), n}, remote{reinterpret_cast<void*>(src), n};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n)) return;
    if (accessibleBytes(src, n, false) < n) accessViolation(src, n, false);
    accessViolation(dst, n, true);
  }
  uint8_t buf[kChunk];
  bool backward = dst > src && dst - src < n;
  for (size_t done = 0; done < n;) {
    size_t k = std::min(kChunk, n - done);
    size_t off = backward ? n - done - k : done;
    peek(src + off, buf, k);
    poke(e, dst + off, buf, k);
    done += k;
  }
}

void stmtMemFill(Engine& e) {
  uintptr_t dst = address(evalNum(e));
  uint8_t value = static_cast<uint8_t>(truncInt(evalNum(e)));
  int32_t count = truncInt(evalNum(e));
  if (count <= 0) return;
  size_t n = static_cast<size_t>(count);
  uint8_t buf[kChunk];
  std::memset(buf, value, std::min(n, kChunk));
  for (size_t done = 0; done < n;) {
    size_t k = std::min(kChunk, n - done);
    poke(e, dst + done, buf, k);
    done += k;
  }
}

void fnPeekStr(Engine& e, Eval& ev) {
  ev.pushStr(readCString(e, static_cast<uintptr_t>(roundInt64(evalNum(e)))));
}

// Reads k bytes at a and at b (one checked copy for both).
void peekTwo(uintptr_t a, uint8_t* x, uintptr_t b, uint8_t* y, size_t k) {
  if (checkedCopies()) {
    iovec local[2] = {{x, k}, {y, k}};
    iovec remote[2] = {{reinterpret_cast<void*>(a), k}, {reinterpret_cast<void*>(b), k}};
    ssize_t got = process_vm_readv(getpid(), local, 2, remote, 2, 0);
    if (got == static_cast<ssize_t>(2 * k)) return;
    if (got < static_cast<ssize_t>(k)) accessViolation(a, k, false);
    accessViolation(b, k, false);
  }
  peek(a, x, k);
  peek(b, y, k);
}

// Compares up to the first difference; bytes after it are not read.
void fnMemCmp(Engine& e, Eval& ev) {
  uintptr_t a = address(evalNum(e));
  uintptr_t b = address(evalNum(e));
  int32_t count = truncInt(evalNum(e));
  bool equal = true;
  uint8_t x[kPage], y[kPage];
  for (size_t left = count > 0 ? static_cast<size_t>(count) : 0; left > 0 && equal;) {
    size_t k = toPageEnd(b, toPageEnd(a, left));
    peekTwo(a, x, b, y, k);
    equal = std::memcmp(x, y, k) == 0;
    a += k, b += k, left -= k;
  }
  ev.pushNum(equal ? -1 : 0);
}

// --- I/O ports ---

// Port access needs the process's permission for the port (ioperm, which
// the system grants only to privileged processes); without it, or in a
// sandboxed run, the instruction is refused.
void allowPort(Engine& e, uint16_t port, int width) {
#ifdef BASRT_HAVE_PORTS
  if (!e.options.sandbox && ioperm(port, width, 1) == 0) return;
#else
  (void)e, (void)port, (void)width;
#endif
  fail("Privileged instruction");
}

void stmtOutB(Engine& e) {
  uint16_t port = static_cast<uint16_t>(truncInt(evalNum(e)));
  uint8_t value = static_cast<uint8_t>(truncInt(evalNum(e)));
  allowPort(e, port, 1);
#ifdef BASRT_HAVE_PORTS
  outb(value, port);
#else
  (void)value;
#endif
}

void stmtOutW(Engine& e) {
  uint16_t port = static_cast<uint16_t>(truncInt(evalNum(e)));
  uint16_t value = static_cast<uint16_t>(truncInt(evalNum(e)));
  allowPort(e, port, 2);
#ifdef BASRT_HAVE_PORTS
  outw(value, port);
#else
  (void)value;
#endif
}

void fnInp(Engine& e, Eval& ev) {
  uint16_t port = static_cast<uint16_t>(roundInt(evalNum(e)));
  allowPort(e, port, 1);
#ifdef BASRT_HAVE_PORTS
  ev.pushNum(inb(port));
#else
  ev.pushNum(0);
#endif
}

void fnInpWord(Engine& e, Eval& ev) {
  uint16_t port = static_cast<uint16_t>(roundInt(evalNum(e)));
  allowPort(e, port, 2);
#ifdef BASRT_HAVE_PORTS
  ev.pushNum(inw(port));
#else
  ev.pushNum(0);
#endif
}

}  // namespace

std::string accessViolationText(bool write, uintptr_t addr) {
  char msg[96];
  std::snprintf(msg, sizeof msg, "Access violation: %s of address %08" PRIXPTR, write ? "write" : "read", addr);
  return msg;
}

// Read a page at a time, so that a text ending just before an unmapped page
// reads without error.
std::string readCString(Engine& e, uintptr_t addr) {
  std::string s;
  if (addr == 0) return s;
  char buf[kPage];
  for (;;) {
    size_t k = toPageEnd(addr, kPage);
    peek(addr, buf, k);
    const void* zero = std::memchr(buf, 0, k);
    if (zero) {
      s.append(buf, static_cast<const char*>(zero) - buf);
      return s;
    }
    s.append(buf, k);
    checkLength(e, s.size());
    addr += k;
  }
}

void readMemory(uintptr_t addr, void* out, size_t n) { peek(addr, out, n); }
void writeMemory(Engine& e, uintptr_t addr, const void* in, size_t n) { poke(e, addr, in, n); }

void registerSysMemory(Dispatch& d) {
  d.bind(sub::MemCopy, stmtMemCopy);
  d.bind(sub::OutW, stmtOutW);
  d.bind(sub::OutB, stmtOutB);
  d.bind(sub::MemFill, stmtMemFill);
  d.bind(fn::PeekStr, fnPeekStr);
  d.bind(fn::InpWord, fnInpWord);
  d.bind(fn::Inp, fnInp);
  d.bind(fn::MemCmp, fnMemCmp);
}

}  // namespace bas
