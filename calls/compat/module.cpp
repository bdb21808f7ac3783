// The built-in modules: their names, the function rows, the call into a
// handler, checked access to the program's memory, and the last error.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "calls/compat/compat.h"
#include "calls/compat/handlers.h"
#include "calls/compat/serial.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "interp/system.h"

namespace bas {

namespace {

// Each COMPAT entry of functions.def expands to one row: its library, its name as text, its
// arguments value and the handler compat_<name>.
constexpr CompatFunction kCompatFunctions[] = {
#define COMPAT(library, name, arguments) {CompatLibrary::library, #name, arguments, compat_##name},
#include "calls/compat/functions.def"
#undef COMPAT
};

// A module's handle is the address of its row here, which isCompatModule and compatFunction depend
// on.
constexpr CompatModule kModules[] = {
    {CompatLibrary::Kernel32, "KERNEL32"},
    {CompatLibrary::User32, "USER32"},
    {CompatLibrary::Winmm, "WINMM"},
    {CompatLibrary::Shell32, "SHELL32"},
    {CompatLibrary::Wsock32, "WSOCK32"},
    {CompatLibrary::Ws2_32, "WS2_32"},
};

}  // namespace

const CompatModule* compatModule(const std::string& name) {
  std::string base = name;
  // A trailing ".dll" in any case is dropped first, so "kernel32.dll" finds the KERNEL32 row; the
  // name ".dll" alone stays whole.
  if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0) base.resize(base.size() - 4);
  for (const CompatModule& m : kModules)
    if (strcasecmp(base.c_str(), m.name) == 0) return &m;
  return nullptr;
}

// True only for pointers into kModules, so no other handle is ever cast to a CompatModule.
bool isCompatModule(const void* handle) {
  for (const CompatModule& m : kModules)
    if (handle == &m) return true;
  return false;
}

const CompatFunction* compatFunction(const void* handle, const std::string& name) {
  if (!isCompatModule(handle)) return nullptr;
  CompatLibrary library = static_cast<const CompatModule*>(handle)->library;
  // Function names compare with case, and the first row of that library with the name wins.
  for (const CompatFunction& f : kCompatFunctions)
    if (f.library == library && name == f.name) return &f;
  return nullptr;
}

void compatMissingHint(const void* handle, const std::string& function) {
  if (!isCompatModule(handle)) return;
  std::fprintf(stderr, "basrt: %s of %s is not provided on Linux (docs/compat.md lists what is)\n",
               function.c_str(), static_cast<const CompatModule*>(handle)->name);
}

int64_t callCompat(Engine& e, const CompatFunction& f, const int64_t* slots, size_t count) {
  CompatCall call(e, slots, count);
  return f.handler(e, call);
}

// Stores code for GetLastError and passes result through, so a handler can end with "return
// setError(e, code, failureValue)".
uint32_t setError(Engine& e, uint32_t code, uint32_t result) {
  e.compat.lastError = code;
  return result;
}

CompatState::CompatState() = default;
CompatState::~CompatState() = default;

// ---- Checked access to the program's memory ----

bool CompatCall::ours(uint32_t addr, size_t n) const {
  // Zero bytes always pass, even at address 0, so empty reads and writes need no valid pointer.
  if (n == 0) return true;
  // Address 0 is refused; otherwise all n bytes from addr must lie in the arena.
  return addr != 0 && e_.stores.arena.holds(reinterpret_cast<const void*>(uintptr_t{addr}), n);
}

void CompatCall::check(uint32_t addr, size_t n, bool write) const {
  if (!ours(addr, n)) fail(accessViolationText(write, addr));
}

void CompatCall::read(uint32_t addr, void* out, size_t n) const {
  check(addr, n, false);
  if (n) std::memcpy(out, reinterpret_cast<const void*>(uintptr_t{addr}), n);
}

void CompatCall::write(uint32_t addr, const void* in, size_t n) const {
  check(addr, n, true);
  if (n) std::memcpy(reinterpret_cast<void*>(uintptr_t{addr}), in, n);
}

uint32_t CompatCall::readU32(uint32_t addr) const {
  uint32_t v;
  read(addr, &v, 4);
  return v;
}

void CompatCall::writeU32(uint32_t addr, uint32_t v) const {
  // A zero address is skipped, so optional out-values may be null; any other address is still
  // checked.
  if (addr) write(addr, &v, 4);
}

std::string CompatCall::readText(uint32_t addr, size_t limit) const {
  std::string out;
  if (!addr) return out;
  // Each byte is checked as it is read, so text that runs out of the arena fails at that byte;
  // limit 4 on "hello" gives "hell".
  for (uint32_t a = addr; out.size() < limit; ++a) {
    char ch;
    read(a, &ch, 1);
    if (!ch) break;
    out += ch;
  }
  return out;
}

uint32_t CompatCall::writeText(uint32_t addr, uint32_t size, const std::string& text) const {
  // With no room nothing is written, not even a terminator.
  if (size == 0) return 0;
  // One byte is kept for the terminator: "hello" with size 4 writes "hel" and a zero, returning 3.
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(text.size(), size - 1));
  write(addr, text.data(), n);
  write(addr + n, "", 1);
  return n;
}

// ---- The last error ----

uint32_t compat_GetLastError(Engine& e, CompatCall&) { return e.compat.lastError; }

uint32_t compat_SetLastError(Engine& e, CompatCall& c) {
  e.compat.lastError = c.u32(0);
  return 0;
}

}  // namespace bas
