// The program image container: locating it behind the engine executable and
// scanning its blocks (procedures, resources, data, main code).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/executable.h"

namespace bas {

inline constexpr int kMaxResources = 201;

struct ImageLayout {
  uint32_t resourceCount = 0;
  uint32_t resourceTable[kMaxResources] = {};  // position of each resource's length field
  uint32_t dataStart = 0;                      // first byte of the first data item
  uint32_t mainStart = 0;                      // first byte of the main code
  bool runMain = false;                        // the main code is longer than 4 bytes
  // A block's length ran past the end of the image (or its length field was
  // cut short, or it would have moved the scan backwards): the scan stopped
  // there as at the image's end, and nothing of the main code runs.
  bool overrun = false;
};

// An image found at the end of an executable file.
struct CarriedImage {
  std::vector<uint8_t> image;
  uint64_t offset = 0;  // file position of its first byte
  ExecutableInfo executable;
};

// Reads the image appended to the file at `path` (the trailer is the last 4
// bytes). Returns false with a message when the file cannot be read or the
// trailer does not fit the file. An empty image (trailer 0) is success.
bool loadImageFromFile(const std::string& path, std::vector<uint8_t>& image, std::string& error);

// Reads the image at the end of an executable (a PE file of the original
// platform or one of our bundles), from the end, never the whole file, and
// checks that it is one: a length N > 0 in the last 4 bytes, N + 4 bytes in
// the file, the image after the executable's own sections, and no block
// length of the scan running past the image. Otherwise false, with a message
// naming the file as given.
bool readCarriedImage(const std::string& path, CarriedImage& out, std::string& error);

// True when the engine file at `path` carries an image of its own: the file
// goes on past the end of its ELF contents. A bare engine ends where its
// sections do. Unreadable headers count as carrying one (the trailer then
// decides, as it always did).
bool carriesImage(const std::string& path);

// Set in the environment of an engine started to run another file's image
// (RUN of a sibling .exe): the engine then runs `FILE` even when it carries a
// program of its own, and removes the variable.
inline constexpr const char* kRunFileVariable = "BASRT_RUN_FILE";

// Scans the block structure. The scan only moves forward: a length that
// would move it backwards or past the end ends it as the image's end does
// (and sets `overrun`); it never reads outside the image.
ImageLayout scanImage(const std::vector<uint8_t>& image);

}  // namespace bas
