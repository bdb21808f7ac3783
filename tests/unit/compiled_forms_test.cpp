// Compiled forms change nothing a program can see. Every program of the
// test tree, and mutations of them, print the same, report the same errors
// and end with the same exit code whether their hot statements and
// expressions run compiled or through the token reader and the handlers.
// Each run is a sandboxed child with a statement budget, in a scratch
// directory of its own, with standard input on /dev/null.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/engine.h"
#include "tests/unit/sandboxed_child.h"
#include "tools/asm.h"

namespace {

namespace fs = std::filesystem;

struct Seed {
  std::string name;
  std::vector<uint8_t> image;
};

// Programs whose output depends on the clock, the process or the machine,
// or on where the engine's memory lies (addresses of variables and strings,
// which differ with whatever else the engine allocated).
bool variesFromRunToRun(const std::string& source) {
  for (const char* word : {"TIMER", "TIME", "DATE", "RANDOMIZE", "TICK", "PID", "ENVIRON", "exec", "stdin",
                           "PTR", "ADDR", "Addr", "PEEK", "POKE", "MEM"})
    if (source.find(word) != std::string::npos) return true;
  return false;
}

std::vector<Seed> seeds() {
  std::vector<Seed> out;
  for (const auto& entry : fs::recursive_directory_iterator(BASRT_TESTS_DIR "/programs")) {
    if (entry.path().extension() != ".basm") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (variesFromRunToRun(ss.str())) continue;
    bas::AsmResult r = bas::assemble(ss.str(), entry.path().string());
    if (r.ok) out.push_back({entry.path().lexically_relative(BASRT_TESTS_DIR).string(), r.image});
  }
  return out;
}

struct Outcome {
  int status = 0;
  std::string output;  // standard output and standard error, as written
  bool operator==(const Outcome&) const = default;
};

// Heap addresses in access-violation messages depend on what else the
// engine allocated: they are not part of what is compared.
std::string withoutAddresses(std::string text) {
  const std::string word = "address ";
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    size_t digits = at + word.size(), end = digits;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
    text.replace(digits, end - digits, "#");
  }
  return text;
}

class Scratch {
 public:
  Scratch() {
    char tmpl[] = "/tmp/bascompiled-XXXXXX";
    if (mkdtemp(tmpl)) root_ = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  bool ok() const { return !root_.empty(); }

  // The address sanitizer stops tracking an unwind from a stack over 64 MiB
  // and then reports false errors; its frames are larger too, so a smaller
  // budget keeps endless recursions ending at the budget in both runs.
#if defined(__SANITIZE_ADDRESS__)
  static constexpr rlim_t kStack = 60u << 20;
  static constexpr long kBudget = 5000;
#else
  static constexpr rlim_t kStack = 112u << 20;
  static constexpr long kBudget = 20000;
#endif

  Outcome run(const std::vector<uint8_t>& img, bool compile) {
    std::error_code ec;
    fs::remove_all(root_ / "work", ec);
    fs::create_directories(root_ / "work");
    std::string out = (root_ / "output").string();
    Outcome o;
    o.status = bas::test::runSandboxedChild((root_ / "work").string(), out, 10, [&] {
      // The machine stack of the engine executable: deep recursions end
      // at the call-level limit, not on this test's smaller stack.
      rlimit rl;
      if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_max == RLIM_INFINITY) {
        rl.rlim_cur = kStack;
        setrlimit(RLIMIT_STACK, &rl);
      }
      bas::EngineOptions opts = bas::test::sandboxedOptions(kBudget);
      opts.compile = compile;
      bas::Engine engine(opts);
      return engine.runProgram(img, {"compiled"});
    });
    std::ifstream in(out, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    o.output = withoutAddresses(ss.str());
    return o;
  }

 private:
  fs::path root_;
};

std::vector<uint8_t> mutate(std::vector<uint8_t> img, std::mt19937& rng) {
  int edits = 1 + rng() % 4;
  for (int i = 0; i < edits; ++i) {
    size_t n = img.size();
    if (!n) break;
    switch (rng() % 3) {
      case 0: img[rng() % n] = static_cast<uint8_t>(rng()); break;
      case 1: img[rng() % n] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      case 2: img[rng() % n] = static_cast<uint8_t>(rng() % 80); break;
    }
  }
  return img;
}

std::string describe(const Outcome& o) {
  std::ostringstream s;
  if (WIFEXITED(o.status))
    s << "exit " << WEXITSTATUS(o.status);
  else
    s << "signal " << WTERMSIG(o.status);
  s << ", output:\n" << o.output.substr(0, 2000);
  return s.str();
}

TEST(CompiledForms, EveryTestProgramRunsTheSame) {
  Scratch scratch;
  ASSERT_TRUE(scratch.ok());
  auto all = seeds();
  ASSERT_GT(all.size(), 50u);
  for (const Seed& s : all) {
    Outcome compiled = scratch.run(s.image, true);
    Outcome read = scratch.run(s.image, false);
    EXPECT_EQ(compiled, read) << s.name << "\ncompiled: " << describe(compiled) << "\ntoken reader: " << describe(read);
  }
}

// Images too large for the position tables run with the token reader alone,
// and compute the same.
TEST(CompiledForms, LargeImagesRunWithTheTokenReader) {
  std::string source = ".resource filler \"" + std::string(size_t{5} << 20, 'x') + "\"\n" +
                       ".main\n"
                       "  LET int:1 {0}\n"
                       "  FOR 1 int:0 {1} {1000} {1} >done\n"
                       "loop:\n"
                       "  LET int:1 {var int:1 var int:0 +}\n"
                       "  NEXT >loop\n"
                       "done:\n"
                       "  PRINT {var int:1} 1\n";
  bas::AsmResult r = bas::assemble(source, "large.basm");
  ASSERT_TRUE(r.ok);
  ASSERT_GT(r.image.size(), size_t{bas::kMaxCompiledImage});
  Scratch scratch;
  ASSERT_TRUE(scratch.ok());
  Outcome compiled = scratch.run(r.image, true);
  EXPECT_TRUE(WIFEXITED(compiled.status) && WEXITSTATUS(compiled.status) == 0) << describe(compiled);
  EXPECT_EQ(compiled.output, "500500\r\n");
  EXPECT_EQ(compiled, scratch.run(r.image, false));
}

// Mutations reach the irregular shapes: operands past the end, odd types,
// negative indices, stack underflow, errors in the middle of expressions.
constexpr int kShards = 2;
constexpr int kMutationsPerShard = 1500;

class CompiledMutations : public testing::TestWithParam<int> {};

TEST_P(CompiledMutations, RunTheSame) {
  Scratch scratch;
  ASSERT_TRUE(scratch.ok());
  auto all = seeds();
  ASSERT_FALSE(all.empty());
  std::mt19937 rng(20261212 + GetParam());
  for (int i = 0; i < kMutationsPerShard; ++i) {
    const Seed& s = all[rng() % all.size()];
    std::vector<uint8_t> img = mutate(s.image, rng);
    Outcome compiled = scratch.run(img, true);
    Outcome read = scratch.run(img, false);
    if (!WIFEXITED(compiled.status) && WTERMSIG(compiled.status) == SIGALRM &&
        !WIFEXITED(read.status) && WTERMSIG(read.status) == SIGALRM)
      continue;  // both too slow to finish: nothing to compare
    if (compiled == read) continue;
    // Absolute addresses (VARPTR of the arena) differ from process to
    // process: an image whose own runs differ proves nothing.
    if (scratch.run(img, false) != read || scratch.run(img, true) != compiled) continue;
    std::string saved = "/tmp/compiled-mismatch-" + std::to_string(GetParam()) + "-" + std::to_string(i) + ".img";
    std::ofstream(saved, std::ios::binary).write(reinterpret_cast<const char*>(img.data()), img.size());
    ADD_FAILURE() << "mutation " << i << " of " << s.name << " (saved in " << saved << ")\ncompiled: "
                  << describe(compiled) << "\ntoken reader: " << describe(read);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, CompiledMutations, testing::Range(0, kShards));

}  // namespace
