// The engine executable: runs the program image appended to itself, or, when
// it carries none, the image at the end of the executable named by its first
// argument (a program of the original platform, or one of our bundles).
// Built twice: basrt, the console engine, and basrtw (BASRT_WINDOWED), the
// windowed engine.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/executable.h"
#include "engine/launcher.h"
#include "interp/paths.h"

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
// The command line reaches the program in its form (code page 1252 where
// the code page holds the text).
int runImage(std::vector<uint8_t> image, std::vector<std::string> args, bool windowed,
             std::vector<uint8_t> icon = {}) {
  raiseStackLimit();
  for (std::string& a : args) a = bas::programText(a);
  bas::EngineOptions options;
  options.windowed = windowed;
  options.programIcon = std::move(icon);
  bas::debugFromEnvironment(options);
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

#ifndef BASRT_VERSION
#define BASRT_VERSION "unknown"
#endif

// The engine alone, with no program to run: says so (exit 2).
int bareEngine(const char* argv0) {
  std::string path = selfPath(argv0);
  std::string name = path.substr(path.rfind('/') + 1);
  std::fprintf(stderr,
               "%s %s: this is the engine alone, no program is bundled with it.\n"
               "Run a program's executable with: %s FILE [ARGS...]\n"
               "Make a program's executable with: bas bundle PROGRAM -o EXE\n",
               name.c_str(), BASRT_VERSION, name.c_str());
  return 2;
}

// The icon a PE file carries, for its windows; a damaged resource
// directory costs the icon, not the run.
std::vector<uint8_t> programIcon(const std::string& file, const bas::ExecutableInfo& info) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  bool damaged = false;
  std::vector<uint8_t> icon = bas::peIconFile(fd, info, damaged);
  close(fd);
  if (damaged)
    std::fprintf(stderr, "%s: the resource directory is damaged; the program runs with the default icon\n",
                 file.c_str());
  return icon;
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
  if (i >= argc) return bareEngine(argc > 0 ? argv[0] : nullptr);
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
  bool windowed = mode == 2 || (mode == 0 && (kWindowedEngine || carried.executable.subsystem ==
                                                                        bas::kSubsystemWindowed));
  std::vector<uint8_t> icon;
  if (windowed && carried.executable.kind == bas::FileKind::Pe) icon = programIcon(file, carried.executable);
  return runImage(std::move(carried.image), std::move(args), windowed, std::move(icon));
}

// basrt-launch [--in-folder] FILE [ARGS]: the launcher of binfmt_misc and
// of the desktop entry (--in-folder: started by a file manager, the program
// runs in its own folder, as a double-click did on the original system).
int launch(int argc, char** argv) {
  int i = 1;
  bool inFolder = i < argc && std::strcmp(argv[i], "--in-folder") == 0;
  if (inFolder) ++i;
  if (i >= argc) {
    std::fprintf(stderr, "usage: %s [--in-folder] FILE [ARGS...]\n", bas::kLauncherName);
    return 2;
  }
  const std::string file = absolutePath(argv[i]);
  std::vector<std::string> args = {file};
  args.insert(args.end(), argv + i + 1, argv + argc);
  const bool wine = bas::onPath("wine");
  const bas::Launch decision = bas::launchDecision(file, wine);
  if (decision == bas::Launch::Refuse) {
    bas::CarriedImage carried;
    std::string error;
    bas::readCarriedImage(file, carried, error);
    bool pe = carried.executable.kind == bas::FileKind::Pe;
    std::fprintf(stderr, "%s%s\n", error.c_str(),
                 pe ? "; Wine is not installed to run other Windows programs" : "");
    return 1;
  }
  if (inFolder) {
    std::string dir = std::filesystem::path(file).parent_path().string();
    if (chdir(dir.c_str()) != 0) std::perror(dir.c_str());
  }
  std::string self = selfPath(argv[0]);
  if (decision == bas::Launch::Wine) args.insert(args.begin(), "wine");
  else args.insert(args.begin(), self);
  // A console program started from a file manager opens in a terminal.
  const bool desktop = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (decision == bas::Launch::Image && inFolder && desktop && !isatty(STDOUT_FILENO) &&
      bas::onPath("x-terminal-emulator")) {
    bas::CarriedImage carried;
    std::string error;
    if (bas::readCarriedImage(file, carried, error) &&
        carried.executable.subsystem != bas::kSubsystemWindowed && carried.executable.kind == bas::FileKind::Pe)
      args.insert(args.begin(), {"x-terminal-emulator", "-e"});
  }
  std::vector<char*> out;
  for (auto& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  if (out[0] == self) return runCarriedImage(static_cast<int>(args.size()), out.data());
  execvp(out[0], out.data());
  std::perror(out[0]);
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0 && std::filesystem::path(argv[0]).filename() == bas::kLauncherName) return launch(argc, argv);
  std::string path = selfPath(argc > 0 ? argv[0] : nullptr);
  if (std::getenv(bas::kRunFileVariable)) {
    unsetenv(bas::kRunFileVariable);  // not for the programs this one starts
    return runCarriedImage(argc, argv);
  }
  if (bas::carriesImage(path)) return runOwnImage(path, argc, argv);
  return runCarriedImage(argc, argv);
}
