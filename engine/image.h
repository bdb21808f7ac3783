// The program image container: locating it behind the engine executable and
// scanning its blocks (procedures, resources, data, main code).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bas {

inline constexpr int kMaxResources = 201;

struct ImageLayout {
  uint32_t resourceCount = 0;
  uint32_t resourceTable[kMaxResources] = {};  // position of each resource's length field
  uint32_t dataStart = 0;                      // first byte of the first data item
  uint32_t mainStart = 0;                      // first byte of the main code
  bool runMain = false;                        // the main code is longer than 4 bytes
};

// Reads the image appended to the file at `path` (the trailer is the last 4
// bytes). Returns false with a message when the file cannot be read or the
// trailer does not fit the file. An empty image (trailer 0) is success.
bool loadImageFromFile(const std::string& path, std::vector<uint8_t>& image, std::string& error);

// Scans the block structure. Lengths that run past the end leave positions
// at the end of the image; the scan never reads outside it.
ImageLayout scanImage(const std::vector<uint8_t>& image);

}  // namespace bas
