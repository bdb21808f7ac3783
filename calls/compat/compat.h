// The compatibility layer: the system libraries of the platform the programs
// were written for (kernel32, user32, winmm, shell32), built in and
// implemented on Linux.
//
// A program reaches them through its ordinary external calls. The library
// name rule (calls/libraries.cpp) hands these names to compatModule(), whose
// answer stands in for a loaded library's handle; the call then finds the
// function in the module's rows (calls/compat/functions.def) instead of
// asking the dynamic loader, and runs its handler with the arguments as the
// 32-bit slots the call passed. Addresses in those slots are the program's:
// every structure and buffer behind them is read and written through the
// checked copies of CompatCall, which reach only the arena (our own memory
// below 2 GiB), never anything else the image may name.
//
// docs/compat.md lists the functions and what they mean on Linux.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bas {

class Engine;
class CompatCall;

using CompatHandler = uint32_t (*)(Engine&, CompatCall&);

enum class CompatLibrary : uint8_t { Kernel32, User32, Winmm, Shell32, Wsock32, Ws2_32 };

struct CompatFunction {
  CompatLibrary library;
  const char* name;
  int arguments;  // 32-bit slots the function takes
  CompatHandler handler;
};

// One built-in module: what a library handle points at.
struct CompatModule {
  CompatLibrary library;
  const char* name;  // the platform's name, upper case without ".dll"
};

// The module for a library name ("kernel32", "USER32.DLL", any case), or null.
const CompatModule* compatModule(const std::string& name);
// Whether a library handle is one of the built-in modules.
bool isCompatModule(const void* handle);
// The module's function of exactly this name, or null.
const CompatFunction* compatFunction(const void* handle, const std::string& name);
// Tells the user that the function exists on the original platform but not
// here (after the "Can't find function" notice).
void compatMissingHint(const void* handle, const std::string& function);

// The platform's error codes the layer reports through GetLastError.
namespace winerr {
enum : uint32_t {
  Success = 0, InvalidFunction = 1, FileNotFound = 2, PathNotFound = 3, AccessDenied = 5,
  InvalidHandle = 6, NotEnoughMemory = 8, InvalidData = 13, GenFailure = 31, SharingViolation = 32,
  NotSupported = 50, FileExists = 80, InvalidParameter = 87, DiskFull = 112, InsufficientBuffer = 122,
  OperationAborted = 995, NoAccess = 998,
};
}

class SerialPort;

// The layer's state in one engine.
struct CompatState {
  CompatState();
  ~CompatState();
  CompatState(const CompatState&) = delete;
  CompatState& operator=(const CompatState&) = delete;

  uint32_t lastError = 0;
  // Open serial ports by their handle (from the engine's handle table).
  std::map<uint32_t, std::unique_ptr<SerialPort>> ports;
  // The standard handles, made on first request (input, output, error).
  uint32_t stdHandles[3] = {};
  // Blocks of GlobalAlloc and LocalAlloc: address -> size.
  std::map<uint32_t, uint32_t> blocks;
};

// The arguments of one call into the layer, and checked access to the
// program's memory behind them.
class CompatCall {
 public:
  CompatCall(Engine& e, const int64_t* slots, size_t count) : e_(e), slots_(slots), count_(count) {}

  // Slot i as the 32-bit value the function sees; 0 for slots not passed.
  uint32_t u32(size_t i) const { return i < count_ ? static_cast<uint32_t>(slots_[i]) : 0; }
  int32_t i32(size_t i) const { return static_cast<int32_t>(u32(i)); }

  // Copies between the program's memory at `addr` and our buffers. The
  // range must lie in the arena; anything else raises "Access violation"
  // naming the address, as a fault of the native function would.
  void read(uint32_t addr, void* out, size_t n) const;
  void write(uint32_t addr, const void* in, size_t n) const;
  uint32_t readU32(uint32_t addr) const;
  void writeU32(uint32_t addr, uint32_t v) const;  // nothing for address 0
  // The zero-terminated text at addr ("" for 0), at most `limit` bytes.
  std::string readText(uint32_t addr, size_t limit = SIZE_MAX) const;
  // Writes text and a terminator into a buffer of `size` bytes, cut to fit;
  // returns the bytes written without the terminator.
  uint32_t writeText(uint32_t addr, uint32_t size, const std::string& text) const;
  // Whether [addr, addr + n) is memory the layer may touch.
  bool ours(uint32_t addr, size_t n) const;
  // Raises "Access violation" unless it is.
  void check(uint32_t addr, size_t n, bool write) const;

  Engine& engine() const { return e_; }

 private:
  Engine& e_;
  const int64_t* slots_;
  size_t count_;
};

// Runs a function of the layer with the call's argument slots; returns the
// value of the integer result register.
int64_t callCompat(Engine& e, const CompatFunction& f, const int64_t* slots, size_t count);

// Sets the error GetLastError reports and returns `result` (handlers end
// with `return failed(e, code)` and the like).
uint32_t setError(Engine& e, uint32_t code, uint32_t result = 0);

}  // namespace bas
