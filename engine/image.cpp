/*
 * Finds the program image stored at the end of a file and walks its blocks. The image's length is
 * a little-endian count in the file's last 4 bytes, with the image just before it.
 * loadImageFromFile reads the engine's own appended image through stdio. readCarriedImage reads
 * another executable's image through a descriptor, refuses one that would overlap the executable's
 * sections, and then runs scanImage over it. carriesImage is what main uses to choose between
 * those two readers.
 */
#include "engine/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    // Little-endian: the bytes 10 00 00 00 give n = 16. The top byte is widened to uint32_t before
    // its 24-bit shift, because a byte of 0x80 or more would not fit an int's positive range.
    uint32_t n = trailer[0] | trailer[1] << 8 | trailer[2] << 16 | static_cast<uint32_t>(trailer[3]) << 24;
    // A zero trailer means no image, and this still counts as success, with `image` left empty.
    if (n == 0) {
      ok = true;
    } else if (static_cast<uint64_t>(n) > static_cast<uint64_t>(size) - 4) {
      error = "The program image is damaged: its length (" + std::to_string(n) +
              " bytes) exceeds the file";
    } else {
      // The image takes the n bytes just before the trailer. For a 100-byte file with n = 16 it
      // starts at 100 - 4 - 16 = 80.
      image.resize(n);
      if (std::fseek(f, size - 4 - static_cast<long>(n), SEEK_SET) == 0 &&
          std::fread(image.data(), 1, n, f) == n) {
        ok = true;
      } else {
        error = "Cannot read the program image of " + path;
        // On a failed read the vector is emptied, so the caller never gets a partly read image.
        image.clear();
      }
    }
  }
  std::fclose(f);
  return ok;
}

namespace {

// An open file descriptor, closed at the end of its scope.
struct OpenFile {
  // Holds -1 when open failed, which callers check and the destructor skips.
  int fd;
  explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  uint64_t size() const {
    struct stat st;
    // A failed fstat reports 0 bytes, which then fails the size < 4 trailer check.
    return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
};

}  // namespace

bool readCarriedImage(const std::string& path, CarriedImage& out, std::string& error) {
  // Reset first so that no field of an earlier result survives a failure.
  out = CarriedImage{};
  OpenFile file(path);
  if (file.fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const uint64_t size = file.size();
  out.executable = readExecutableInfo(file.fd, size);
  if (out.executable.kind == FileKind::Other) {
    error = path + ": not an executable (no PE or ELF header)";
    return false;
  }
  const std::string none = path + ": no program image at the end of the file";
  uint8_t trailer[4];
  if (size < 4 || !readAt(file.fd, size - 4, trailer, 4)) {
    error = none;
    return false;
  }
  const uint32_t n = trailer[0] | trailer[1] << 8 | trailer[2] << 16 | static_cast<uint32_t>(trailer[3]) << 24;
  if (n == 0) {
    error = none;
    return false;
  }
  // size is at least 4 here, so size - 4 cannot wrap.
  if (uint64_t{n} > size - 4) {
    error = none + " (the length in its last 4 bytes, " + std::to_string(n) + ", exceeds the file)";
    return false;
  }
  out.offset = size - 4 - n;
  // Checked only when the headers were read, since contentsEnd is 0 otherwise. With contentsEnd
  // 5000, size 6000 and n 1500, the offset is 4496, so the image is refused.
  if (out.executable.headersRead && out.offset < out.executable.contentsEnd) {
    error = none + " (the length in its last 4 bytes reaches into the executable's own sections)";
    return false;
  }
  out.image.resize(n);
  if (!readAt(file.fd, out.offset, out.image.data(), n)) {
    // Falls back to EIO when errno was left at 0.
    error = path + ": cannot read the program image: " + std::strerror(errno ? errno : EIO);
    out.image.clear();
    return false;
  }
  if (scanImage(out.image).overrun) {
    error = path + ": the program image at the end of the file is damaged (a block runs past its end)";
    out.image.clear();
    return false;
  }
  return true;
}

bool carriesImage(const std::string& path) {
  OpenFile file(path);
  // Answering true sends the caller to the own-image load, whose open error then names the cause.
  if (file.fd < 0) return true;  // loading it reports why
  const uint64_t size = file.size();
  ExecutableInfo info = readExecutableInfo(file.fd, size);
  // With contentsEnd 40000, a 40000-byte file is a bare engine, and any byte beyond that counts as
  // a carried image.
  return !info.headersRead || size > info.contentsEnd;
}

// Blocks come as a run of procedure blocks, then resource blocks, then one data block, each after
// a tag byte. The procedure and data lengths count their own 4-byte field, so 4 is taken off them.
// A resource's length does not count its field.
ImageLayout scanImage(const std::vector<uint8_t>& image) {
  ImageLayout layout;
  const uint64_t size = image.size();
  uint64_t pos = 0;
  // Reads the length field at pos; false (an overrun) when it is cut short.
  auto length = [&](uint32_t& len) {
    // pos never passes size because skip refuses any move beyond it, so this subtraction cannot
    // wrap.
    if (size - pos < 4) return false;
    len = image[pos] | image[pos + 1] << 8 | image[pos + 2] << 16 | static_cast<uint32_t>(image[pos + 3]) << 24;
    pos += 4;
    return true;
  };
  // Moves forward over n bytes; false (an overrun) when they run past the end.
  auto skip = [&](int64_t n) {
    // A signed count lets a length below 4 become a backward move that is refused. For example,
    // len 2 gives -2.
    if (n < 0 || static_cast<uint64_t>(n) > size - pos) return false;
    pos += n;
    return true;
  };
  // A length that would move the scan backwards or past the end ends it as
  // the image's end does: nothing of the main code runs.
  auto overrun = [&] {
    layout.overrun = true;
    layout.dataStart = layout.mainStart = static_cast<uint32_t>(size);
    layout.runMain = false;
    return layout;
  };
  // A missing tag reads as 0, which ends both loops.
  uint8_t tag = pos < size ? image[pos++] : 0;
  uint32_t len;
  while (tag == kTagProc) {
    if (!length(len) || !skip(static_cast<int64_t>(len) - 4)) return overrun();
    tag = pos < size ? image[pos++] : 0;
  }
  while (tag == kTagResource) {
    uint32_t at = static_cast<uint32_t>(pos);
    if (!length(len) || !skip(len)) return overrun();
    // Resources past kMaxResources are still skipped but not recorded.
    if (layout.resourceCount < kMaxResources) layout.resourceTable[layout.resourceCount++] = at;
    tag = pos < size ? image[pos++] : 0;
  }
  // Whatever the tag is now, it is taken as the data block's.
  if (!length(len)) return overrun();
  layout.dataStart = static_cast<uint32_t>(pos);
  if (!skip(static_cast<int64_t>(len) - 4)) return overrun();
  layout.mainStart = static_cast<uint32_t>(pos);
  // With a 100-byte image, a mainStart of 96 leaves 4 bytes and gives false, while 95 gives true.
  layout.runMain = size >= 4 && layout.mainStart < size - 4;
  return layout;
}

}  // namespace bas
