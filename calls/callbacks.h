// Callback trampolines: seven native entry points, taking 0 to 6 integer
// arguments, that external libraries may call. CALLBACK registers a handler
// procedure on the list of the trampoline with the wanted argument count
// and yields the trampoline's address, which lies below 2 GiB so that it
// fits the 32-bit numbers programs pass around.
//
// A call runs every handler on the list in registration order (arguments
// as reals in parameter slots 0 to n - 1) under one error guard, and
// returns the number function-result register truncated toward zero. It
// enters the interpreter only on the thread of the engine that registered
// last, while that engine lives; otherwise it returns 0 and warns once on
// standard error. END in a handler takes effect when the native call that
// led to the callback returns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bas {

class Engine;

inline constexpr int kTrampolines = 7;  // 0 to 6 arguments
// Every evaluation of CALLBACK registers once more; past this many handlers
// on one list the program ends with "Out of memory".
inline constexpr size_t kMaxCallbackHandlers = size_t{1} << 20;

struct CallbackState {
  std::vector<uint32_t> handlers[kTrampolines];  // procedure positions
  CallbackState() = default;
  CallbackState(const CallbackState&) = delete;
  CallbackState& operator=(const CallbackState&) = delete;
  ~CallbackState() { detach(); }
  // From now on the trampolines no longer enter this state's engine.
  void detach();
};

// The entry address of the trampoline taking n arguments (0 when the page
// could not be made).
uintptr_t trampolineAddress(int n);

}  // namespace bas
