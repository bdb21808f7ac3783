// Faults in native code: a library function that dereferences a bad
// pointer (or divides by zero) must end the call with the runtime error
// "Access violation", not kill the engine.
//
// A guarded call pushes a guard on the calling thread's guard stack and
// remembers the place to come back to with sigsetjmp (without saving the
// signal mask: that would cost a system call per call, and the fault
// handlers run with SA_NODEFER, so nothing stays blocked after the jump).
// SIGSEGV, SIGBUS and SIGFPE are caught on an alternate stack (a fault may
// be a stack overflow); with a guard on top of the stack the handler jumps
// back to it, and the call raises the error. Without one (a fault in the
// engine itself, or in program code run by a callback inside a guarded call)
// the fault goes on to the handler that was installed before ours or to the
// default action, as if we were not there.
//
// Jumping out of a faulting function skips whatever it would have done
// afterwards (locks it holds stay held); the engine only promises that the
// program gets the error and can go on.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <string>

namespace bas {

struct FaultGuard {
  sigjmp_buf back;
  FaultGuard* outer;
  int signal;
  bool write;
  uintptr_t address;
};

// The innermost guard of this thread, or null.
FaultGuard*& currentFaultGuard();
// Installs the fault handlers (once per process) and this thread's
// alternate signal stack (once per thread).
void prepareFaultGuards();
// The error text of a caught fault ("Access violation: ...").
std::string faultText(const FaultGuard& g);
[[noreturn]] void raiseFault(const FaultGuard& g);

// Runs call() under a fault guard; a fault inside raises "Access violation".
template <class Call>
inline void guardedCall(Call&& call) {
  prepareFaultGuards();
  FaultGuard g;
  FaultGuard*& top = currentFaultGuard();
  g.outer = top;
  if (sigsetjmp(g.back, 0) != 0) {
    currentFaultGuard() = g.outer;
    raiseFault(g);
  }
  top = &g;
  call();
  currentFaultGuard() = g.outer;
}

// While program code runs inside a guarded call (a callback), faults are
// not the native function's: the guard stack gets a barrier.
class FaultBarrier {
 public:
  FaultBarrier() : saved_(currentFaultGuard()) { currentFaultGuard() = nullptr; }
  ~FaultBarrier() { currentFaultGuard() = saved_; }
  FaultBarrier(const FaultBarrier&) = delete;
  FaultBarrier& operator=(const FaultBarrier&) = delete;

 private:
  FaultGuard* saved_;
};

}  // namespace bas
