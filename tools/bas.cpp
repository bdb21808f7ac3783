// bas: the image toolchain. Assembles, disassembles, bundles and runs
// programs, and runs program tests.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codes.h"
#include "engine/debugging.h"
#include "engine/image.h"
#include "engine/launcher.h"
#include "objects/members.h"
#include "tools/asm.h"
#include "tools/bundle.h"
#include "tools/progtest.h"
#include "tools/reference.h"

namespace {

#ifndef BASRT_VERSION
#define BASRT_VERSION "unknown"
#endif

// The commands: a usage line for `bas --help` and a longer text for
// `bas help COMMAND`.
struct Command {
  const char* name;
  const char* usage;
  const char* help;
  int (*run)(const std::vector<std::string>&);
};

int cmdAsm(const std::vector<std::string>& a);
int cmdDis(const std::vector<std::string>& a);
int cmdBundle(const std::vector<std::string>& a);
int cmdRun(const std::vector<std::string>& a);
int cmdExtract(const std::vector<std::string>& a);
int cmdBinfmt(const std::vector<std::string>& a);
int cmdTest(const std::vector<std::string>& a) { return bas::runProgramTests(a); }

const Command kCommands[] = {
    {"asm", "bas asm SRC -o IMG",
     "Assembles the source SRC (docs/assembly.md) into the program image IMG.\n"
     "Errors name file:line:column.\n",
     cmdAsm},
    {"dis", "bas dis IMG|EXE|SRC",
     "Prints an image, the image an executable carries (one of ours or of the\n"
     "original system) or an assembled source as assembly source that\n"
     "assembles back to the same bytes.\n",
     cmdDis},
    {"extract", "bas extract EXE -o IMG",
     "Writes out the image an executable carries.\n",
     cmdExtract},
    {"bundle", "bas bundle IMG|SRC -o EXE [--windowed] [--engine PATH]",
     "Writes the executable EXE: a copy of the engine (basrt, or basrtw with\n"
     "--windowed, or PATH) with the program image and its length appended.\n"
     "A source (.basm) is assembled first.\n",
     cmdBundle},
    {"run", "bas run [--windowed] [--check] [--trace[=N]] SRC|IMG|EXE [ARGS...]",
     "Runs a program with the arguments ARGS. A file named .basm is a source and\n"
     "is assembled first; a file starting with \"MZ\" or the ELF magic is an\n"
     "executable and runs as basrt EXE ARGS; any other file is an image.\n"
     "An uncaught error of a source names its line (prog.basm:12: message).\n"
     "  --windowed  run with the windowed engine (basrtw)\n"
     "  --check     array subscripts outside their bounds, arrays and string\n"
     "              variables used before their DIM are errors\n"
     "  --trace     print each statement's source line to standard error\n"
     "  --trace=N   trace at most N statements\n",
     cmdRun},
    {"test", "bas test FILE.basm...",
     "Runs program tests: each source is assembled, bundled and run in a fresh\n"
     "directory, its output compared with the ;> lines (see tools/progtest.cpp\n"
     "for the ;! directives).\n",
     cmdTest},
    {"binfmt", "bas binfmt install|remove",
     "(root) Registers basrt-launch with the kernel as the handler of files\n"
     "starting with \"MZ\", so ./prog.exe runs directly; remove undoes it.\n",
     cmdBinfmt},
};

const Command* findCommand(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

void printUsage(std::ostream& out) {
  out << "usage:\n";
  for (const Command& c : kCommands) out << "  " << c.usage << "\n";
  out << "  bas help COMMAND\n  bas --version\n";
}

// A command-line mistake: says what is wrong and how to get help (exit 2).
int usageError(const std::string& command, const std::string& what) {
  std::cerr << "bas " << command << ": " << what << "\n";
  if (const Command* c = findCommand(command)) std::cerr << "usage: " << c->usage << "\n";
  return 2;
}

// An input file: a missing file or a directory is an error with the reason.
bool readable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    std::cerr << "bas: cannot read " << path << ": " << std::strerror(errno) << "\n";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    std::cerr << "bas: " << path << " is a directory\n";
    return false;
  }
  return true;
}

// Reads a whole input file; a directory or an unreadable file is an error
// with the reason.
bool readInput(const std::string& path, std::string& out) {
  if (!readable(path)) return false;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  if (in) ss << in.rdbuf();
  if (!in || in.bad()) {
    std::cerr << "bas: cannot read " << path << ": " << std::strerror(errno) << "\n";
    return false;
  }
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

// An image written to the -o file: the command's exit status.
int writeImage(const std::string& path, const std::vector<uint8_t>& image) {
  if (writeFile(path, std::string(image.begin(), image.end()), 0644)) return 0;
  std::cerr << "bas: cannot write " << path << ": " << std::strerror(errno) << "\n";
  return 1;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isSource(const std::string& path) { return endsWith(path, ".basm"); }

// The line table of an assembled source, as a bundle carries it.
std::vector<uint8_t> lineBlock(const std::string& path, const std::string& text,
                               std::vector<bas::LineEntry> lines) {
  bas::LineTable t;
  t.file = path;
  t.entries = std::move(lines);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    t.text.push_back(line);
  }
  return bas::encodeLineTable(t);
}

// Loads a program: assembles a .basm source (with its line table for the
// gap of a bundle), takes anything else as an image or a bundled executable.
bool loadProgram(const std::string& path, std::vector<uint8_t>& image, std::vector<uint8_t>* lines = nullptr) {
  if (isSource(path)) {
    std::string text;
    if (!readInput(path, text)) return false;
    bas::AsmResult r = bas::assemble(text, path);
    for (const std::string& w : r.warnings) std::cerr << w << "\n";
    if (!r.ok) {
      std::cerr << r.error << "\n";
      return false;
    }
    image = std::move(r.image);
    if (lines) *lines = lineBlock(path, text, std::move(r.lines));
    return true;
  }
  std::string err;
  if (!readable(path)) return false;
  if (!bas::imageFromFile(path, image, err)) {
    std::cerr << "bas: " << err << "\n";
    return false;
  }
  return true;
}

// An image file about to be run or bundled: its blocks must fit in it, or
// the engine would run a program that is not what the file says.
bool checkImage(const std::string& path, const std::vector<uint8_t>& image) {
  if (isSource(path) || image.empty() || !bas::scanImage(image).overrun) return true;
  std::cerr << "bas: " << path << ": the program image is damaged (a block runs past its end)\n";
  return false;
}

// The options of a command: `-o FILE` and flags; anything else is an
// operand. Unknown options and a missing file name are errors.
struct Options {
  std::vector<std::string> operands;
  std::string out, engine;
  bool windowed = false;
};

bool parseOptions(const std::string& command, const std::vector<std::string>& a, bool allowBundle,
                  Options& o, int& status) {
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& s = a[i];
    bool needsValue = s == "-o" || (allowBundle && s == "--engine");
    if (needsValue) {
      if (i + 1 >= a.size()) { status = usageError(command, s + " needs a file name"); return false; }
      (s == "-o" ? o.out : o.engine) = a[++i];
    } else if (allowBundle && s == "--windowed") {
      o.windowed = true;
    } else if (s.size() > 1 && s[0] == '-') {
      status = usageError(command, "unknown option " + s);
      return false;
    } else {
      o.operands.push_back(s);
    }
  }
  return true;
}

int cmdAsm(const std::vector<std::string>& a) {
  Options o;
  int status = 0;
  if (!parseOptions("asm", a, false, o, status)) return status;
  if (o.operands.empty()) return usageError("asm", "no source file given");
  if (o.operands.size() > 1) return usageError("asm", "one source file at a time");
  if (o.out.empty()) return usageError("asm", "missing -o IMG (the image file to write)");
  const std::string& src = o.operands[0];
  std::string text;
  if (!readInput(src, text)) return 1;
  bas::AsmResult r = bas::assemble(text, src);
  for (const std::string& w : r.warnings) std::cerr << w << "\n";
  if (!r.ok) { std::cerr << r.error << "\n"; return 1; }
  return writeImage(o.out, r.image);
}

int cmdDis(const std::vector<std::string>& a) {
  Options o;
  int status = 0;
  if (!parseOptions("dis", a, false, o, status)) return status;
  if (!o.out.empty()) return usageError("dis", "writes to standard output, no -o");
  if (o.operands.size() != 1) return usageError("dis", "one file at a time");
  std::vector<uint8_t> image;
  std::string where, err;
  const std::string& file = o.operands[0];
  if (isSource(file)) {
    if (!loadProgram(file, image)) return 1;
  } else if (!readable(file)) {
    return 1;
  } else if (!bas::imageFromFile(file, image, err, &where)) {
    std::cerr << "bas: " << err << "\n";
    return 1;
  }
  if (!where.empty()) std::cout << "; " << where << "\n";
  std::cout << bas::disassemble(image);
  return 0;
}

int cmdExtract(const std::vector<std::string>& a) {
  Options o;
  int status = 0;
  if (!parseOptions("extract", a, false, o, status)) return status;
  if (o.operands.size() != 1) return usageError("extract", "one executable at a time");
  if (o.out.empty()) return usageError("extract", "missing -o IMG (the image file to write)");
  const std::string& in = o.operands[0];
  if (!readable(in)) return 1;
  if (bas::programFileKind(in) == bas::FileKind::Other) {
    std::cerr << "bas: " << in << ": not an executable (no PE or ELF header)\n";
    return 1;
  }
  std::vector<uint8_t> image;
  if (!loadProgram(in, image)) return 1;
  return writeImage(o.out, image);
}

int cmdBundle(const std::vector<std::string>& a) {
  Options o;
  int status = 0;
  if (!parseOptions("bundle", a, true, o, status)) return status;
  if (o.operands.empty()) return usageError("bundle", "no program given");
  if (o.operands.size() > 1) return usageError("bundle", "one program at a time");
  if (o.out.empty()) return usageError("bundle", "missing -o EXE (the executable to write)");
  std::string engine = o.engine.empty() ? bas::enginePath(o.windowed) : o.engine;
  std::vector<uint8_t> image, lines;
  if (!loadProgram(o.operands[0], image, &lines) || !checkImage(o.operands[0], image)) return 1;
  if (image.empty()) {
    // The bundle would be indistinguishable from the bare engine.
    std::cerr << "bas: " << o.operands[0] << " gives an empty program image: nothing to bundle\n";
    return 1;
  }
  std::string err;
  if (!bas::bundle(image, engine, o.out, err, lines)) { std::cerr << "bas: " << err << "\n"; return 1; }
  return 0;
}

// Runs a program and waits for it; returns its exit status as the shell does.
// `debug` goes to the engine in its environment (engine/debugging.h).
int runAndWait(const std::string& exe, std::vector<std::string> args, const std::string& debug) {
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv(bas::kDebugVariable, debug.c_str(), 1);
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
  if (a.size() != 1 || (a[0] != "install" && a[0] != "remove")) return usageError("binfmt", "install or remove");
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
  // Errors of a source name their line; --check and --trace ask for more.
  std::string debug = "lines";
  for (; i < a.size() && a[i].size() > 1 && a[i][0] == '-'; ++i) {
    const std::string& s = a[i];
    if (s == "--windowed") {
      windowed = true;
    } else if (s == "--check") {
      debug += ",check";
    } else if (s == "--trace") {
      debug += ",trace";
    } else if (s.rfind("--trace=", 0) == 0 && s.size() > 8 &&
               s.find_first_not_of("0123456789", 8) == std::string::npos) {
      debug += ",trace=" + s.substr(8);
    } else {
      return usageError("run", "unknown option " + s);
    }
  }
  if (i >= a.size()) return usageError("run", "no program given");
  if (!readable(a[i])) return 1;
  // An executable runs where it is, through the engine, so the program sees
  // its real path; the engine checks its image.
  if (!isSource(a[i]) && bas::programFileKind(a[i]) != bas::FileKind::Other) {
    std::string engine = bas::enginePath(false);
    std::vector<std::string> args = {engine};
    if (windowed) args.push_back("--windowed");
    args.insert(args.end(), a.begin() + i, a.end());
    return runAndWait(engine, std::move(args), debug);
  }
  std::vector<uint8_t> image, lines;
  if (!loadProgram(a[i], image, &lines) || !checkImage(a[i], image)) return 1;
  // The executable is named after the program (its windows' title) in a
  // temporary directory of its own.
  char tmpl[] = "/tmp/basrun-XXXXXX";
  if (!mkdtemp(tmpl)) { std::perror("bas: mkdtemp"); return 1; }
  std::string dir = tmpl, name = a[i].substr(a[i].rfind('/') + 1);
  if (endsWith(name, ".basm")) name.resize(name.size() - 5);
  if (name.empty() || name == "." || name == "..") name = "program";
  std::string exe = dir + "/" + name, err;
  if (!bas::bundle(image, bas::enginePath(windowed), exe, err, lines)) {
    std::cerr << "bas: " << err << "\n";
    ::unlink(exe.c_str());
    ::rmdir(dir.c_str());
    return 1;
  }
  // The program sees its own name as the source's, not the temporary file's.
  std::vector<std::string> args(a.begin() + i, a.end());
  args[0] = exe;
  int status = runAndWait(exe, std::move(args), debug);
  ::unlink(exe.c_str());
  ::rmdir(dir.c_str());
  return status;
}

// A libFuzzer dictionary: the byte pairs that start statements, built-in
// function calls and literals, and the bytes of every member on an object.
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
  // Member statements and tokens on object 0 of their class.
  for (const bas::MemberRow* m : bas::allMembers()) {
    if (m->cls < bas::kFirstClass) continue;  // the font sub-members, shared
    std::string name = m->name ? m->name : "member";
    for (char& c : name)
      if (c == '.' || c == ' ') c = '_';
    std::printf("%s_%d=\"\\x08\\x%02X\\x00\\x00\\x%02X\"\n", name.c_str(), m->cls, m->cls, m->code);
  }
  std::printf("end=\"\\x0B\"\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    printUsage(std::cerr);
    return 2;
  }
  std::string cmd = argv[1];
  std::vector<std::string> rest(argv + 2, argv + argc);
  if (cmd == "--help" || cmd == "-h" || (cmd == "help" && rest.empty())) {
    printUsage(std::cout);
    return 0;
  }
  if (cmd == "--version") {
    std::cout << "bas " BASRT_VERSION "\n";
    return 0;
  }
  if (cmd == "help") {
    const Command* c = findCommand(rest[0]);
    if (!c) {
      std::cerr << "bas help: no command '" << rest[0] << "' (see bas --help)\n";
      return 2;
    }
    std::cout << "usage: " << c->usage << "\n\n" << c->help;
    return 0;
  }
  if (cmd == "dict") return cmdDict();
  if (cmd == "reference") {
    // docs/reference.md from the code tables and the notes
    if (rest.size() != 1) return usageError("reference", "usage: bas reference NOTES");
    return bas::writeReference(rest[0], std::cout, std::cerr);
  }
  if (const Command* c = findCommand(cmd)) return c->run(rest);
  std::cerr << "bas: unknown command '" << cmd << "' (see bas --help)\n";
  return 2;
}
