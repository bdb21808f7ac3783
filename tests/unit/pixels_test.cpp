// Drawing over pixel buffers (classes/pixels.h): raster operations, lines,
// rectangles, flood fill, copies and rotation over small images.
#include "classes/pixels.h"

#include <gtest/gtest.h>

#include <string>

namespace bas {
namespace {

// Each colour is kOpaque combined with a 24-bit value in pixel order, so red's pixel holds
// 0xFF0000 even though its colour number (see the first test) is 0x0000FF.
constexpr uint32_t kWhite = kOpaque | 0xFFFFFF, kRed = kOpaque | 0xFF0000, kBlue = kOpaque | 0x0000FF;

// Gives every test a known background of one colour, which picture() then reads back.
PixelImage image(int w, int h, uint32_t fill = kWhite) {
  PixelImage img;
  resizeImage(img, w, h, fill);
  return img;
}

// The image as rows of characters: '.' white, 'r' red, 'b' blue, '?' other.
std::string picture(const PixelImage& img) {
  std::string s;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      uint32_t p = img.at(x, y);
      // Whole 32-bit pixels are compared, so a pixel that differs from kWhite only in its kOpaque
      // bits still shows as '?'.
      s += p == kWhite ? '.' : p == kRed ? 'r' : p == kBlue ? 'b' : '?';
    }
    s += '\n';
  }
  return s;
}

// pixelOf reverses the byte order of a colour number, and colourOf turns it back; a number with
// the high bit set is looked up as a system colour instead.
TEST(Pixels, ColourNumbersSwapToPixelsAndBack) {
  EXPECT_EQ(pixelOf(0x0000FF), kRed);
  EXPECT_EQ(pixelOf(0xFF0000), kBlue);
  EXPECT_EQ(colourOf(kRed), 0x0000FF);
  EXPECT_EQ(pixelOf(static_cast<int32_t>(0x8000000F)), kOpaque | 0xD4D0C8);  // button face
  EXPECT_EQ(colourOf(pixelOf(0x123456)), 0x123456);
}

// Source 0x0000FF over destination 0x00FF00 (colour numbers).
TEST(Pixels, RasterOperationsOfTheCopyModes) {
  const uint32_t src = pixelOf(0x0000FF), dst = pixelOf(0x00FF00), brush = pixelOf(0x808080);
  const struct {
    int32_t mode;
    int32_t expect;
  } cases[] = {
      {13369376, 0x0000FF},  // SRCCOPY
      {8913094, 0},          // SRCAND
      {15597702, 65535},     // SRCPAINT
      {3342344, 16776960},   // NOTSRCCOPY
      {66, 0},               // BLACKNESS
      {16711778, 16777215},  // WHITENESS
      {15728673, 0x808080},  // PATCOPY: the brush
      {5570569, 0xFF00FF},   // DSTINVERT
  };
  // Each mode goes through ropIndex before rasterOp, and results are compared as colour numbers:
  // for example, SRCPAINT gives 0x0000FF | 0x00FF00 = 0x00FFFF = 65535, and NOTSRCCOPY gives the
  // 24-bit complement of the source, 0xFFFF00.
  for (const auto& c : cases)
    EXPECT_EQ(colourOf(rasterOp(ropIndex(c.mode), brush, src, dst)), c.expect) << c.mode;
  // SRCINVERT is an exclusive or, so a second pass with the same source restores the destination:
  // 0x00FF00 ^ 0x0000FF ^ 0x0000FF = 0x00FF00 = 65280.
  const uint32_t once = rasterOp(ropIndex(6684742), brush, src, dst);  // SRCINVERT
  EXPECT_EQ(colourOf(rasterOp(ropIndex(6684742), brush, src, once)), 65280);
}

TEST(Pixels, LinesLeaveOutTheirEndPoint) {
  PixelImage img = image(6, 4);
  // Here dx = 5 and dy = 3, so one pixel is set per column 0 to 4 and the line steps down at
  // columns 1 and 3; column 5, the end point, stays white.
  drawLine(img, 0, 0, 5, 3, kRed);
  EXPECT_EQ(picture(img), "r.....\n.rr...\n...rr.\n......\n");
  PixelImage back = image(6, 4);
  // Drawn in reverse, (5,3) is the start and gets drawn, and (0,0) is the end that is left out.
  drawLine(back, 5, 3, 0, 0, kRed);
  EXPECT_EQ(back.at(5, 3), kRed);
  EXPECT_EQ(back.at(0, 0), kWhite);
  PixelImage steep = image(3, 5);
  drawLine(steep, 1, 0, 1, 4, kBlue);
  EXPECT_EQ(picture(steep), ".b.\n.b.\n.b.\n.b.\n...\n");
}

TEST(Pixels, HugeCoordinatesAreClippedNotWalked) {
  PixelImage img = image(4, 3);
  // The end points are 4,000,000,000 apart, which is more than a 32-bit int can hold. The line
  // must be clipped to the image before it is walked, yet it still covers the whole row.
  drawLine(img, -2000000000, 1, 2000000000, 1, kRed);
  EXPECT_EQ(picture(img), "....\nrrrr\n....\n");
  // normalized reorders the corners, and the clipped fill then covers every pixel.
  fillRect(img, normalized(2000000000, 2000000000, -2000000000, -2000000000), kBlue);
  EXPECT_EQ(picture(img), "bbbb\nbbbb\nbbbb\n");
  PixelImage e = image(4, 3);
  // The outline colour comes first and the fill is passed as a pointer; the outline lies far
  // outside the image, so only the blue inside shows.
  drawEllipse(e, {-2000000000, -2000000000, 2000000000, 2000000000}, kRed, &kBlue);
  EXPECT_EQ(picture(e), "bbbb\nbbbb\nbbbb\n");
  floodFill(e, -5, 1, kRed, kWhite);  // outside: nothing
  EXPECT_EQ(e.at(0, 0), kBlue);
}

TEST(Pixels, RectanglesAreHalfOpen) {
  PixelImage img = image(5, 5);
  // normalized(3,3,1,1) gives 1..3 on both axes, and since the right and bottom edges are
  // excluded, only pixels 1 and 2 are filled.
  fillRect(img, normalized(3, 3, 1, 1), kRed);
  EXPECT_EQ(picture(img), ".....\n.rr..\n.rr..\n.....\n.....\n");
  PixelImage f = image(5, 5);
  // The outline falls on rows and columns 0 and 3, because 4 is the excluded edge.
  frameRect(f, normalized(0, 0, 4, 4), kBlue);
  EXPECT_EQ(picture(f), "bbbb.\nb..b.\nb..b.\nbbbb.\n.....\n");
}

TEST(Pixels, EllipsesHaveAnOutlineAndAnInside) {
  PixelImage img = image(12, 12);
  // The ellipse box excludes its right and bottom edges just as rectangles do, which is why (11,5)
  // stays white.
  drawEllipse(img, {0, 0, 11, 11}, kRed, &kBlue);
  EXPECT_EQ(img.at(5, 5), kBlue);   // centre
  EXPECT_EQ(img.at(5, 0), kRed);    // top
  EXPECT_EQ(img.at(0, 5), kRed);    // left
  EXPECT_EQ(img.at(0, 0), kWhite);  // corner, outside
  EXPECT_EQ(img.at(11, 5), kWhite); // right edge excluded
  PixelImage open = image(12, 12);
  // A null fill leaves the inside as it was; (10,5) is the rightmost outline pixel.
  drawEllipse(open, {0, 0, 11, 11}, kRed, nullptr);
  EXPECT_EQ(open.at(5, 5), kWhite);
  EXPECT_EQ(open.at(10, 5), kRed);
  PixelImage round = image(12, 12);
  // A 6×6 corner ellipse cuts away (0,0), while the middles of the edges are outline and the
  // centre is filled.
  drawRoundRect(round, {0, 0, 12, 12}, 6, 6, kRed, &kBlue);
  EXPECT_EQ(round.at(0, 0), kWhite);
  EXPECT_EQ(round.at(6, 0), kRed);
  EXPECT_EQ(round.at(0, 6), kRed);
  EXPECT_EQ(round.at(6, 6), kBlue);
}

TEST(Pixels, FloodFillStopsAtTheBorderColour) {
  PixelImage img = image(6, 5);
  frameRect(img, {1, 1, 5, 5}, kRed);
  // The fourth argument is the border colour, where filling stops, and the fifth is the fill
  // colour; only the 2×2 inside of the frame changes.
  floodFill(img, 2, 2, kRed, kBlue);
  EXPECT_EQ(picture(img), "......\n.rrrr.\n.rbbr.\n.rbbr.\n.rrrr.\n");
  floodFill(img, 0, 0, kRed, kBlue);  // around the frame, through the open edge
  EXPECT_EQ(picture(img), "bbbbbb\nbrrrrb\nbrbbrb\nbrbbrb\nbrrrrb\n");
  floodFill(img, 1, 1, kRed, kWhite);  // on the border: nothing
  EXPECT_EQ(img.at(1, 1), kRed);
}

TEST(Pixels, CopiesSameSizeStretchedAndOverlapping) {
  PixelImage src = image(2, 2);
  src.at(0, 0) = kRed;
  src.at(1, 1) = kBlue;
  PixelImage dst = image(4, 4);
  copyRect(dst, {1, 1, 3, 3}, src, {0, 0, 2, 2}, 0xCC, 0);
  EXPECT_EQ(picture(dst), "....\n.r..\n..b.\n....\n");
  PixelImage big = image(4, 4);
  copyRect(big, {0, 0, 4, 4}, src, {0, 0, 2, 2}, 0xCC, 0);
  EXPECT_EQ(picture(big), "rr..\nrr..\n..bb\n..bb\n");
  PixelImage mirrored = image(2, 2);
  copyRect(mirrored, {0, 0, 2, 2}, src, {2, 0, 0, 2}, 0xCC, 0);
  EXPECT_EQ(picture(mirrored), ".r\nb.\n");
  // Onto itself, overlapping: the source is read as it was.
  PixelImage row = image(4, 1);
  row.at(0, 0) = kRed;
  row.at(1, 0) = kBlue;
  // Pixels 0..1 are copied to 1..2 of the same row. Reading the source as it was gives "rrb.",
  // whereas a left-to-right copy in place would read back its own red and give "rrr.".
  copyRect(row, {1, 0, 3, 1}, row, {0, 0, 2, 1}, 0xCC, 0);
  EXPECT_EQ(picture(row), "rrb.\n");
}

// A first row transparent but for pixels 3 to 5 gives one run of them.
TEST(Pixels, OpaqueRunsMakeTheWindowShape) {
  PixelImage img = image(8, 2);
  fillRect(img, {3, 0, 6, 1}, kRed);
  fillRect(img, {0, 1, 2, 2}, kBlue);
  fillRect(img, {7, 1, 8, 2}, kRed);
  // Pixels equal to the given colour count as transparent. Every other stretch of pixels in a row
  // becomes a one-row rectangle with an exclusive right edge, listed row by row from left to
  // right.
  const auto runs = opaqueRuns(img, kOpaque | 0xFFFFFF);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].left, 3);
  EXPECT_EQ(runs[0].right, 6);
  EXPECT_EQ(runs[0].top, 0);
  EXPECT_EQ(runs[1].left, 0);
  EXPECT_EQ(runs[1].right, 2);
  EXPECT_EQ(runs[1].top, 1);
  EXPECT_EQ(runs[2].left, 7);
  EXPECT_EQ(runs[2].right, 8);
  EXPECT_TRUE(opaqueRuns(image(3, 3), kWhite).empty());
}

TEST(Pixels, RotationTurnsAboutTheCentre) {
  PixelImage img = image(3, 3);
  img.at(0, 0) = kRed;
  img.at(1, 0) = kBlue;
  PixelImage work;
  rotateInto(work, 3, 3, img, 1, 1, 0);
  EXPECT_EQ(picture(work), picture(img));
  // A turn of 90 about (1,1) maps (x,y) to (y, 2−x): red at (0,0) moves to (0,2) and blue at (1,0)
  // moves to (0,1).
  rotateInto(work, 3, 3, img, 1, 1, 90);
  EXPECT_EQ(picture(work), "...\nb..\nr..\n");
}

}  // namespace
}  // namespace bas
