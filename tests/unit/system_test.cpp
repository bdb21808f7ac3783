// System statements run in-process where a test needs what a program test
// cannot give: memory at known addresses and protections, a process
// without port privileges, a sandbox. Also the command-line splitter and
// the wave-file reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "interp/sys_sound.h"
#include "interp/system.h"
#include "tools/asm.h"

namespace {

// The program's exit code and everything it wrote to standard error, where tests look for the
// engine's messages.
struct RunResult {
  int exitCode;
  std::string err;
};

// Runs a program (assembly source) in this process.
RunResult runSource(const std::string& source, bool sandbox = false) {
  bas::AsmResult a = bas::assemble(source, "test.basm");
  EXPECT_TRUE(a.ok) << a.error;
  bas::EngineOptions opts;
  opts.sandbox = sandbox;
  bas::Engine engine(opts);
  testing::internal::CaptureStderr();
  int code = engine.runProgram(a.image, {"prog"});
  return {code, testing::internal::GetCapturedStderr()};
}

// Decimal text, used inside { } as a number literal. The assembler turns an address above the
// 32-bit range into an f64 literal, which holds integers up to 2^53 exactly.
std::string addr(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

// At least eight uppercase hex digits with no prefix, e.g. 0x1a2b becomes "00001A2B", to match the
// addresses in the engine's messages.
std::string hex(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  return buf;
}

// Two pages: the first readable and writable, the second with the given
// protection.
struct TwoPages {
  explicit TwoPages(int secondProt) {
    page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Both pages start writable so a test can store data right up to the boundary at base + page.
    // Only after that is the second page's protection lowered.
    base = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base + page, page, secondProt);
  }
  ~TwoPages() { munmap(base, 2 * page); }
  uint8_t* base;
  size_t page;
};

TEST(SystemMemory, FillStopsAtAnUnmappedPageNamingIt) {
  TwoPages m(PROT_NONE);
  // The fill writes 8 bytes of value 7 starting 4 bytes before the boundary. The first four bytes
  // are written, and the fifth, at base + page, is the address the message must name.
  RunResult r = runSource(".main\n MEMFILL {" + addr(m.base + m.page - 4) + "} {7} {8}\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Access violation: write of address " + hex(m.base + m.page)), std::string::npos) << r.err;
}

TEST(SystemMemory, ReadOnlyMemoryReadsButRefusesWrites) {
  TwoPages m(PROT_READ);
  std::strcpy(reinterpret_cast<char*>(m.base + m.page - 3), "ab");
  // The copy of "ab" and its zero ends exactly at the boundary and succeeds. The run still exits
  // with 1 because of the later fill ten bytes into the read-only page.
  RunResult r = runSource(".main\n MEMCOPY {" + addr(m.base) + "} {" + addr(m.base + m.page - 3) + "} {3}\n MEMFILL {" +
                    addr(m.base + m.page + 10) + "} {1} {1}\n");
  EXPECT_STREQ(reinterpret_cast<char*>(m.base), "ab");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Access violation: write of address " + hex(m.base + m.page + 10)), std::string::npos) << r.err;
}

TEST(SystemMemory, StringAndComparisonStopBeforeAnUnmappedPage) {
  TwoPages m(PROT_NONE);
  uint8_t* last = m.base + m.page - 4;
  std::memcpy(last, "xyz", 4);  // ends with its zero at the page's last byte
  std::memcpy(m.base, "xyq", 3);
  // PEEKSTR reads up to the zero; MEMCMP stops at the first difference.
  RunResult ok = runSource(".main\n MEMCOPY {" + addr(m.base + 8) + "} {" + addr(last) + "} {4}\n" +
                     " LET double:0 {MEMCMP {" + addr(m.base) + "} {" + addr(last) +
                     "} {100}}\n MEMFILL {" + addr(m.base + 16) + "} {var double:0 5 +} {1}\n" +
                     " DIM 0 1 str:0\n LET str:0 {PEEKSTR {" + addr(last) + "}}\n" +
                     " MEMCOPY {" + addr(m.base + 24) + "} {VARPTR b:1 w:0 b:0} {4}\n");
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_STREQ(reinterpret_cast<char*>(m.base + 8), "xyz");
  EXPECT_EQ(m.base[16], 5);  // MEMCMP gave 0 (different), not an error
  EXPECT_EQ(std::memcmp(m.base + 24, "xyz", 3), 0);
  // Without a zero before the unmapped page the read fails there.
  std::memcpy(last, "abcd", 4);
  // With "abcd" filling the page's last four bytes there is no zero, so the first byte the scan
  // cannot read is base + page.
  RunResult bad = runSource(".main\n PRINT {PEEKSTR {" + addr(last) + "}} 1\n");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("Access violation: read of address " + hex(m.base + m.page)), std::string::npos) << bad.err;
}

TEST(SystemMemory, SandboxedRunsNeverWrite) {
  uint8_t target[4] = {1, 2, 3, 4};
  // The target is ordinary writable memory of this test, so the refusal comes from the sandbox
  // alone. The unchanged first byte shows that nothing was written.
  RunResult r = runSource(".main\n MEMFILL {" + addr(target) + "} {0} {4}\n", true);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Access violation: write of address"), std::string::npos);
  EXPECT_EQ(target[0], 1);
}

// Port instructions need a privilege that ordinary processes lack. The
// test drops every privilege in a child (when run as root) first.
TEST(SystemPorts, RefusedWithoutPrivilege) {
  // Each statement runs in its own forked child, so dropping the user and group ids never affects
  // this process or the next statement.
  for (const char* stmt : {"OUTB {128} {0}", "OUTW {128} {0}", "PRINT {INP {128}} 1", "PRINT {INPWORD {128}} 1"}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      // The child's standard error goes into the pipe. A failure to drop privileges exits with 99,
      // so it cannot pass for the engine's exit code 1.
      dup2(fds[1], 2);
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
      bas::AsmResult a = bas::assemble(std::string(".main\n ") + stmt + "\n", "t.basm");
      bas::Engine engine;
      _exit(engine.runProgram(a.image, {"prog"}));
    }
    // Closing this process's write end lets read return 0 once the child exits; without it the
    // loop would wait forever.
    close(fds[1]);
    std::string err;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << stmt;
    EXPECT_NE(err.find("Privileged instruction"), std::string::npos) << stmt << ": " << err;
  }
}

TEST(SystemPorts, RefusedInSandbox) {
  RunResult r = runSource(".main\n OUTB {128} {0}\n", true);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Privileged instruction"), std::string::npos);
}

// A sandboxed run changes nothing outside the directory it started in,
// starts no program, prints nothing and does not sleep.
TEST(SystemSandbox, KeepsEffectsInsideItsDirectory) {
  namespace fs = std::filesystem;
  // outside.txt sits one level above the directory the run starts in, and inside.txt and keep.txt
  // sit inside it. The sub directory serves the "sub/.." case.
  fs::path top = fs::temp_directory_path() / ("basrt-sandbox-" + std::to_string(getpid()));
  fs::create_directories(top / "root" / "sub");
  std::ofstream(top / "outside.txt") << "x";
  std::ofstream(top / "root" / "inside.txt") << "x";
  std::ofstream(top / "root" / "keep.txt") << "x";
  fs::path old = fs::current_path();
  fs::current_path(top / "root");
  auto start = std::chrono::steady_clock::now();
  // The program must exit with 0 although many of its statements are refused or name missing
  // files; each effect is checked below.
  RunResult r = runSource(
      ".main\n"
      " KILL {\"../outside.txt\"}\n KILL {\"inside.txt\"}\n KILL {\"/nonexistent/x\"}\n"
      " RENAME {\"keep.txt\"} {\"../moved.txt\"}\n MKDIR {\"../made\"}\n MKDIR {\"made\"}\n"
      " RMDIR {\"..\"}\n RMDIR {\"sub/..\"}\n CHDIR {\"..\"}\n KILL {\"outside.txt\"}\n"
      " RUNWAIT {\"touch ran\"}\n SLEEP {5}\n SOUND {440} {90}\n LPRINT {\"x\"} 1\n",
      true);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::current_path(old);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_LT(seconds, 2.0);
  // Only the delete of inside.txt and MKDIR of made take effect. Everything reaching above root is
  // refused, including the KILL of outside.txt after CHDIR "..", and "sub/.." does not remove
  // root.
  EXPECT_TRUE(fs::exists(top / "outside.txt"));
  EXPECT_FALSE(fs::exists(top / "root" / "inside.txt"));
  EXPECT_TRUE(fs::exists(top / "root" / "keep.txt"));
  EXPECT_FALSE(fs::exists(top / "moved.txt"));
  EXPECT_FALSE(fs::exists(top / "made"));
  EXPECT_TRUE(fs::exists(top / "root" / "made"));
  EXPECT_TRUE(fs::exists(top / "root" / "sub"));
  EXPECT_FALSE(fs::exists(top / "ran"));
  EXPECT_FALSE(fs::exists(top / "root" / "ran"));
  fs::remove_all(top);
}

// The cases show these rules. Spaces and tabs separate words. Quotes group text and are removed.
// 2n backslashes before a quote give n backslashes and the quote keeps its meaning; 2n+1 give n
// and a literal quote. Other backslashes stay as written. "" inside quotes gives one quote. $HOME
// and *.txt are not expanded.
TEST(SystemCommandLine, SplitsAsProgramsDo) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"  prog  a   b ", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" arg", {"C:\\Program Files\\x.exe", "arg"}},
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \"\"", {"p", ""}},
      {"p \\\"x\\\"", {"p", "\"x\""}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},
      {"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},
      {"p\ta\tb", {"p", "a", "b"}},
      {"p $HOME *.txt", {"p", "$HOME", "*.txt"}},
  };
  for (const auto& c : cases) EXPECT_EQ(bas::splitCommandLine(c.line), c.words) << c.line;
}

// The RIFF size is left at 0 and a 3-byte LIST chunk with its pad byte comes first, so the parser
// must skip chunks by their own sizes. dataLen may differ from the bytes appended, to describe a
// cut file. For 22050 Hz, 2 channels and 16 bits, the byte rate is 88200 and the block align is 4.
std::vector<uint8_t> wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, std::vector<uint8_t> data,
                          uint32_t dataLen) {
  std::vector<uint8_t> w;
  auto put = [&](const void* p, size_t n) { w.insert(w.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
  auto u32 = [&](uint32_t v) { put(&v, 4); };
  auto u16 = [&](uint16_t v) { put(&v, 2); };
  put("RIFF", 4);
  u32(0);
  put("WAVE", 4);
  put("LIST", 4);  // a chunk to skip
  u32(3);
  put("abc\0", 4);  // odd length: padded
  put("fmt ", 4);
  u32(16);
  u16(tag);
  u16(channels);
  u32(rate);
  u32(rate * channels * bits / 8);
  u16(static_cast<uint16_t>(channels * bits / 8));
  u16(bits);
  put("data", 4);
  u32(dataLen);
  put(data.data(), data.size());
  return w;
}

TEST(SystemWave, ReadsFormatAndWholeFrames) {
  bas::WaveInfo info;
  // The last two of the ten bytes make no whole frame and are left out. The data is written last,
  // so it starts 10 bytes before the end.
  auto w = wave(1, 2, 22050, 16, std::vector<uint8_t>(10, 0), 10);
  ASSERT_TRUE(bas::parseWave(w.data(), w.size(), info));
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.rate, 22050);
  EXPECT_EQ(info.bits, 16);
  EXPECT_EQ(info.dataSize, 8u);  // two whole frames of four bytes
  EXPECT_EQ(info.dataOffset, w.size() - 10);
}

TEST(SystemWave, CutOrDamagedFilesStayInside) {
  bas::WaveInfo info;
  // The claimed length is cut to the 5 bytes actually present. Format tag 2 and zero channels are
  // refused.
  auto cut = wave(1, 1, 8000, 8, std::vector<uint8_t>(5, 128), 0xFFFFFFF0u);  // claims more than it holds
  ASSERT_TRUE(bas::parseWave(cut.data(), cut.size(), info));
  EXPECT_EQ(info.dataSize, 5u);
  auto adpcm = wave(2, 1, 8000, 4, {1, 2}, 2);
  EXPECT_FALSE(bas::parseWave(adpcm.data(), adpcm.size(), info));
  auto noChannels = wave(1, 0, 8000, 8, {1}, 1);
  EXPECT_FALSE(bas::parseWave(noChannels.data(), noChannels.size(), info));
  for (size_t n = 0; n < cut.size(); ++n) bas::parseWave(cut.data(), n, info);  // every prefix: no overrun
  const char* text = "RIFF....WAVEfmt ";
  EXPECT_FALSE(bas::parseWave(reinterpret_cast<const uint8_t*>(text), std::strlen(text), info));
}

TEST(SystemWave, ToneIsASquareWaveOfTheDuration) {
  // At 8000 samples per second a 1000 Hz period is 8 samples, so the sign flips every 4 samples. A
  // duration of 500 giving 4000 samples means the duration counts milliseconds.
  auto s = bas::toneSamples(1000, 8000, 500);
  ASSERT_EQ(s.size(), 4000u);
  EXPECT_GT(s[0], 0);
  EXPECT_LT(s[4], 0);  // half a period (4 samples) later
  EXPECT_GT(s[8], 0);
  EXPECT_TRUE(bas::toneSamples(440, 44100, 0).empty());
}

}  // namespace
