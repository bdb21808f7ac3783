// bas: the image toolchain. Assembles, disassembles, bundles and runs
// programs, and runs program tests.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codes.h"
#include "engine/launcher.h"
#include "tools/asm.h"
#include "tools/progtest.h"

namespace {

const char* kUsage =
    "usage:\n"
    "  bas asm SRC -o IMG                  assemble a source into a program image\n"
    "  bas dis IMG|EXE                     disassemble an image or the image an executable carries\n"
    "  bas extract EXE -o IMG              write out the image an executable carries\n"
    "  bas binfmt install|remove           (root) let ./prog.exe run through basrt\n"
    "  bas bundle IMG|SRC -o EXE [--windowed] [--engine PATH]\n"
    "                                      write the engine with the image appended\n"
    "  bas run [--windowed] SRC|IMG|EXE [ARGS...]\n"
    "                                      assemble if needed, bundle, run with ARGS;\n"
    "                                      an executable runs as basrt EXE ARGS\n"
    "  bas test FILE.basm...               run program tests\n";

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

bool writeFile(const std::string& path, const std::string& data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) { ::close(fd); return false; }
    done += n;
  }
  ::fchmod(fd, mode);
  return ::close(fd) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Loads a program: assembles a .basm source, takes anything else as an image
// or a bundled executable.
bool loadProgram(const std::string& path, std::vector<uint8_t>& image) {
  if (endsWith(path, ".basm")) {
    std::string src;
    if (!readFile(path, src)) {
      std::cerr << "bas: cannot read " << path << "\n";
      return false;
    }
    bas::AsmResult r = bas::assemble(src, path);
    if (!r.ok) {
      std::cerr << r.error << "\n";
      return false;
    }
    image = std::move(r.image);
    return true;
  }
  std::string err;
  if (!bas::imageFromFile(path, image, err)) {
    std::cerr << "bas: " << err << "\n";
    return false;
  }
  return true;
}

int cmdAsm(const std::vector<std::string>& a) {
  std::string src, out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "-o" && i + 1 < a.size()) out = a[++i];
    else src = a[i];
  }
  if (src.empty() || out.empty()) { std::cerr << kUsage; return 2; }
  std::string text;
  if (!readFile(src, text)) { std::cerr << "bas: cannot read " << src << "\n"; return 1; }
  bas::AsmResult r = bas::assemble(text, src);
  if (!r.ok) { std::cerr << r.error << "\n"; return 1; }
  if (!writeFile(out, std::string(r.image.begin(), r.image.end()), 0644)) {
    std::cerr << "bas: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}

int cmdDis(const std::vector<std::string>& a) {
  if (a.size() != 1) { std::cerr << kUsage; return 2; }
  std::vector<uint8_t> image;
  std::string where, err;
  if (endsWith(a[0], ".basm")) {
    if (!loadProgram(a[0], image)) return 1;
  } else if (!bas::imageFromFile(a[0], image, err, &where)) {
    std::cerr << "bas: " << err << "\n";
    return 1;
  }
  if (!where.empty()) std::cout << "; " << where << "\n";
  std::cout << bas::disassemble(image);
  return 0;
}

int cmdExtract(const std::vector<std::string>& a) {
  std::string in, out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "-o" && i + 1 < a.size()) out = a[++i];
    else in = a[i];
  }
  if (in.empty() || out.empty()) { std::cerr << kUsage; return 2; }
  if (bas::programFileKind(in) == bas::FileKind::Other) {
    std::cerr << "bas: " << in << ": not an executable (no PE or ELF header)\n";
    return 1;
  }
  std::vector<uint8_t> image;
  if (!loadProgram(in, image)) return 1;
  if (!writeFile(out, std::string(image.begin(), image.end()), 0644)) {
    std::cerr << "bas: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace


namespace {

int cmdBundle(const std::vector<std::string>& a) {
  std::string in, out, engine;
  bool windowed = false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "-o" && i + 1 < a.size()) out = a[++i];
    else if (a[i] == "--engine" && i + 1 < a.size()) engine = a[++i];
    else if (a[i] == "--windowed") windowed = true;
    else in = a[i];
  }
  if (in.empty() || out.empty()) { std::cerr << kUsage; return 2; }
  if (engine.empty()) engine = bas::enginePath(windowed);
  std::vector<uint8_t> image;
  if (!loadProgram(in, image)) return 1;
  std::string err;
  if (!bas::bundle(image, engine, out, err)) { std::cerr << "bas: " << err << "\n"; return 1; }
  return 0;
}

// Runs a program and waits for it; returns its exit status as the shell does.
int runAndWait(const std::string& exe, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execv(exe.c_str(), argv.data());
    std::perror("bas: exec");
    _exit(127);
  }
  signal(SIGINT, SIG_IGN);  // the program handles the terminal's Ctrl+C
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

// bas binfmt install|remove: registers the launcher next to the engine as
// the kernel's handler of files starting with "MZ", so ./prog.exe runs
// directly. Root only; the launcher hands executables without an image to
// Wine.
int cmdBinfmt(const std::vector<std::string>& a) {
  const std::string dir = "/proc/sys/fs/binfmt_misc/";
  if (a.size() != 1 || (a[0] != "install" && a[0] != "remove")) { std::cerr << kUsage; return 2; }
  std::string file = dir + "register", text;
  if (a[0] == "install") {
    std::string engine = bas::enginePath(false);
    std::string handler = engine.substr(0, engine.rfind('/') + 1) + bas::kLauncherName;
    if (access(handler.c_str(), X_OK) != 0) {
      std::cerr << "bas: the launcher " << handler << " is missing\n";
      return 1;
    }
    text = ":basrt:M::MZ::" + handler + ":";
  } else {
    file = dir + "basrt";
    text = "-1";
  }
  std::ofstream out(file);
  out << text;
  out.flush();
  if (!out) {
    std::cerr << "bas: cannot write " << file << ": " << std::strerror(errno)
              << (geteuid() != 0 ? " (run as root)" : " (is binfmt_misc mounted? is the handler registered?)")
              << "\n";
    return 1;
  }
  return 0;
}

int cmdRun(const std::vector<std::string>& a) {
  size_t i = 0;
  bool windowed = false;
  if (i < a.size() && a[i] == "--windowed") { windowed = true; ++i; }
  if (i >= a.size()) { std::cerr << kUsage; return 2; }
  // An executable runs where it is, through the engine, so the program sees
  // its real path; the engine checks its image.
  if (!endsWith(a[i], ".basm") && bas::programFileKind(a[i]) != bas::FileKind::Other) {
    std::string engine = bas::enginePath(false);
    std::vector<std::string> args = {engine};
    if (windowed) args.push_back("--windowed");
    args.insert(args.end(), a.begin() + i, a.end());
    return runAndWait(engine, std::move(args));
  }
  std::vector<uint8_t> image;
  if (!loadProgram(a[i], image)) return 1;
  // The executable is named after the program (its windows' title) in a
  // temporary directory of its own.
  char tmpl[] = "/tmp/basrun-XXXXXX";
  if (!mkdtemp(tmpl)) { std::perror("bas: mkdtemp"); return 1; }
  std::string dir = tmpl, name = a[i].substr(a[i].rfind('/') + 1);
  if (endsWith(name, ".basm")) name.resize(name.size() - 5);
  if (name.empty() || name == "." || name == "..") name = "program";
  std::string exe = dir + "/" + name, err;
  if (!bas::bundle(image, bas::enginePath(windowed), exe, err)) {
    std::cerr << "bas: " << err << "\n";
    ::unlink(exe.c_str());
    ::rmdir(dir.c_str());
    return 1;
  }
  // The program sees its own name as the source's, not the temporary file's.
  std::vector<std::string> args(a.begin() + i, a.end());
  args[0] = exe;
  int status = runAndWait(exe, std::move(args));
  ::unlink(exe.c_str());
  ::rmdir(dir.c_str());
  return status;
}

// A libFuzzer dictionary: the byte pairs that start statements, built-in
// function calls and literals.
int cmdDict() {
  auto entry = [](const char* name, int a, int b) {
    std::printf("%s=\"\\x%02X\\x%02X\"\n", name, a, b);
  };
  for (int i = 0; i < bas::kSubOpcodeLimit; ++i)
    if (bas::kSubOpcodes[i].name) entry(bas::kSubOpcodes[i].name, 0, i);
  for (int i = 0; i < bas::kFunctionLimit; ++i)
    if (bas::kFunctions[i].name) entry(bas::kFunctions[i].name, 6, i);
  for (int t = 0; t < 8; ++t) entry(("lit" + std::to_string(t)).c_str(), 2, t);
  for (int t = 0; t < 10; ++t) entry(("var" + std::to_string(t)).c_str(), 1, t);
  std::printf("end=\"\\x0B\"\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) { std::cerr << kUsage; return 2; }
  std::string cmd = argv[1];
  std::vector<std::string> rest(argv + 2, argv + argc);
  if (cmd == "asm") return cmdAsm(rest);
  if (cmd == "dis") return cmdDis(rest);
  if (cmd == "extract") return cmdExtract(rest);
  if (cmd == "binfmt") return cmdBinfmt(rest);
  if (cmd == "bundle") return cmdBundle(rest);
  if (cmd == "run") return cmdRun(rest);
  if (cmd == "test") return bas::runProgramTests(rest);
  if (cmd == "dict") return cmdDict();
  std::cerr << kUsage;
  return 2;
}
