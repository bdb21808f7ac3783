// A picture's pixels as both the engine and the window module see them:
// rows from the top, each pixel one 32-bit number 0xAARRGGBB (the layout of
// a 32-bit ARGB image in memory, so the module paints into it without a
// copy). Canvases keep alpha 0xFF; a paint box's layer keeps 0 where nothing
// was drawn. Qt-free and header-only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bas {

struct PixelImage {
  int width = 0, height = 0;
  std::vector<uint32_t> px;

  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
  bool empty() const { return width <= 0 || height <= 0; }
};

inline constexpr uint32_t kOpaque = 0xFF000000u;

}  // namespace bas
