// Bundling: the engine executable with a program image and its trailer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tools/bundle.h"

#include "engine/codes.h"
#include "engine/image.h"

namespace bas {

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
  exe.append(gap.begin(), gap.end());
  exe.append(image.begin(), image.end());
  uint32_t n = static_cast<uint32_t>(image.size());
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
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) error = "cannot write " + out;
  return ok;
}

std::string imageDamage(const std::vector<uint8_t>& image) {
  const uint64_t size = image.size();
  if (size == 0) return "";
  uint64_t at = 0;
  auto u32 = [&](uint64_t p) {
    return static_cast<uint32_t>(image[p] | image[p + 1] << 8 | image[p + 2] << 16) |
           static_cast<uint32_t>(image[p + 3]) << 24;
  };
  // Reads a block's length field after its tag; `countsItself` when the
  // length includes its own 4 bytes.
  auto block = [&](const char* what, bool countsItself, std::string& why) {
    uint64_t field = at + 1;
    if (field + 4 > size) {
      why = std::string("the length field of the ") + what + " at " + std::to_string(at) + " runs past the end";
      return false;
    }
    uint64_t len = u32(field);
    if (countsItself && len < 4) {
      why = std::string("the ") + what + " at " + std::to_string(at) + " has length " + std::to_string(len) +
            " (less than its own 4 bytes)";
      return false;
    }
    uint64_t end = field + (countsItself ? len : 4 + len);
    if (end > size) {
      why = std::string("the ") + what + " at " + std::to_string(at) + " (" + std::to_string(len) +
            " bytes) runs past the end of the image (" + std::to_string(size) + " bytes)";
      return false;
    }
    at = end;
    return true;
  };
  std::string why;
  while (at < size && image[at] == kTagProc)
    if (!block("procedure block", true, why)) return why;
  int resources = 0;
  while (at < size && image[at] == kTagResource) {
    if (++resources > kMaxResources) return "more than " + std::to_string(kMaxResources) + " resource blocks";
    if (!block("resource block", false, why)) return why;
  }
  if (at >= size) return "no data block";
  if (!block("data block", true, why)) return why;
  return "";
}

}  // namespace bas
