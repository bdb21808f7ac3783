// The loaded-library lists and the library-name rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "calls/libraries.h"

namespace {

TEST(LibraryLists, ForgetRemovesTheMatchingPair) {
  bas::LibraryState libs;
  libs.names = {"KERNEL.DLL", "USER.DLL", "GDI.DLL"};
  libs.handles = {nullptr, nullptr, nullptr};
  uint64_t before = libs.generation;
  libs.forget("user.dll");
  EXPECT_EQ(libs.names, (std::vector<std::string>{"KERNEL.DLL", "GDI.DLL"}));
  EXPECT_EQ(libs.handles.size(), 2u);
  EXPECT_NE(libs.generation, before);  // cached call sites look up again
  libs.forget("never.loaded");
  EXPECT_EQ(libs.names.size(), 2u);
  // Look-ups compare exactly; the callers upper-case where their rule says.
  EXPECT_EQ(libs.find("GDI.DLL"), 1);
  EXPECT_EQ(libs.find("gdi.dll"), -1);
  EXPECT_EQ(libs.find("GDI"), -1);
}

// A directory with a copy of the test library under a name of mixed case.
struct LibraryDir : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("basrt-libs-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(BASRT_FFI_TESTLIB, dir / "LibMyDev.so",
                               std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(LibraryDir, NamesFindTheSharedLibraryCaseInsensitively) {
  std::string want = (dir / "LibMyDev.so").string();
  for (const char* name : {"MYDEV.DLL", "mydev", "MyDev.dll", "libmydev.so", "LIBMYDEV"})
    EXPECT_EQ(bas::findLibraryIn(dir.string(), name), want) << name;
  EXPECT_EQ(bas::findLibraryIn(dir.string(), "other.dll"), "");
  EXPECT_EQ(bas::findLibraryIn(dir.string(), ""), "");
}

TEST_F(LibraryDir, LoadsFromTheCurrentDirectoryAndByPath) {
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  void* byName = bas::loadLibrary("MYDEV.DLL");
  std::filesystem::current_path(cwd);
  void* byPath = bas::loadLibrary((dir / "LibMyDev.so").string());
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName, byPath);
  EXPECT_EQ(bas::loadLibrary("no-such-library-anywhere"), nullptr);
  EXPECT_NE(bas::loadLibrary("libm.so.6"), nullptr);  // the dynamic loader's search
}

}  // namespace
