#include "calls/callbacks.h"

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "calls/native_guard.h"
#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/builtins.h"
#include "expr/eval.h"
#include "interp/control.h"

namespace bas {
namespace {

// The engine whose handlers the trampolines run, and its thread.
std::atomic<Engine*> gEngine{nullptr};
pthread_t gThread;
std::atomic<bool> gWarnedThread{false}, gWarnedGone{false};

void warnOnce(std::atomic<bool>& flag, const char* text) {
  if (!flag.exchange(true)) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
  }
}

// The number function-result register truncated toward zero to 32 bits;
// 0 for a value no integer holds (nothing may be raised here).
int64_t callbackResult(double v) {
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

// Runs the handlers of trampoline n with the arguments, each cut to the
// 32-bit slot it stands for.
int64_t runHandlers(Engine& e, int n, const int64_t* args) {
  WindowState& w = e.window;
  if (w.endPending) return 0;
  FaultBarrier barrier;  // faults in program code are not the native function's
  const uint32_t savedPos = e.code.pos();
  const ControlMark mark = markControl(e);
  try {
    // Handlers registered while the list runs wait for the next call.
    std::vector<uint32_t> list = e.libraries.callbacks.handlers[n];
    for (uint32_t proc : list) {
      checkStack(e);
      int64_t slot0 = slotIndex(e.control.callLevel + 1, 0);
      for (int i = 0; i < n; ++i) setNumSlot(e, slot0 + i, static_cast<int32_t>(args[i]));
      uint32_t back = e.code.pos();
      enterCall(e, back);
      runProcedure(e, proc, back);
    }
  } catch (const ProgramEnd& end) {
    w.endPending = true;
    w.endCode = end.exitCode;
    if (w.system) w.system->quitModalLoops();
  } catch (...) {
    // An error skips the rest of the list; the result register still answers.
  }
  // The native caller's statement goes on where it was, at its own level
  // (also when a handler ended without leaving its level).
  restoreControl(e, mark);
  e.code.seek(savedPos);
  return callbackResult(e.fnNum);
}

int64_t enter(int n, const int64_t* args) {
  Engine* e = gEngine.load();
  if (!e) {
    warnOnce(gWarnedGone, "A callback was called after its program ended: it returns 0");
    return 0;
  }
  if (!pthread_equal(pthread_self(), gThread)) {
    warnOnce(gWarnedThread, "A callback was called from another thread: it returns 0");
    return 0;
  }
  return runHandlers(*e, n, args);
}

// The fixed entries the trampolines jump to. Each takes the six integer
// argument registers; those beyond its count hold nothing of interest.
template <int N>
int64_t entry(int64_t a0, int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5) {
  const int64_t args[6] = {a0, a1, a2, a3, a4, a5};
  return enter(N, args);
}

using Entry = int64_t (*)(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t);
constexpr Entry kEntries[kTrampolines] = {entry<0>, entry<1>, entry<2>, entry<3>, entry<4>, entry<5>, entry<6>};
constexpr size_t kStubSize = 16;
constexpr size_t kPage = 4096;

// One executable page below 2 GiB (under the arena's window), for the whole
// process: per entry `movabs rax, entry; jmp rax`.
uint8_t* makePage() {
#if defined(__x86_64__)
  for (uintptr_t at = kArenaStart - kPage; at >= (uintptr_t{1} << 24); at -= kPage) {
    void* want = reinterpret_cast<void*>(at);
    void* p = mmap(want, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) continue;
    if (p != want) {
      munmap(p, kPage);
      continue;
    }
    auto* page = static_cast<uint8_t*>(p);
    for (int n = 0; n < kTrampolines; ++n) {
      uint8_t* stub = page + n * kStubSize;
      uint64_t target = reinterpret_cast<uint64_t>(kEntries[n]);
      stub[0] = 0x48, stub[1] = 0xB8;  // movabs rax, imm64
      std::memcpy(stub + 2, &target, 8);
      stub[10] = 0xFF, stub[11] = 0xE0;  // jmp rax
      std::memset(stub + 12, 0xCC, kStubSize - 12);
    }
    if (mprotect(page, kPage, PROT_READ | PROT_EXEC) != 0) {
      munmap(page, kPage);
      return nullptr;
    }
    return page;
  }
#endif
  return nullptr;
}

// CALLBACK: a 32-bit procedure position and a kind byte (the argument
// count); kinds of 7 and more register nothing and yield 0.
void fnCallback(Engine& e, Eval& ev) {
  uint32_t proc = e.code.u32();
  uint8_t n = e.code.u8();
  if (n >= kTrampolines) {
    ev.pushNum(0);
    return;
  }
  std::vector<uint32_t>& list = e.libraries.callbacks.handlers[n];
  if (list.size() >= kMaxCallbackHandlers) fail("Out of memory");
  list.push_back(proc);
  gThread = pthread_self();
  gEngine.store(&e);
  ev.pushNum(static_cast<double>(trampolineAddress(n)));
}

}  // namespace

void CallbackState::detach() {
  Engine* e = gEngine.load();
  if (e && &e->libraries.callbacks == this) gEngine.store(nullptr);
}

uintptr_t trampolineAddress(int n) {
  static uint8_t* page = makePage();
  if (!page || n < 0 || n >= kTrampolines) return 0;
  return reinterpret_cast<uintptr_t>(page + n * kStubSize);
}

void registerCallbacks(Dispatch& d) { d.bind(fn::Callback, fnCallback); }

}  // namespace bas
