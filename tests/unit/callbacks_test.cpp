// Callback trampolines entered from where the interpreter cannot run: another
// thread, or after the engine is gone. Both return 0 and warn once.
#include <gtest/gtest.h>

#include <thread>

#include "calls/callbacks.h"
#include "engine/engine.h"
#include "tools/asm.h"

namespace {

using Callback0 = int64_t (*)();

// Runs a program that registers a handler answering 3 on the trampoline
// without arguments, and returns its address.
Callback0 registerHandler(bas::Engine& e) {
  bas::AsmResult r = bas::assemble(
      ".proc h\n  SETRESULT {3}\n  ENDPROC\n.endproc\n.main\n  LET double:0 {CALLBACK @h b:0}\n", "test");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(e.runProgram(r.image, {"test"}), 0);
  auto address = static_cast<uintptr_t>(bas::readScalarNumber(e, false, 7, 0));
  EXPECT_EQ(address, bas::trampolineAddress(0));
  EXPECT_LT(address, uintptr_t{1} << 31);
  return reinterpret_cast<Callback0>(address);
}

TEST(Callbacks, RunOnlyOnTheEngineThreadWhileTheEngineLives) {
  Callback0 call;
  {
    bas::Engine e;
    call = registerHandler(e);
    EXPECT_EQ(call(), 3);
    int64_t fromThread = -1;
    testing::internal::CaptureStderr();
    std::thread([&] { fromThread = call(); }).join();
    std::thread([&] { call(); }).join();
    std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fromThread, 0);
    EXPECT_EQ(warned, "A callback was called from another thread: it returns 0\n");
    EXPECT_EQ(call(), 3);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(call(), 0);
  EXPECT_EQ(call(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "A callback was called after its program ended: it returns 0\n");
}

}  // namespace
