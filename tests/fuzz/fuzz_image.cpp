// libFuzzer target: runs whole program images through the engine, sandboxed
// (no process start, no external library, no port, no socket, no sleeping,
// no deletion outside the scratch directory) and with a statement budget,
// so a program that loops forever ends the run without being a finding.
//
// Every run starts in the same, empty scratch directory, made by the target
// itself under /tmp: what a run creates or changes (CHDIR, MKDIR, files) is
// undone afterwards, so each input behaves the same when replayed alone.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/engine.h"

namespace {

// The program's data in all (a program piling up this much takes about ten
// seconds under the sanitizers); tools/fuzz sets the process limit 2 GiB above
// it (temporaries, the sanitizers' own memory).
constexpr uint64_t kFuzzMemoryLimit = uint64_t{256} << 20;

int scratchDir() {
  static int fd = [] {
    char path[] = "/tmp/basfuzz-scratch-XXXXXX";
    if (!mkdtemp(path) || chdir(path) != 0) abort();
    return open(".", O_RDONLY | O_DIRECTORY);
  }();
  return fd;
}

void resetScratch() {
  if (scratchDir() < 0 || fchdir(scratchDir()) != 0) abort();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec))
    std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scratchDir();
  {
    bas::EngineOptions opts;
    opts.sandbox = true;
    opts.statementBudget = 20000;
    opts.stringLimit = size_t{1} << 24;  // huge strings are slow, not findings
    opts.memoryLimit = kFuzzMemoryLimit;
    bas::Engine engine(opts);
    engine.runProgram(std::vector<uint8_t>(data, data + size), {"fuzz"});
  }
  resetScratch();
  return 0;
}
