// Processes, environment and clock: RUN, RUNWAIT, STARTPROCESS, SETENV,
// ENVIRON, SLEEP, RANDOMIZE, TIMER, DATE, TIME.
//
// A command line is split into words as programs of drive-letter systems
// split theirs (quotes group words, backslashes escape only quotes); the
// program is found on PATH and started directly, never through a shell.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/console.h"
#include "interp/system.h"
#include "platform/terminal.h"

extern char** environ;

namespace bas {

void sleepMilliseconds(int64_t ms) {
  if (ms <= 0) return;
  timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

std::vector<std::string> splitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0, n = line.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < n && blank(line[i])) ++i;
  if (i >= n) return words;
  // The program name: quotes group, backslashes are plain characters.
  std::string word;
  bool quoted = false;
  for (; i < n && (quoted || !blank(line[i])); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else word += line[i];
  }
  words.push_back(std::move(word));
  // The arguments: 2k backslashes before a quote give k backslashes and the
  // quote groups; 2k+1 give k backslashes and a literal quote; two quotes
  // inside a quoted run give one literal quote.
  for (;;) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    word.clear();
    quoted = false;
    while (i < n && (quoted || !blank(line[i]))) {
      if (line[i] == '\\') {
        size_t k = 0;
        while (i < n && line[i] == '\\') ++k, ++i;
        if (i < n && line[i] == '"') {
          word.append(k / 2, '\\');
          if (k % 2) {
            word += '"';
            ++i;
          }
        } else {
          word.append(k, '\\');
        }
      } else if (line[i] == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          word += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        word += line[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

namespace {

// Collects RUN children that have ended, so none stays a zombie.
void reapDetached(SystemState& s) {
  for (size_t i = 0; i < s.detached.size();) {
    if (waitpid(s.detached[i], nullptr, WNOHANG) != 0) {
      s.detached[i] = s.detached.back();
      s.detached.pop_back();
    } else {
      ++i;
    }
  }
}

// A program of the original platform: a PE file carrying a program image
// (a sibling .exe). It starts through this engine.
bool carriesProgram(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t head[2];
  bool pe = readAt(fd, 0, head, 2) && fileKindOf(head, 2) == FileKind::Pe;
  close(fd);
  CarriedImage carried;
  std::string error;
  return pe && readCarriedImage(path, carried, error);
}

std::string ownExecutable() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, n) : std::string("basrt");
}

// Starts the command line as a new process; false when it cannot start.
bool startProgram(Engine& e, const std::string& commandLine, pid_t& pid) {
  if (e.options.sandbox) return false;
  reapDetached(e.system);
  std::vector<std::string> words = splitCommandLine(commandLine);
  if (words.empty() || words[0].empty()) return false;
  words[0] = hostPath(words[0]);
  for (size_t i = 1; i < words.size(); ++i) words[i] = hostText(words[i]);
  // The engine's own file runs the image of another file when told so by
  // BASRT_RUN_FILE (it may carry a program of its own).
  const bool throughEngine = carriesProgram(words[0]);
  if (throughEngine) words.insert(words.begin(), ownExecutable());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string runFile = std::string(kRunFileVariable) + "=1";
  std::vector<char*> env;
  for (char** p = environ; *p; ++p) env.push_back(*p);
  if (throughEngine) env.push_back(runFile.data());
  env.push_back(nullptr);
  // The child starts with default signal handling and no blocked signals,
  // whatever the engine set for itself.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  consoleFlush(e);  // what the program wrote comes before the child's output
  term::enterLineMode();  // the child finds the terminal as a shell leaves it
  int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), env.data());
  // "tool.exe" names the program "tool" here.
  if (rc == ENOENT && words[0].size() > 4) {
    std::string stem = words[0], ext = stem.substr(stem.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".exe") {
      stem.resize(stem.size() - 4);
      argv[0] = stem.data();
      rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), env.data());
      argv[0] = words[0].data();
    }
  }
  posix_spawnattr_destroy(&attr);
  return rc == 0;
}

void stmtRun(Engine& e) {
  std::string line = evalStr(e);
  pid_t pid;
  if (startProgram(e, line, pid)) e.system.detached.push_back(pid);
}

void stmtRunWait(Engine& e) {
  std::string line = evalStr(e);
  pid_t pid;
  if (!startProgram(e, line, pid)) return;
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The handle is the process id. The child is never reaped by the engine,
// so the id keeps naming it (running or ended) until the program ends.
void fnStartProcess(Engine& e, Eval& ev) {
  std::string line = evalStr(e);
  roundInt(evalNum(e));  // the window show state: no meaning here
  pid_t pid;
  ev.pushNum(startProgram(e, line, pid) ? pid : 0);
}

// --- Environment ---

void stmtSetenv(Engine& e) {
  std::string text = evalStr(e);
  size_t at = text.find('=');
  if (at == std::string::npos) at = text.find(' ');
  if (at == std::string::npos || at == 0) return;
  std::string name = text.substr(0, at), value = text.substr(at + 1);
  setenv(hostText(name).c_str(), hostText(value).c_str(), 1);
}

void fnEnviron(Engine& e, Eval& ev) {
  std::string name = evalStr(e);
  const char* v = name.empty() || name.find('=') != std::string::npos ? nullptr : getenv(hostText(name).c_str());
  std::string value = v ? programText(v) : "";
  if (value.size() > 32000) value.resize(32000);
  ev.pushStr(std::move(value));
}

// --- Clock ---

void stmtSleep(Engine& e) {
  double seconds = evalNum(e);
  int64_t ms = truncInt64(seconds * 1000);
  if (ms <= 0 || e.options.sandbox) return;
  consoleFlush(e);
  sleepMilliseconds(ms);
}

void stmtRandomize(Engine& e) {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  e.builtins.seed = static_cast<uint32_t>(t.tv_sec * 1000003u + t.tv_nsec);
  if (e.code.u8() == kEndByte) return;
  double seed = evalNum(e);
  e.builtins.seed = static_cast<uint32_t>(truncInt64(seed));
}

// Milliseconds since the system started, as a 32-bit count, in seconds.
void fnTimer(Engine&, Eval& ev) {
  timespec t;
  clock_gettime(CLOCK_BOOTTIME, &t);
  uint64_t ms = static_cast<uint64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  ev.pushNum(static_cast<uint32_t>(ms) * 0.001);
}

struct tm nowLocal() {
  time_t now = time(nullptr);
  struct tm lt{};
  localtime_r(&now, &lt);
  return lt;
}

void fnDate(Engine&, Eval& ev) {
  struct tm t = nowLocal();
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  ev.pushStr(buf);
}

void fnTime(Engine&, Eval& ev) {
  struct tm t = nowLocal();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  ev.pushStr(buf);
}

}  // namespace

bool startDetached(Engine& e, const std::string& commandLine) {
  pid_t pid;
  if (!startProgram(e, commandLine, pid)) return false;
  e.system.detached.push_back(pid);
  return true;
}

void registerSysProcess(Dispatch& d) {
  d.bind(sub::Sleep, stmtSleep);
  d.bind(sub::Randomize, stmtRandomize);
  d.bind(sub::RunWait, stmtRunWait);
  d.bind(sub::Run, stmtRun);
  d.bind(sub::SetEnv, stmtSetenv);
  d.bind(fn::Timer, fnTimer);
  d.bind(fn::Date, fnDate);
  d.bind(fn::Time, fnTime);
  d.bind(fn::StartProcess, fnStartProcess);
  d.bind(fn::Environ, fnEnviron);
}

}  // namespace bas
