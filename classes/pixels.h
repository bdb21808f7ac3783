// Drawing over pixel buffers, Qt-free: the exact part of the canvas family.
//
// Colour numbers are the program's (0x00BBGGRR, or a system colour
// 0x800000nn); pixels are 0xAARRGGBB (platform/pixel_image.h). Rectangles
// are half-open, as the platform's are: (0, 0, 10, 10) covers x and y 0 to
// 9. Everything is clipped to the image, whatever the coordinates, and the
// work done grows with the pixels inside the image, never with the
// coordinates (a line to x = 2,000,000,000 costs what its visible part
// costs). Shapes are not antialiased.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/colors.h"
#include "platform/pixel_image.h"

namespace bas {

// The pixel drawn for a colour number, and the colour number a pixel reads as.
inline uint32_t pixelOf(int32_t colour) { return kOpaque | color::toRgb(static_cast<uint32_t>(colour)); }
inline int32_t colourOf(uint32_t pixel) { return static_cast<int32_t>(color::fromRgb(pixel & 0xFFFFFFu)); }

struct PixelRect {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  int64_t width() const { return right - left; }
  int64_t height() const { return bottom - top; }
};
// The rectangle with the smaller coordinates as left and top.
PixelRect normalized(int64_t x1, int64_t y1, int64_t x2, int64_t y2);

// Resizes keeping the pixels that stay inside (anchored at the top left);
// new pixels take `fill`.
void resizeImage(PixelImage& img, int width, int height, uint32_t fill);
void fillImage(PixelImage& img, uint32_t fill);

void setPixel(PixelImage& img, int64_t x, int64_t y, uint32_t p);
void fillRect(PixelImage& img, const PixelRect& r, uint32_t p);
// A frame one pixel wide just inside the rectangle.
void frameRect(PixelImage& img, const PixelRect& r, uint32_t p);
// A line from (x1, y1) towards (x2, y2), the end point not drawn.
void drawLine(PixelImage& img, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t p);
// An ellipse inside the rectangle, or a rectangle with rounded corners
// (corner ellipse cornerW x cornerH); the outline in `pen`, the inside in
// `*brush` (nullptr: left as it is).
void drawEllipse(PixelImage& img, const PixelRect& r, uint32_t pen, const uint32_t* brush);
void drawRoundRect(PixelImage& img, const PixelRect& r, int64_t cornerW, int64_t cornerH, uint32_t pen,
                   const uint32_t* brush);
// Fills the area around (x, y) that is bounded by pixels of colour `border`
// (four-connected); nothing when (x, y) is outside or of the border colour.
void floodFill(PixelImage& img, int64_t x, int64_t y, uint32_t border, uint32_t fill);

// The ternary raster operation `op` (bits 16 to 23 of a copy mode) of
// pattern, source and destination colours, bit by bit.
uint32_t rasterOp(uint8_t op, uint32_t pattern, uint32_t source, uint32_t dest);
inline uint8_t ropIndex(int32_t copyMode) { return static_cast<uint8_t>(static_cast<uint32_t>(copyMode) >> 16); }
// Copies the source rectangle of `src` into the destination rectangle of
// `dst` through the raster operation (stretching by the nearest pixel when
// the sizes differ; opposite signs of width or height mirror). Source pixels
// outside `src` leave their destination pixels alone. `src` may be `dst`.
void copyRect(PixelImage& dst, const PixelRect& to, const PixelImage& src, const PixelRect& from, uint8_t op,
              uint32_t pattern);
// Draws the whole of `src` with its top-left corner at (x, y), or scaled
// into a rectangle. Pixels of alpha 0 in `src` are not drawn.
void drawImage(PixelImage& dst, int64_t x, int64_t y, const PixelImage& src);
void stretchImage(PixelImage& dst, const PixelRect& to, const PixelImage& src);

// The window region a picture gives: for every row, each maximal run of
// pixels whose colour is not `transparent` (compared as red, green and
// blue) becomes one rectangle one pixel high.
std::vector<PixelRect> opaqueRuns(const PixelImage& img, uint32_t transparent);

// The rotation of a canvas into a work picture of width x height: every
// pixel (x, y) takes the canvas pixel at the source point
//   sx = nearest(cx + (x - cx)c + (y - cy)s), sy = nearest(cy + (y - cy)c - (x - cx)s)
// with c = cos(-angle), s = sin(-angle) (angle in degrees), or the pixel
// at (0, 0) when the source point lies outside width x height. Canvas points
// outside the canvas read white, as an invalid colour draws.
void rotateInto(PixelImage& work, int width, int height, const PixelImage& canvas, double cx, double cy,
                double degrees);

}  // namespace bas
