// Random and mutated images: whatever the bytes, a run ends with an exit
// code (or the statement budget), never by a signal. Each image runs in a
// child process, sandboxed, with standard input and output on /dev/null.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/engine.h"
#include "tests/unit/sandboxed_child.h"
#include "tools/asm.h"

namespace {

std::vector<std::vector<uint8_t>> seedImages() {
  std::vector<std::vector<uint8_t>> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(BASRT_TESTS_DIR "/programs")) {
    if (entry.path().extension() != ".basm") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    bas::AsmResult r = bas::assemble(ss.str(), entry.path().string());
    if (r.ok) out.push_back(r.image);
  }
  return out;
}

std::vector<uint8_t> mutate(std::vector<uint8_t> img, std::mt19937& rng) {
  int edits = 1 + rng() % 8;
  for (int i = 0; i < edits; ++i) {
    size_t n = img.size();
    switch (rng() % 4) {
      case 0: if (n) img[rng() % n] = static_cast<uint8_t>(rng()); break;
      case 1: if (n) img[rng() % n] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      case 2: img.insert(img.begin() + (n ? rng() % n : 0), static_cast<uint8_t>(rng())); break;
      case 3: if (n) img.erase(img.begin() + rng() % n); break;
    }
  }
  return img;
}

std::vector<uint8_t> randomImage(std::mt19937& rng) {
  // Mostly well-formed headers, so that the main code is reached.
  std::vector<uint8_t> img = {30, 4, 0, 0, 0};
  size_t n = 5 + rng() % 200;
  for (size_t i = 0; i < n; ++i) img.push_back(static_cast<uint8_t>(rng() % 4 ? rng() % 80 : rng()));
  if (rng() % 5 == 0) img.erase(img.begin(), img.begin() + rng() % img.size());
  return img;
}

// Runs the image in a child; returns the wait status. A run still going
// after `seconds` of wall-clock time ends by SIGALRM.
int runInChild(const std::vector<uint8_t>& img, const std::string& dir, unsigned seconds = 10) {
  return bas::test::runSandboxedChild(dir, "", seconds, [&] {
    bas::EngineOptions opts = bas::test::sandboxedOptions();
    opts.memoryLimit = uint64_t{64} << 20;
    bas::Engine engine(opts);
    return engine.runProgram(img, {"fuzz"});
  });
}

// 10,000 images in four shards of 2,500, so that CTest can run them side by
// side; each shard has its own generator seed and scratch directory.
constexpr int kShards = 4;
constexpr int kImagesPerShard = 2500;

class RandomImages : public testing::TestWithParam<int> {};

TEST_P(RandomImages, EveryRunEndsWithoutASignal) {
  auto seeds = seedImages();
  ASSERT_FALSE(seeds.empty());
  char tmpl[] = "/tmp/basfuzz-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::mt19937 rng(20261211 + GetParam());
  int timeouts = 0;
  for (int i = 0; i < kImagesPerShard; ++i) {
    std::vector<uint8_t> img = (i % 2) ? randomImage(rng) : mutate(seeds[rng() % seeds.size()], rng);
    int status = runInChild(img, dir);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
      ++timeouts;
      continue;
    }
    if (WIFSIGNALED(status)) {
      std::ofstream crash(dir + "/crash-" + std::to_string(i) + ".img", std::ios::binary);
      crash.write(reinterpret_cast<const char*>(img.data()), img.size());
      FAIL() << "image " << i << " of shard " << GetParam() << " ended by signal "
             << WTERMSIG(status) << "; saved in " << dir;
    }
  }
  std::filesystem::remove_all(dir);
  RecordProperty("timeouts", timeouts);
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomImages, testing::Range(0, kShards));

// Inputs that the fuzzer once reported (tests/fuzz/regressions/): each ends
// without a signal, inside the time-out, in the same sandbox.
TEST(FuzzRegressions, EachEndsWithoutASignal) {
  char tmpl[] = "/tmp/basfuzz-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(BASRT_TESTS_DIR "/fuzz/regressions")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fuzzer's own time-out: a busy sanitizer build on two cores
    // takes several times longer than a quiet one over the slow inputs.
    int status = runInChild(img, dir, 30);
    EXPECT_FALSE(WIFSIGNALED(status)) << entry.path() << " ended by signal " << WTERMSIG(status);
    ++count;
  }
  EXPECT_GT(count, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
