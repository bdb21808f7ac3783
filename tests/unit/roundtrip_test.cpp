// Every program of the test tree survives disassembly: assembling the
// disassembler's text gives the image byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <fstream>
#include <sstream>

#include "tools/asm.h"

namespace {

std::vector<std::filesystem::path> programSources() {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(BASRT_TESTS_DIR "/programs"))
    if (entry.path().extension() == ".basm") out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(RoundTrip, EveryTestProgram) {
  auto sources = programSources();
  ASSERT_FALSE(sources.empty());
  for (const auto& src : sources) {
    bas::AsmResult first = bas::assemble(readText(src), src.string());
    ASSERT_TRUE(first.ok) << first.error;
    std::string text = bas::disassemble(first.image);
    bas::AsmResult second = bas::assemble(text, src.string() + " (disassembled)");
    ASSERT_TRUE(second.ok) << second.error << "\n" << text;
    EXPECT_EQ(first.image, second.image) << src << "\n" << text;
  }
}

// Every code of a well-formed program is written by name: only sources that
// write raw bytes themselves (damaged images, binary resources) get raw
// bytes back.
TEST(RoundTrip, WellFormedProgramsDisassembleByName) {
  const std::regex raw(R"((^|[\s{\[])x:[0-9A-Fa-f])");
  int checked = 0;
  for (const auto& src : programSources()) {
    std::string source = readText(src);
    if (std::regex_search(source, raw)) continue;
    bas::AsmResult r = bas::assemble(source, src.string());
    ASSERT_TRUE(r.ok) << r.error;
    std::string text = bas::disassemble(r.image);
    EXPECT_FALSE(std::regex_search(text, raw)) << src << "\n" << text;
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

// A call in an expression followed by the continuation marker: the
// statements after it are written after `continue`; jumps to a run of raw
// bytes name its label.
TEST(RoundTrip, ContinuationAndLabelledRawRuns) {
  const char* source =
      ".proc four\n  SETRESULT {4}\n  ENDPROC\n.endproc\n"
      ".main\n"
      "  PRINT {tokCall b:3 b:0 @four continue PRINT {\"in\"} 1 LEAVE 1 +} 1\n"
      "  GOTO >bad\n"
      "bad:\n"
      "  x:0102\n";
  bas::AsmResult r = bas::assemble(source, "continuation");
  ASSERT_TRUE(r.ok) << r.error;
  std::string text = bas::disassemble(r.image);
  EXPECT_NE(text.find("continue PRINT {\"in\"} 1 LEAVE 1 +}"), std::string::npos) << text;
  EXPECT_NE(text.find("GOTO >L"), std::string::npos) << text;
  bas::AsmResult again = bas::assemble(text, "continuation (disassembled)");
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(r.image, again.image);
}

TEST(RoundTrip, DamagedImagesAsRawBytes) {
  std::vector<std::vector<uint8_t>> images = {
      {}, {10}, {10, 255, 255, 255, 255, 1}, {30, 4, 0, 0, 0, 0}, {18, 1, 0, 0, 0, 7, 30, 4, 0, 0, 0, 0, 2, 6, 2},
      {30, 4, 0, 0, 0, 0, 2, 6, 2, 0, 3, 0, 'a', 'b', 'c', 11, 1},  // string literal past the end
  };
  for (const auto& img : images) {
    std::string text = bas::disassemble(img);
    bas::AsmResult again = bas::assemble(text, "damaged");
    ASSERT_TRUE(again.ok) << again.error << "\n" << text;
    EXPECT_EQ(img, again.image) << text;
  }
}

// String literals: sources are UTF-8, programs hold code page 1252. Every
// byte comes back from the disassembler as the character or, where the code
// page has none, as an escape, and assembles to itself.
TEST(RoundTrip, StringLiteralsInCodePage1252) {
  bas::AsmResult r = bas::assemble(".main\n PRINT {\"caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D\"} 1\n", "cp");
  ASSERT_TRUE(r.ok) << r.error;
  const std::vector<uint8_t> text = {'c', 'a', 'f', 0xE9, ' ', 0x80, ' ', 0x93, 'q', 0x94};
  EXPECT_NE(std::search(r.image.begin(), r.image.end(), text.begin(), text.end()), r.image.end());
  EXPECT_NE(bas::disassemble(r.image).find("\"caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D\""),
            std::string::npos);
  // Every byte: written as escapes, disassembled to characters where the
  // code page has them, assembled back to the same image.
  std::string source = ".main\n PRINT {\"";
  char esc[8];
  for (int b = 1; b < 256; ++b) {
    std::snprintf(esc, sizeof esc, "\\x%02X", b);
    source += esc;
  }
  source += "\"} 1\n";
  bas::AsmResult all = bas::assemble(source, "all bytes");
  ASSERT_TRUE(all.ok) << all.error;
  const std::string dis = bas::disassemble(all.image);
  EXPECT_NE(dis.find("\\x81"), std::string::npos) << dis;  // undefined in the code page
  EXPECT_NE(dis.find("\xE2\x82\xAC\\x81\xE2\x80\x9A"), std::string::npos) << dis;
  bas::AsmResult again = bas::assemble(dis, "all bytes (disassembled)");
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.image, all.image);
}

TEST(Assembler, StringLiteralsMustFitTheCodePage) {
  for (const char* src : {"PRINT {\"\xE4\xB8\xAD\"} 1", "PRINT {\"\xC3\"} 1"}) {
    bas::AsmResult r = bas::assemble(src, "src");
    EXPECT_FALSE(r.ok) << src;
  }
  EXPECT_NE(bas::assemble("PRINT {\"\xE4\xB8\xAD\"} 1", "src").error.find("code page 1252"), std::string::npos);
}

struct AsmCase {
  const char* source;
  std::vector<uint8_t> bytes;
};

TEST(Assembler, ItemsWriteTheirBytes) {
  const AsmCase cases[] = {
      {"PRINT {\"a\"} 1", {0, 2, 2, 0, 1, 0, 'a', 11, 1}},
      {"LET int:3 {5:u8}", {1, 3, 3, 0, 2, 1, 5, 11}},
      {"b:-1 w:-2 d:258", {255, 254, 255, 2, 1, 0, 0}},
      {"x:0A0b none", {10, 11, 11}},
      {"here: GOTO >here", {0, 5, 0xFA, 0xFF, 0xFF, 0xFF}},
      {"{2.5:f32}", {2, 6, 0, 0, 0x20, 0x40, 11}},
      {"{MID {\"ab\"} {1} {1}}", {6, 4, 2, 0, 2, 0, 'a', 'b', 11, 2, 3, 1, 0, 0, 0, 11, 2, 3, 1, 0, 0, 0, 11, 11}},
      {"[{1}]", {1, 2, 3, 1, 0, 0, 0, 11}},
  };
  for (const auto& c : cases) {
    bas::AsmResult r = bas::assemble(c.source, "case");
    ASSERT_TRUE(r.ok) << c.source << ": " << r.error;
    EXPECT_EQ(r.image, c.bytes) << c.source;
  }
}

TEST(Assembler, ErrorsNameTheLineAndColumn) {
  const std::pair<const char*, const char*> cases[] = {
      {"PRINT {\"a\"} 1\n  FROB", "src:2:3: unknown statement or item 'FROB'"},
      {"GOTO >nowhere", "src:1:6: undefined label 'nowhere'"},
      {"PRINT {1", "src:1:9: expression not closed with }"},
      {"300", "src:1:1: a bare number is one byte (-128..255); use w: or d:"},
      {".proc a\n", "src:1:1: .proc without .endproc"},
      {"PRINT \"abc", "src:1:7: unterminated string"},
  };
  for (const auto& [src, message] : cases) {
    bas::AsmResult r = bas::assemble(src, "src");
    EXPECT_FALSE(r.ok) << src;
    EXPECT_EQ(r.error, message) << src;
  }
}

}  // namespace
