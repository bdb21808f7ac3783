// Serial ports of the built-in kernel32 on a pseudo-terminal: the test makes
// the pair, names its terminal side in BASRT_COM1, runs the program
// tests/compat/serial.basm in a child process and plays the device on the
// other side. The device answers command lines:
//   SPEED  the line settings it sees ("SPEED 250000 CS8 CSTOPB")
//   BYTES  then takes 256 bytes, which must be 0 to 255, and sends them back
//   PING   "PONG"
//   LATER  "xy" after 150 ms
//   DRIP   "abc", and "def" 300 ms later
//   QUIT   ends the device
#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "tools/asm.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The ";> " lines of a program source: its expected output.
std::string expectedOutput(const std::string& source) {
  std::istringstream in(source);
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind(";> ", 0) == 0) out += line.substr(3) + "\n";
  return out;
}

void writeAll(int fd, const std::string& s) {
  for (size_t done = 0; done < s.size();) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (errno != EINTR && errno != EAGAIN) return;
  }
}

// Reads what the program sends, waiting up to ms; "" on timeout.
std::string readSome(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return "";
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

std::string lineSettings(int master) {
  termios2 t{};
  if (ioctl(master, TCGETS2, &t) != 0) return "SPEED ?\n";
  std::string s = "SPEED " + std::to_string(t.c_ospeed);
  if ((t.c_cflag & CSIZE) == CS8) s += " CS8";
  if (t.c_cflag & CSTOPB) s += " CSTOPB";
  if (t.c_cflag & PARENB) s += " PARENB";
  return s + "\n";
}

// Plays the device until QUIT, the program's end or 20 seconds; returns
// what went wrong, or "".
std::string playDevice(int master, pid_t child) {
  std::string in, problems;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    in += readSome(master, 100);
    size_t nl = in.find('\n');
    if (nl == std::string::npos) {
      if (waitpid(child, nullptr, WNOHANG) == child) return problems + "program ended early\n";
      continue;
    }
    std::string cmd = in.substr(0, nl);
    in.erase(0, nl + 1);
    if (cmd == "SPEED") {
      writeAll(master, lineSettings(master));
    } else if (cmd == "BYTES") {
      while (in.size() < 256 && std::chrono::steady_clock::now() < deadline) in += readSome(master, 100);
      std::string all;
      for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
      if (in.compare(0, 256, all) != 0) problems += "the 256 bytes arrived changed\n";
      in.erase(0, 256);
      writeAll(master, all);
    } else if (cmd == "PING") {
      writeAll(master, "PONG\n");
    } else if (cmd == "LATER") {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      writeAll(master, "xy");
    } else if (cmd == "DRIP") {
      writeAll(master, "abc");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      writeAll(master, "def");
    } else if (cmd == "QUIT") {
      return problems;
    } else {
      problems += "unknown command " + cmd + "\n";
    }
  }
  return problems + "the device timed out\n";
}

TEST(CompatSerial, PseudoTerminalAsComPort) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  // Held open by the test so the terminal keeps its settings between the
  // program's opens.
  int held = open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(held, 0);

  std::string source = slurp(std::string(BASRT_TESTS_DIR) + "/compat/serial.basm");
  bas::AsmResult a = bas::assemble(source, "serial.basm");
  ASSERT_TRUE(a.ok) << a.error;

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(master);
    close(held);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    setenv("BASRT_COM1", slave.c_str(), 1);
    bas::Engine engine;
    int code = engine.runProgram(a.image, {"serial"});
    fflush(stdout);
    _exit(code);
  }
  close(out[1]);
  std::string problems = playDevice(master, pid);
  std::string output;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) output.append(buf, static_cast<size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  close(held);
  close(master);
  EXPECT_EQ(problems, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The program writes CR LF line ends.
  std::string lf;
  for (char ch : output)
    if (ch != '\r') lf += ch;
  EXPECT_EQ(lf, expectedOutput(source));
}

}  // namespace
