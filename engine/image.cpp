#include "engine/image.h"

#include <cstdio>
#include <cstring>

#include "engine/codes.h"
#include "engine/codestream.h"

namespace bas {

bool loadImageFromFile(const std::string& path, std::vector<uint8_t>& image, std::string& error) {
  image.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "Cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = false;
  uint8_t trailer[4];
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 4 || std::fseek(f, size - 4, SEEK_SET) != 0 || std::fread(trailer, 1, 4, f) != 4) {
    error = "Cannot read the program image trailer of " + path;
  } else {
    uint32_t n = trailer[0] | trailer[1] << 8 | trailer[2] << 16 | static_cast<uint32_t>(trailer[3]) << 24;
    if (n == 0) {
      ok = true;
    } else if (static_cast<uint64_t>(n) > static_cast<uint64_t>(size) - 4) {
      error = "The program image is damaged: its length (" + std::to_string(n) +
              " bytes) exceeds the file";
    } else {
      image.resize(n);
      if (std::fseek(f, size - 4 - static_cast<long>(n), SEEK_SET) == 0 &&
          std::fread(image.data(), 1, n, f) == n) {
        ok = true;
      } else {
        error = "Cannot read the program image of " + path;
        image.clear();
      }
    }
  }
  std::fclose(f);
  return ok;
}

ImageLayout scanImage(const std::vector<uint8_t>& image) {
  ImageLayout layout;
  CodeStream s;
  s.attach(image.data(), static_cast<uint32_t>(image.size()));
  uint8_t tag = s.u8();
  while (tag == kTagProc && !s.atEnd()) {
    uint32_t len = s.u32();
    s.skip(static_cast<int64_t>(len) - 4);
    tag = s.u8();
  }
  while (tag == kTagResource && !s.atEnd()) {
    uint32_t at = s.pos();
    uint32_t len = s.u32();
    if (layout.resourceCount < kMaxResources) layout.resourceTable[layout.resourceCount++] = at;
    s.skip(len);
    tag = s.u8();
  }
  // Whatever the tag is now, it is taken as the data block's.
  uint32_t len = s.u32();
  layout.dataStart = s.pos();
  s.skip(static_cast<int64_t>(len) - 4);
  layout.mainStart = s.pos();
  layout.runMain = image.size() >= 4 && layout.mainStart < image.size() - 4;
  return layout;
}

}  // namespace bas
