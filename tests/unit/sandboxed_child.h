// A program run in a forked child the way the fuzz target runs one: standard
// input from /dev/null, output to a file or nowhere, a scratch directory as
// the current directory, no display, and a wall-clock alarm, so a run that
// crashes, hangs or writes files never touches the test process.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/engine.h"

namespace bas::test {

// The sandboxed options the image tests share: a statement budget that ends
// endless loops, and a string limit that keeps runaway texts small.
inline EngineOptions sandboxedOptions(uint64_t statementBudget = 20000) {
  EngineOptions opts;
  opts.sandbox = true;
  opts.statementBudget = statementBudget;
  opts.stringLimit = size_t{1} << 24;
  return opts;
}

// Runs `body` in a child whose standard output and error go to `output`
// (nowhere when empty) inside `dir`; the child exits with body's result.
// Returns the child's wait status.
template <typename Body>
int runSandboxedChild(const std::string& dir, const std::string& output, unsigned seconds, Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    int out = output.empty() ? null : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (chdir(dir.c_str()) != 0) _exit(99);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    alarm(seconds);
    int code = body();
    std::fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace bas::test
