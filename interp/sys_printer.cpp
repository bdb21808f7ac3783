// The printer: LPRINT and LPRINTEND. A print job is the standard input of
// the system's print command `lp` (CUPS), started on the first LPRINT and
// ended by LPRINTEND or at the end of the program, when the job prints.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/convert.h"
#include "expr/eval.h"
#include "interp/console.h"
#include "interp/system.h"

extern char** environ;

namespace bas {

bool endPrintJob(SystemState& s, std::string& error) {
  if (s.printerFd < 0) return true;
  close(s.printerFd);
  s.printerFd = -1;
  int status = 0;
  pid_t rc;
  while ((rc = waitpid(s.printerPid, &status, 0)) < 0 && errno == EINTR) {
  }
  s.printerPid = -1;
  if (rc < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) return true;
  error = WIFEXITED(status) ? "Printing failed: lp ended with exit code " + std::to_string(WEXITSTATUS(status))
                            : "Printing failed: lp was stopped by signal " + std::to_string(WTERMSIG(status));
  return false;
}

namespace {

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void startPrintJob(Engine& e) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) fail(ioErrorText(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  std::string title = e.programPath.empty() ? "basrt" : hostText(baseName(e.programPath));
  std::vector<std::string> words = {"lp", "-s", "-t", title};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  consoleFlush(e);
  pid_t pid;
  int rc = posix_spawnp(&pid, "lp", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    fail("No printer: the print command lp cannot be started");
  }
  e.system.printerPid = pid;
  e.system.printerFd = fds[1];
}

// Writes the whole text to the job. A print command that has gone away
// gives an error, not a SIGPIPE: the signal is held back during the write
// and a pending one it raised is taken.
bool writeJob(int fd, const std::string& text, int& err) {
  sigset_t pipeSet, old, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  bool ok = true;
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = errno;
      ok = false;
      break;
    }
    done += n;
  }
  if (!ok && err == EPIPE && !wasPending) {
    timespec zero{0, 0};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

void stmtLprint(Engine& e) {
  bool isStr = evalAny(e) == 1;
  std::string text = isStr ? e.strResult : printNumberText(e.numResult, e.decimalSep);
  if (e.code.u8() != kEndByte) text += '\n';
  if (e.options.sandbox) return;
  if (e.system.printerFd < 0) startPrintJob(e);
  int err = 0;
  if (writeJob(e.system.printerFd, text, err)) return;
  std::string message;
  if (!endPrintJob(e.system, message) || err == EPIPE)
    fail(message.empty() ? "Printing failed: lp ended early" : message);
  fail(ioErrorText(err));
}

void stmtLprintEnd(Engine& e) {
  std::string message;
  if (!endPrintJob(e.system, message)) fail(message);
}

}  // namespace

void registerSysPrinter(Dispatch& d) {
  d.bind(sub::Lprint, stmtLprint);
  d.bind(sub::LprintEnd, stmtLprintEnd);
}

}  // namespace bas
