// The program-test runner. Expectations are comment lines of the source:
//   ;> text          a line of expected standard output
//   ;! exit N        expected exit code (default 0)
//   ;! stderr TEXT   standard error must contain TEXT (without it, it must be empty)
//   ;! args A B ...  command-line arguments ("quoted words" allowed)
//   ;! stdin TEXT    a line of standard input (escapes as in strings)
//   ;! env NAME=VALUE
//   ;! file NAME TEXT   a file created in the test directory before the run
//   ;! exec NAME TEXT   the same, made executable (stand-in commands)
//   ;! written NAME TEXT  after the run, the file NAME in the test directory
//                    must hold exactly these bytes (escapes decoded); several
//                    lines for one NAME are joined without line ends
//   ;! binary        compare output bytes exactly: ;> lines are joined without
//                    line ends, with escapes (\r, \n, \xHH) decoded
//   ;! timeout S     seconds before the program is killed (default 20)
//   ;! windowed      run with the windowed engine
//   ;! netns         run in a private network namespace of its own, with
//                    only the loopback interface, up (sockets tests); where
//                    no namespace can be made the test is skipped, visibly
//   ;! nofile N      raise the limit of open descriptors to N (at most the
//                    hard limit)
// Without ;! binary, the program's CR LF line ends are read as LF.
#include "tools/progtest.h"

#include <fcntl.h>
#include <ftw.h>
#include <net/if.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <iostream>
#include <sstream>

#include "tools/asm.h"

namespace bas {
namespace {

struct Expect {
  std::string stdoutText;
  bool binary = false;
  int exitCode = 0;
  std::vector<std::string> stderrNeedles;
  std::vector<std::string> args;
  std::string stdinText;
  std::vector<std::string> env;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> executables;  // names among `files` to mark executable
  std::vector<std::pair<std::string, std::string>> written;  // files the run must leave
  int timeout = 20;
  bool windowed = false;
  bool netns = false;
  long nofile = 0;
};

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) { out += s[i]; continue; }
    char e = s[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      case 'x':
        if (i + 2 < s.size() + 0 && i + 2 <= s.size() - 1) {
          out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
          i += 2;
        }
        break;
      default: out += e;
    }
  }
  return out;
}

std::vector<std::string> splitWords(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) break;
    std::string w;
    if (s[i] == '"') {
      ++i;
      while (i < s.size() && s[i] != '"') w += s[i++];
      ++i;
    } else {
      while (i < s.size() && s[i] != ' ') w += s[i++];
    }
    out.push_back(unescape(w));
  }
  return out;
}

Expect parseExpect(const std::string& src) {
  Expect x;
  std::istringstream in(src);
  std::string line;
  std::vector<std::string> outLines;
  while (std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    line = line.substr(b);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 2, ";>") == 0) {
      outLines.push_back(line.size() > 3 ? line.substr(3) : "");
    } else if (line.compare(0, 3, ";! ") == 0) {
      std::string rest = line.substr(3);
      size_t sp = rest.find(' ');
      std::string key = rest.substr(0, sp), val = sp == std::string::npos ? "" : rest.substr(sp + 1);
      if (key == "exit") x.exitCode = std::stoi(val);
      else if (key == "stderr") x.stderrNeedles.push_back(unescape(val));
      else if (key == "args") x.args = splitWords(val);
      else if (key == "stdin") x.stdinText += unescape(val) + "\n";
      else if (key == "env") x.env.push_back(val);
      else if (key == "binary") x.binary = true;
      else if (key == "timeout") x.timeout = std::stoi(val);
      else if (key == "windowed") x.windowed = true;
      else if (key == "netns") x.netns = true;
      else if (key == "nofile") x.nofile = std::stol(val);
      else if (key == "written") {
        size_t s2 = val.find(' ');
        std::string name = val.substr(0, s2), bytes = s2 == std::string::npos ? "" : unescape(val.substr(s2 + 1));
        auto it = std::find_if(x.written.begin(), x.written.end(), [&](const auto& w) { return w.first == name; });
        if (it == x.written.end())
          x.written.push_back({name, bytes});
        else
          it->second += bytes;
      } else if (key == "file" || key == "exec") {
        size_t s2 = val.find(' ');
        x.files.push_back({val.substr(0, s2), s2 == std::string::npos ? "" : unescape(val.substr(s2 + 1))});
        if (key == "exec") x.executables.push_back(val.substr(0, s2));
      }
    }
  }
  for (auto& l : outLines) x.stdoutText += x.binary ? unescape(l) : l + "\n";
  return x;
}

bool writeText(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Moves the calling process into a new network namespace whose only
// interface is the loopback one, brought up. Without the right to make
// one, a new user namespace (mapping our own ids) gives it.
bool enterPrivateNetwork() {
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (unshare(CLONE_NEWNET) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    writeText("/proc/self/setgroups", "deny");
    if (!writeText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
        !writeText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
      return false;
  }
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
  up = up && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  close(s);
  return up;
}

// Whether a private network namespace can be made here (asked of a child,
// which leaves ours alone).
bool privateNetworkAvailable() {
  static int known = -1;
  if (known < 0) {
    pid_t pid = fork();
    if (pid == 0) _exit(enterPrivateNetwork() ? 0 : 1);
    int status = 0;
    known = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return known == 1;
}

constexpr int kSkipped = 77;  // CTest's skip code for the whole run

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

struct RunResult {
  std::string out, err;
  int exitCode = -1;
  int signal = 0;
  bool timedOut = false;
};

RunResult runChild(const std::string& exe, const std::string& dir, const Expect& x) {
  int inPipe[2], outPipe[2], errPipe[2];
  RunResult r;
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) {
    r.err = "pipe failed";
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (x.netns && !enterPrivateNetwork()) _exit(125);
    if (x.nofile > 0) {
      rlimit lim{};
      getrlimit(RLIMIT_NOFILE, &lim);
      lim.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(x.nofile), lim.rlim_max);
      setrlimit(RLIMIT_NOFILE, &lim);
    }
    setpgid(0, 0);
    for (const auto& kv : x.env) putenv(const_cast<char*>(kv.c_str()));
    std::vector<std::string> args;
    args.push_back(exe);
    args.insert(args.end(), x.args.begin(), x.args.end());
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  signal(SIGPIPE, SIG_IGN);
  size_t inDone = 0;
  int inFd = inPipe[1];
  if (x.stdinText.empty()) { close(inFd); inFd = -1; }
  fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
  fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int open = 2;
  while (open > 0) {
    pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    int nfds = inFd >= 0 ? 3 : 2;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    double elapsed = (now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
    if (elapsed > x.timeout) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      r.timedOut = true;
      break;
    }
    poll(fds, nfds, 100);
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.out : r.err).append(buf, n);
      } else if (n == 0 || errno != EAGAIN) {
        close(fds[i].fd);
        (i == 0 ? outPipe[0] : errPipe[0]) = -1;
        --open;
      }
    }
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(inFd, x.stdinText.data() + inDone, x.stdinText.size() - inDone);
      if (n > 0) inDone += n;
      if (n <= 0 || inDone >= x.stdinText.size()) { close(inFd); inFd = -1; }
    }
  }
  if (inFd >= 0) close(inFd);
  if (outPipe[0] >= 0) close(outPipe[0]);
  if (errPipe[0] >= 0) close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  kill(-pid, SIGKILL);  // anything the program left running in its group
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

std::string visible(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\n') out += "\\n\n";
    else if (c == '\r') out += "\\r";
    else if (c < 32 || c >= 127) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    } else out += static_cast<char>(c);
  }
  return out;
}

std::string crlfToLf(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

enum class Outcome { Passed, Failed, Skipped };

Outcome runOne(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cout << "FAIL " << file << ": cannot read\n";
    return Outcome::Failed;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string src = ss.str();
  Expect x = parseExpect(src);
  AsmResult a = assemble(src, file);
  if (!a.ok) {
    std::cout << "FAIL " << file << ": " << a.error << "\n";
    return Outcome::Failed;
  }
  if (x.netns && !privateNetworkAvailable()) {
    std::cout << "SKIP " << file << ": no private network namespace can be made here (user namespaces unavailable)\n";
    return Outcome::Skipped;
  }
  char tmpl[] = "/tmp/bastest-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::cout << "FAIL " << file << ": mkdtemp\n";
    return Outcome::Failed;
  }
  std::string dir = tmpl, exe = dir + "/prog", err;
  bool ok = bundle(a.image, enginePath(x.windowed), exe, err);
  for (const auto& f : x.files) {
    std::ofstream o(dir + "/" + f.first, std::ios::binary);
    o << f.second;
  }
  for (const auto& name : x.executables) chmod((dir + "/" + name).c_str(), 0755);
  RunResult r;
  if (ok) r = runChild(exe, dir, x);
  std::vector<std::string> problems;
  if (!ok) problems.push_back(err);
  std::string actual = x.binary ? r.out : crlfToLf(r.out);
  if (ok && r.timedOut) problems.push_back("timed out after " + std::to_string(x.timeout) + " s");
  if (ok && r.signal) problems.push_back("killed by signal " + std::to_string(r.signal));
  if (ok && !r.timedOut && !r.signal && r.exitCode != x.exitCode)
    problems.push_back("exit code " + std::to_string(r.exitCode) + ", expected " + std::to_string(x.exitCode));
  if (ok && actual != x.stdoutText)
    problems.push_back("standard output differs\n--- expected\n" + visible(x.stdoutText) + "\n--- actual\n" +
                       visible(actual));
  for (const auto& [name, bytes] : x.written) {
    std::ifstream f(dir + "/" + name, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (!f.is_open())
      problems.push_back("the program wrote no file " + name);
    else if (got != bytes)
      problems.push_back("file " + name + " differs\n--- expected\n" + visible(bytes) + "\n--- actual\n" + visible(got));
  }
  for (const auto& needle : x.stderrNeedles)
    if (r.err.find(needle) == std::string::npos) problems.push_back("standard error lacks \"" + needle + "\"");
  if (ok && x.stderrNeedles.empty() && !r.err.empty())
    problems.push_back("unexpected standard error: " + visible(r.err));
  if (problems.empty()) {
    nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return Outcome::Passed;
  }
  std::cout << "FAIL " << file << " (kept in " << dir << ")\n";
  for (const auto& p : problems) std::cout << "  " << p << "\n";
  return Outcome::Failed;
}

}  // namespace

int runProgramTests(const std::vector<std::string>& files) {
  int passed = 0, failed = 0, skipped = 0;
  for (const auto& f : files) {
    switch (runOne(f)) {
      case Outcome::Passed: ++passed; break;
      case Outcome::Failed: ++failed; break;
      case Outcome::Skipped: ++skipped; break;
    }
  }
  if (files.size() > 1) std::cout << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
  if (failed) return 1;
  return skipped && !passed ? kSkipped : 0;
}

}  // namespace bas
