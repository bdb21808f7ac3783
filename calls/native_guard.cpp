#include "calls/native_guard.h"

#include <signal.h>
#include <sys/ucontext.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "engine/errors.h"
#include "interp/system.h"

namespace bas {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE};
struct sigaction previous[3];

thread_local FaultGuard* tTop = nullptr;
thread_local bool tStackReady = false;
thread_local void* tAltStack = nullptr;  // kept for the thread's life

int slotOf(int sig) {
  for (int i = 0; i < 3; ++i)
    if (kSignals[i] == sig) return i;
  return 0;
}

// Passes a fault that no guard claims to whoever handled it before us, or
// to the default action (the faulting instruction runs again and faults
// with the default disposition; a signal sent by someone is raised again).
void passOn(int sig, siginfo_t* info, void* context) {
  const struct sigaction& old = previous[slotOf(sig)];
  if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction) {
    old.sa_sigaction(sig, info, context);
    return;
  }
  if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
    old.sa_handler(sig);
    return;
  }
  signal(sig, SIG_DFL);
  if (info->si_code <= 0) raise(sig);
}

void onFault(int sig, siginfo_t* info, void* context) {
  FaultGuard* g = tTop;
  if (!g) {
    passOn(sig, info, context);
    return;
  }
  g->signal = sig;
  g->address = reinterpret_cast<uintptr_t>(info->si_addr);
  g->write = false;
#if defined(__x86_64__)
  // Bit 1 of the page-fault error code: the access was a write.
  if (sig == SIGSEGV) g->write = (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#endif
  siglongjmp(g->back, 1);
}

void installHandlers() {
  struct sigaction sa = {};
  sa.sa_sigaction = onFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &previous[i]);
}

// A stack for the handler, unless the thread has one already (the address
// sanitizer sets up its own).
void prepareThreadStack() {
  tStackReady = true;
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  constexpr size_t kSize = 64 * 1024;
  stack_t st = {};
  tAltStack = std::malloc(kSize);
  st.ss_sp = tAltStack;
  st.ss_size = kSize;
  if (st.ss_sp) sigaltstack(&st, nullptr);
}

}  // namespace

FaultGuard*& currentFaultGuard() { return tTop; }

void prepareFaultGuards() {
  static std::once_flag once;
  std::call_once(once, installHandlers);
  if (!tStackReady) prepareThreadStack();
}

std::string faultText(const FaultGuard& g) {
  if (g.signal == SIGFPE) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "Access violation: arithmetic fault at address %08" PRIXPTR, g.address);
    return msg;
  }
  return accessViolationText(g.write, g.address);
}

void raiseFault(const FaultGuard& g) { fail(faultText(g)); }

}  // namespace bas
