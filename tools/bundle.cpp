// Bundling: the engine executable with a program image and its trailer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tools/bundle.h"

namespace bas {

// Looks for the engine in the directory of the running bas, read from /proc/self/exe, and falls
// back to "." if that link cannot be read. For example, /usr/bin/bas with windowed set gives
// /usr/bin/basrtw.
std::string enginePath(bool windowed) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string dir = ".";
  if (n > 0) {
    std::string p(buf, n);
    dir = p.substr(0, p.rfind('/'));
  }
  return dir + (windowed ? "/basrtw" : "/basrt");
}

bool bundle(const std::vector<uint8_t>& image, const std::string& engine, const std::string& out,
            std::string& error, const std::vector<uint8_t>& gap) {
  std::ifstream in(engine, std::ios::binary);
  if (!in) {
    error = "cannot read the engine " + engine;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string exe = ss.str();
  // The gap goes before the image, so the image ends right at the trailer and its length, counted
  // back from the end, marks where it starts.
  exe.append(gap.begin(), gap.end());
  exe.append(image.begin(), image.end());
  uint32_t n = static_cast<uint32_t>(image.size());
  // The length is written low byte first: an image of 300 bytes gives 2C 01 00 00.
  for (int i = 0; i < 4; ++i) exe += static_cast<char>((n >> (8 * i)) & 0xFF);
  ::unlink(out.c_str());  // never write into a running executable
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
  bool ok = fd >= 0;
  size_t done = 0;
  while (ok && done < exe.size()) {
    ssize_t w = ::write(fd, exe.data() + done, exe.size() - done);
    if (w <= 0) ok = false;
    else done += w;
  }
  // A failed close also counts as a failed write.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) error = "cannot write " + out;
  return ok;
}

}  // namespace bas
