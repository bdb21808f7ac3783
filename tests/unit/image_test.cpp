#include <gtest/gtest.h>

#include "engine/image.h"

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(ImageScan, NoProceduresNoResources) {
  auto img = bytes({30, 4, 0, 0, 0, 1, 2, 3, 4, 5, 6});
  bas::ImageLayout l = bas::scanImage(img);
  EXPECT_EQ(l.resourceCount, 0u);
  EXPECT_EQ(l.dataStart, 5u);
  EXPECT_EQ(l.mainStart, 5u);
  EXPECT_TRUE(l.runMain);  // six bytes of main code
}

TEST(ImageScan, MainCodeOfFourBytesIsNotRun) {
  auto img = bytes({30, 4, 0, 0, 0, 1, 2, 3, 4});
  EXPECT_FALSE(bas::scanImage(img).runMain);
}

TEST(ImageScan, ProceduresThenResourcesThenData) {
  auto img = bytes({10, 5, 0, 0, 0, 11,          // procedure at 1
                    18, 0, 0, 0, 0,              // empty resource at 7
                    18, 2, 0, 0, 0, 'a', 'b',    // resource at 12
                    30, 7, 0, 0, 0, 2, 0, 0,     // data: one empty text item
                    0, 14, 0, 14, 0, 14});
  bas::ImageLayout l = bas::scanImage(img);
  ASSERT_EQ(l.resourceCount, 2u);
  EXPECT_EQ(l.resourceTable[0], 7u);
  EXPECT_EQ(l.resourceTable[1], 12u);
  EXPECT_EQ(l.dataStart, 23u);
  EXPECT_EQ(l.mainStart, 26u);
}

TEST(ImageScan, LengthsPastTheEndStayInside) {
  for (auto img : {bytes({10, 255, 255, 255, 255}), bytes({18, 255, 255, 255, 127, 1}),
                   bytes({30, 0, 0, 0, 0}), bytes({10}), bytes({})}) {
    bas::ImageLayout l = bas::scanImage(img);
    EXPECT_LE(l.mainStart, img.size());
    EXPECT_FALSE(l.runMain);
  }
}

// The scan only moves forward: a length cut short by the end, running past
// it or pointing backwards ends the scan as the end does, and says so.
TEST(ImageScan, BadLengthsEndTheScanAtOnce) {
  for (auto img : {bytes({10, 2}), bytes({10, 1, 0}), bytes({10, 0, 0, 0}), bytes({10, 4, 0, 0, 0, 10, 2}),
                   bytes({10, 0, 0, 0, 0, 30, 4, 0, 0, 0, 1, 2, 3, 4, 5}),   // procedure length below 4
                   bytes({18, 9, 0, 0, 0, 1}),                               // resource past the end
                   bytes({30, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}),                // data length below 4
                   bytes({30, 99, 0, 0, 0, 1, 2, 3, 4, 5, 6}),               // data past the end
                   bytes({10, 4, 0, 0, 0}), bytes({30, 4, 0}), bytes({})}) {
    bas::ImageLayout l = bas::scanImage(img);
    EXPECT_TRUE(l.overrun) << img.size();
    EXPECT_FALSE(l.runMain);
    EXPECT_EQ(l.mainStart, img.size());
  }
}

TEST(ImageScan, WellFormedImagesHaveNoOverrun) {
  for (auto img : {bytes({30, 4, 0, 0, 0}), bytes({30, 4, 0, 0, 0, 1, 2, 3, 4, 5}),
                   bytes({10, 4, 0, 0, 0, 18, 0, 0, 0, 0, 30, 5, 0, 0, 0, 9})}) {
    EXPECT_FALSE(bas::scanImage(img).overrun) << img.size();
  }
}

TEST(ImageScan, ResourceTableHoldsAtMost201) {
  std::vector<uint8_t> img;
  for (int i = 0; i < 250; ++i) img.insert(img.end(), {18, 0, 0, 0, 0});
  img.insert(img.end(), {30, 4, 0, 0, 0});
  EXPECT_EQ(bas::scanImage(img).resourceCount, 201u);
}

}  // namespace
