// The engine executable: runs the program image appended to itself, or, when
// it carries none, the image at the end of the executable named by its first
// argument (a program of the original platform, or one of our bundles).
// Built twice: basrt, the console engine, and basrtw (BASRT_WINDOWED), the
// windowed engine.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

#ifdef BASRT_WINDOWED
constexpr bool kWindowedEngine = true;  // basrtw: the windowed engine, without the console unit
#else
constexpr bool kWindowedEngine = false;
#endif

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

// Runs a program image with its command line; args[0] is the program's path.
int runImage(std::vector<uint8_t> image, std::vector<std::string> args, bool windowed) {
  raiseStackLimit();
  bas::EngineOptions options;
  options.windowed = windowed;
  bas::applyEnvironment(options);
  bas::Engine engine(options);
  return engine.runProgram(std::move(image), std::move(args));
}

// The engine with a program of its own: a bundle. Every argument is the
// program's.
int runOwnImage(const std::string& path, int argc, char** argv) {
  std::vector<uint8_t> image;
  std::string error;
  if (!bas::loadImageFromFile(path, image, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (image.empty()) return 0;  // no program: end at once, without shutdown
  std::vector<std::string> args(argv + 1, argv + argc);
  args.insert(args.begin(), path);
  return runImage(std::move(image), std::move(args), kWindowedEngine);
}

std::string absolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// The engine without a program: `basrt [--console|--windowed] FILE [ARGS]`
// runs the image at the end of FILE, which the program sees as itself.
int runCarriedImage(int argc, char** argv) {
  int i = 1;
  int mode = 0;  // 0 as the file says, 1 console, 2 windowed
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--console") == 0) mode = 1;
    else if (std::strcmp(argv[i], "--windowed") == 0) mode = 2;
    else break;
  }
  if (i >= argc) return 0;  // a bare engine: nothing to run
  const std::string file = argv[i];
  bas::CarriedImage carried;
  std::string error;
  if (!bas::readCarriedImage(file, carried, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::string path = absolutePath(file);
  std::vector<std::string> args(argv + i + 1, argv + argc);
  args.insert(args.begin(), path);
  // One of our bundles keeps the mode of the engine it carries: it runs
  // itself, unless a mode was asked for.
  if (carried.executable.kind == bas::FileKind::Elf && mode == 0 && !kWindowedEngine) {
    std::vector<char*> argvOut;
    for (auto& a : args) argvOut.push_back(a.data());
    argvOut.push_back(nullptr);
    execv(path.c_str(), argvOut.data());
    // Not executable here: run its image with this engine, on the console.
  }
  bool windowed = kWindowedEngine || mode == 2 ||
                  (mode == 0 && carried.executable.subsystem == bas::kSubsystemWindowed);
  return runImage(std::move(carried.image), std::move(args), windowed);
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = selfPath(argc > 0 ? argv[0] : nullptr);
  if (bas::carriesImage(path)) return runOwnImage(path, argc, argv);
  return runCarriedImage(argc, argv);
}
