// Resources and data seen from inside the engine: RESOURCEOFFSET gives the
// positions of the image scan, EXTRACTRESOURCE writes exactly the bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "tools/asm.h"

namespace {

// Makes a fresh scratch directory the working directory for the test's lifetime, so files that the
// program extracts land there. The destructor restores the previous directory before removing the
// scratch one.
struct TempDir {
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::path dir;
  TempDir() {
    char tmpl[] = "/tmp/basrt-res-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
  }
  ~TempDir() {
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
};

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The three resources are a text, an empty one and four raw bytes that include zeros. The program
// prints each offset and then extracts each resource to a file.
const char* kSource = R"(
.resource first "hello"
.resource empty ""
.resource third x:00FF0041
.main
  STDOUT {RESOURCEOFFSET {0}} 1
  STDOUT {RESOURCEOFFSET {1}} 1
  STDOUT {RESOURCEOFFSET {2}} 1
  EXTRACTRESOURCE {RESOURCEOFFSET {0}} {"first.txt"}
  EXTRACTRESOURCE {RESOURCEOFFSET {1}} {"empty.bin"}
  EXTRACTRESOURCE {RESOURCEOFFSET {2}} {"third.bin"}
  STDOUT {"done"} 1
)";

TEST(Resources, OffsetsAndExtraction) {
  TempDir tmp;
  bas::AsmResult img = bas::assemble(kSource, "resources");
  ASSERT_TRUE(img.ok) << img.error;
  bas::ImageLayout layout = bas::scanImage(img.image);
  ASSERT_EQ(layout.resourceCount, 3u);
  testing::internal::CaptureStdout();
  bas::Engine engine;
  int rc = engine.runProgram(img.image, {"basrt"});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0);
  std::string want;
  // The expected output is built from the offsets found by scanImage, so the engine and the
  // scanner must agree on every position.
  for (int i = 0; i < 3; ++i) want += std::to_string(layout.resourceTable[i]) + "\n";
  EXPECT_EQ(out, want + "done\n");
  EXPECT_EQ(readFile("first.txt"), "hello");
  EXPECT_TRUE(std::filesystem::exists("empty.bin"));
  // An empty resource still produces a file, of zero length.
  EXPECT_EQ(std::filesystem::file_size("empty.bin"), 0u);
  // The length is given explicitly, since the bytes contain zeros.
  EXPECT_EQ(readFile("third.bin"), std::string("\x00\xFF\x00\x41", 4));
}

// A position whose length runs past the image is refused with an error.
TEST(Resources, ExtractBeyondTheImageFails) {
  TempDir tmp;
  bas::AsmResult img = bas::assemble(".main\n  EXTRACTRESOURCE {0} {\"x.bin\"}\n", "bad");
  ASSERT_TRUE(img.ok) << img.error;
  testing::internal::CaptureStderr();
  bas::Engine engine;
  int rc = engine.runProgram(img.image, {"basrt"});
  std::string err = testing::internal::GetCapturedStderr();
  // The failed extraction makes the run end with code 1 and leaves no file behind.
  EXPECT_EQ(rc, 1);
  EXPECT_NE(err.find("Stream read error"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists("x.bin"));
}

}  // namespace
