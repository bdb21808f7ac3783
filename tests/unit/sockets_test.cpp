// Sockets seen from inside the engine: sandboxed runs make none, and the
// error numbers a program reads are the platform's.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "classes/sockets.h"
#include "engine/engine.h"
#include "interp/stores.h"
#include "tools/asm.h"

namespace {

// An assembly error is recorded as a test failure, but the image still runs, so callers also check
// the return code.
int runSource(bas::Engine& e, const std::string& source) {
  bas::AsmResult r = bas::assemble(source, "test");
  EXPECT_TRUE(r.ok) << r.error;
  return e.runProgram(r.image, {"test"});
}

TEST(Sockets, SandboxedRunsMakeNoSockets) {
  bas::EngineOptions opts;
  opts.sandbox = true;
  bas::Engine e(opts);
  // The results of Listen, Connect and Handle go into integer variables 0 to 2.
  ASSERT_EQ(runSource(e, ".main\n  DIM 0 1 socket:0\n"
                         "  LET int:0 {tokMember socket:0 socket.Listen {5000}}\n"
                         "  LET int:1 {tokMember socket:0 socket.Connect {\"127.0.0.1\"} {5000}}\n"
                         "  LET int:2 {tokMember socket:0 socket.Handle}\n"),
            0);
  // Each of the three results is -1, since every socket call failed under the sandbox.
  EXPECT_EQ(bas::readScalarNumber(e, false, 3, 0), -1);
  EXPECT_EQ(bas::readScalarNumber(e, false, 3, 1), -1);
  EXPECT_EQ(bas::readScalarNumber(e, false, 3, 2), -1);
  EXPECT_TRUE(e.sockets.open.empty());
  // No socket stays open, and lastError holds 10013 after the refused calls.
  EXPECT_EQ(e.sockets.lastError, 10013);
}

TEST(Sockets, ErrorNumbersAreThePlatforms) {
  const std::pair<int, int32_t> cases[] = {
      {0, 0},          {EAGAIN, 10035},      {EINPROGRESS, 10035}, {ECONNRESET, 10054},
      {EPIPE, 10054},  {ECONNREFUSED, 10061}, {EADDRINUSE, 10048},  {ENOTSOCK, 10038},
      {ENOENT, 10022},
  };
  // Several errno values map to one number, as EAGAIN and EINPROGRESS both give 10035, and 0 stays
  // 0.
  for (const auto& [err, number] : cases) EXPECT_EQ(bas::socketError(err), number) << err;
}

}  // namespace
