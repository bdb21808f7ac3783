// Every program of the test tree survives disassembly: assembling the
// disassembler's text gives the image byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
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
