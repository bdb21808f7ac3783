// The engine executable: runs the program image appended to itself. Built
// twice: basrt, the console engine, and basrtw (BASRT_WINDOWED), the
// windowed engine.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

// A deep but bounded machine stack for nested activations: the main thread's
// stack may grow this far (the kernel keeps at least 128 MiB free below it).
void raiseStackLimit() {
  constexpr rlim_t kWanted = 112u << 20;
  rlimit rl;
  if (getrlimit(RLIMIT_STACK, &rl) != 0) return;
  if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < kWanted) {
    rl.rlim_cur = (rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= kWanted) ? kWanted : rl.rlim_max;
    setrlimit(RLIMIT_STACK, &rl);
  }
}

std::string selfPath(const char* argv0) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, n);
  return argv0 ? argv0 : "";
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = selfPath(argc > 0 ? argv[0] : nullptr);
  std::vector<uint8_t> image;
  std::string error;
  if (!bas::loadImageFromFile(path, image, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (image.empty()) return 0;  // no program: end at once, without shutdown
  raiseStackLimit();
  std::vector<std::string> args;
  args.push_back(path);
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  bas::EngineOptions options;
#ifdef BASRT_WINDOWED
  options.windowed = true;  // basrtw: the windowed engine, without the console unit
#endif
  bas::applyEnvironment(options);
  bas::Engine engine(options);
  return engine.runProgram(std::move(image), std::move(args));
}
