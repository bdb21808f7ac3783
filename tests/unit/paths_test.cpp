// The path conversion: case-insensitive look-up one component at a time,
// code page 1252 names both ways, drive letters dropped or mapped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "interp/paths.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory that is the current directory for the test.
class Paths : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/baspaths-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    saved = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(saved);
    fs::remove_all(dir);
    unsetenv("BASRT_DRIVE_D");
  }
  static void touch(const std::string& name) {
    fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
    std::ofstream(name) << name;
  }
  std::string dir;
  fs::path saved;
};

TEST_F(Paths, NamesResolveIgnoringCase) {
  touch("sub/data.txt");
  touch("app/data.txt");
  touch("two/Name.txt");
  touch("two/NAME.txt");
  touch("two/name.TXT");
  setenv("BASRT_DRIVE_D", (dir + "/").c_str(), 1);
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"sub\\data.txt", "sub/data.txt"},               // exists as spelt
      {"SUB\\DATA.TXT", "sub/data.txt"},
      {"Sub\\Data.Txt", "sub/data.txt"},
      {"sub/DATA.txt", "sub/data.txt"},
      {"D:\\App\\DATA.TXT", dir + "/app/data.txt"},      // a mapped drive
      {"two\\name.txt", "two/NAME.txt"},               // several: the first in byte order
      {"two\\Name.txt", "two/Name.txt"},               // the exact spelling first
      {"SUB\\missing.txt", "sub/missing.txt"},         // resolved as far as it goes
      {"NOPE\\DATA.TXT", "NOPE/DATA.TXT"},
      {"C:\\tmp\\x", "/tmp/x"},                        // an unmapped drive is dropped
  };
  for (const Case& c : cases) EXPECT_EQ(bas::hostPath(c.name), c.expected) << c.name;
}

TEST_F(Paths, CreatingANameThatExistsInAnotherCaseUsesIt) {
  touch("new.txt");
  EXPECT_EQ(bas::hostPath("NEW.TXT", bas::NameUse::Create), "new.txt");
  EXPECT_EQ(bas::hostPath("OTHER.TXT", bas::NameUse::Create), "OTHER.TXT");
  touch("Sub/x");
  EXPECT_EQ(bas::hostPath("SUB\\NEW.TXT", bas::NameUse::Create), "Sub/NEW.TXT");
}

TEST_F(Paths, ResolutionReadsOneDirectoryPerUnresolvedComponent) {
  touch("sub/deeper/data.txt");
  struct Case {
    const char* name;
    uint64_t reads;
  } cases[] = {
      {"sub/deeper/data.txt", 0}, {"sub/deeper/DATA.TXT", 1}, {"SUB/deeper/DATA.TXT", 2},
      {"SUB/DEEPER/DATA.TXT", 3}, {"NONE/DEEPER/DATA.TXT", 1},
  };
  for (const Case& c : cases) {
    uint64_t before = bas::caseLookupReads();
    bas::hostPath(c.name);
    EXPECT_EQ(bas::caseLookupReads() - before, c.reads) << c.name;
  }
}

TEST_F(Paths, CodePageNames) {
  struct Case {
    std::string program, host;
  } cases[] = {
      {"caf\xE9.txt", "caf\xC3\xA9.txt"},             // é
      {"\x80 \x8A\x9F", "\xE2\x82\xAC \xC5\xA0\xC5\xB8"},  // € Š Ÿ
      {"plain.txt", "plain.txt"},
      {"\xD0\x96.txt", "\xD0\x96.txt"},               // Ж: no code page character, UTF-8 both ways
      {"\xC3\x83\xC2\xA9", "\xC3\x83\xC2\xA9"},       // "Ã©" as UTF-8 would come back as é: kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bas::hostText(c.program), c.host) << c.program;
    EXPECT_EQ(bas::programText(c.host), c.program) << c.host;
  }
  // Well-formed UTF-8 from the program passes unchanged; stray bytes are
  // code page characters even next to it.
  EXPECT_EQ(bas::hostText("caf\xC3\xA9 \xE9"), "caf\xC3\xA9 \xC3\xA9");
  // Names that are no UTF-8 on disk come back as they are.
  EXPECT_EQ(bas::programText("old\xE9"), "old\xE9");
}

TEST_F(Paths, CodePageNamesFindTheirFiles) {
  touch("caf\xC3\xA9.txt");
  EXPECT_EQ(bas::hostPath("caf\xE9.txt"), "caf\xC3\xA9.txt");
  EXPECT_EQ(bas::hostPath("CAF\xC9.TXT"), "caf\xC3\xA9.txt");  // É folds to é
  touch("\xD0\x96.txt");
  EXPECT_EQ(bas::hostPath(bas::programText("\xD0\x96.txt")), "\xD0\x96.txt");
}

TEST(FoldCase, CodePageLetters) {
  EXPECT_EQ(bas::foldCase('a'), 'A');
  EXPECT_EQ(bas::foldCase(0xE9), 0xC9);  // é É
  EXPECT_EQ(bas::foldCase(0xF7), 0xF7);  // ÷ is no letter
  EXPECT_EQ(bas::foldCase(0x9A), 0x8A);  // š Š
  EXPECT_EQ(bas::foldCase(0xFF), 0x9F);  // ÿ Ÿ
  EXPECT_EQ(bas::foldCase(0xDF), 0xDF);  // ß has no capital
  EXPECT_EQ(bas::foldCase('1'), '1');
}

}  // namespace
