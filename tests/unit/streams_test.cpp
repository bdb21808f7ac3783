// Streams seen from inside the engine: a file stream's FileHandle is an
// entry of the handle table whose descriptor is the stream's own (closed on
// exec, freed by Close), and a memory stream's bytes are charged to the
// engine's memory budget.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "interp/stores.h"
#include "tools/asm.h"

namespace {

namespace fs = std::filesystem;

// Runs on the caller's engine so the test can query that engine afterwards. A failed assembly is
// reported but the run still happens, with the empty image that assemble leaves on error.
int runSource(bas::Engine& e, const std::string& source) {
  bas::AsmResult r = bas::assemble(source, "test");
  EXPECT_TRUE(r.ok) << r.error;
  return e.runProgram(r.image, {"test"});
}

// Each test process gets its own directory and makes it the working directory, so the programs'
// relative file names land there. The destructor restores the old directory before it removes the
// tree.
struct ScratchDir {
  fs::path dir = fs::temp_directory_path() / ("basrt-streams-" + std::to_string(getpid()));
  fs::path before = fs::current_path();
  ScratchDir() {
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  ~ScratchDir() {
    fs::current_path(before);
    fs::remove_all(dir);
  }
};

TEST(Streams, FileHandleIsAHandleOfTheStreamsDescriptor) {
  ScratchDir scratch;
  bas::Engine e;
  ASSERT_EQ(runSource(e, ".main\n"
                         "  OBJSTMT filestream:2 filestream.Open {\"h.txt\"} {65535}\n"
                         "  OBJSTMT filestream:2 filestream.WriteText {\"ab\"} {2}\n"
                         "  LET int:0 {tokMember filestream:2 filestream.FileHandle}\n"
                         "  LET int:1 {tokMember filestream:2 filestream.FileHandle}\n"),
            0);
  auto handle = static_cast<uint32_t>(bas::readScalarNumber(e, false, 3, 0));
  EXPECT_EQ(bas::readScalarNumber(e, false, 3, 1), handle);  // asked twice, one handle
  int fd = bas::fileDescriptor(e, handle);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  // Writing through the handle's descriptor continues at the stream's position.
  ASSERT_EQ(write(fd, "cd", 2), 2);
  // Reading the file by name shows "abcd" only if the stream's "ab" had reached the file before
  // the raw write, and that write landed at offset 2.
  std::ifstream in("h.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "abcd");
  // A value next to the handle is expected not to name an open file, the same answer a closed
  // handle gives in the next test.
  EXPECT_EQ(bas::fileDescriptor(e, handle + 4), -1);
}

TEST(Streams, CloseFreesTheHandleAndTheSlot) {
  ScratchDir scratch;
  bas::Engine e;
  ASSERT_EQ(runSource(e, ".main\n"
                         "  OBJSTMT filestream:0 filestream.Open {\"c.txt\"} {65535}\n"
                         "  LET int:0 {tokMember filestream:0 filestream.FileHandle}\n"
                         "  OBJSTMT filestream:0 filestream.Close\n"),
            0);
  auto handle = static_cast<uint32_t>(bas::readScalarNumber(e, false, 3, 0));
  // After Close, the handle read back is still a nonzero value, but neither lookup finds it any
  // more and objectAt for the stream's slot throws.
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(bas::fileDescriptor(e, handle), -1);
  EXPECT_EQ(bas::findHandle(e, handle), nullptr);
  EXPECT_THROW(bas::objectAt(e, 46, 0), bas::BasError);
}

TEST(Streams, MemoryStreamBytesAreChargedAndGivenBack) {
  bas::Engine e;
  ASSERT_EQ(runSource(e, ".main\n  DIM 0 1 memorystream:0\n"
                         "  OBJSTMT memorystream:0 memorystream.SetSize {10000000}\n"),
            0);
  uint64_t grown = e.memory().used();
  EXPECT_GE(grown, 10000000u);
  // Both runs use one engine, so the second program finds memorystream:0 as the first run left it.
  // Clear must give back at least the 10000000 bytes that SetSize charged.
  ASSERT_EQ(runSource(e, ".main\n  OBJSTMT memorystream:0 memorystream.Clear\n"), 0);
  EXPECT_LE(e.memory().used() + 10000000u, grown);
}

}  // namespace
