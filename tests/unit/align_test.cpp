// The Align layout of containers, rectangles in and rectangles out.
#include <gtest/gtest.h>

#include <vector>

#include "objects/align.h"

namespace {

using bas::AlignedControl;
using bas::Bounds2D;

// The controls are passed by value, so the caller's vector is left unchanged; only the bounds come
// back, in the list's order.
std::vector<Bounds2D> laidOut(Bounds2D client, std::vector<AlignedControl> controls) {
  bas::alignControls(client, controls);
  std::vector<Bounds2D> out;
  for (const AlignedControl& c : controls) out.push_back(c.bounds);
  return out;
}

TEST(Align, APanelOnTopAndALabelFillingTheRest) {
  // The top panel keeps its height of 40 and is stretched to the full width of 300. The client
  // control's old bounds are ignored, and it takes the remaining 200 - 40 = 160.
  std::vector<AlignedControl> form = {{bas::alTop, true, {5, 5, 10, 40}}, {bas::alClient, true, {1, 2, 3, 4}}};
  EXPECT_EQ(laidOut({0, 0, 300, 200}, form), (std::vector<Bounds2D>{{0, 0, 300, 40}, {0, 40, 300, 160}}));
  // The client area grows: the laid-out controls follow.
  bas::alignControls({0, 0, 300, 200}, form);
  // The form was already laid out at 300x200. Growing the client to 300 high keeps the top strip
  // at 40 and gives the client control 300 - 40 = 260.
  EXPECT_EQ(laidOut({0, 0, 300, 300}, form), (std::vector<Bounds2D>{{0, 0, 300, 40}, {0, 40, 300, 260}}));
}

// Each case is laid out in a 300x200 client area. For example, a 30-high top strip leaves a left
// control starting at y 30 with height 170, even when the left control comes first in the list.
TEST(Align, EachSideTakesItsStripInTheOrderTopBottomLeftRightClient) {
  struct Case {
    const char* what;
    std::vector<AlignedControl> in;
    std::vector<Bounds2D> out;
  } cases[] = {
      {"left before top in the list, top still spans the width",
       {{bas::alLeft, true, {0, 0, 50, 1}}, {bas::alTop, true, {0, 0, 1, 30}}},
       {{0, 30, 50, 170}, {0, 0, 300, 30}}},
      {"bottom and right",
       {{bas::alRight, true, {0, 0, 60, 1}}, {bas::alBottom, true, {0, 0, 1, 20}}, {bas::alClient, true, {}}},
       {{240, 0, 60, 180}, {0, 180, 300, 20}, {0, 0, 240, 180}}},
      {"two tops: the one above goes first, whatever the list says",
       {{bas::alTop, true, {0, 50, 1, 10}}, {bas::alTop, true, {0, 0, 1, 20}}},
       {{0, 20, 300, 10}, {0, 0, 300, 20}}},
      {"two bottoms: the lower one goes first",
       {{bas::alBottom, true, {0, 100, 1, 10}}, {bas::alBottom, true, {0, 150, 1, 20}}},
       {{0, 170, 300, 10}, {0, 180, 300, 20}}},
      {"equal positions keep the list's order",
       {{bas::alLeft, true, {0, 0, 10, 1}}, {bas::alLeft, true, {0, 0, 20, 1}}},
       {{0, 0, 10, 200}, {10, 0, 20, 200}}},
      {"hidden and unaligned controls stay where they are",
       {{bas::alTop, false, {7, 8, 9, 10}}, {bas::alNone, true, {1, 2, 3, 4}}, {bas::alClient, true, {}}},
       {{7, 8, 9, 10}, {1, 2, 3, 4}, {0, 0, 300, 200}}},
      {"strips larger than the room leave an empty client",
       {{bas::alTop, true, {0, 0, 1, 150}}, {bas::alBottom, true, {0, 0, 1, 100}}, {bas::alClient, true, {}}},
       {{0, 0, 300, 150}, {0, 100, 300, 100}, {0, 150, 300, 0}}},
  };
  for (const Case& c : cases) {
    // The trace names the failing case.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(laidOut({0, 0, 300, 200}, c.in), c.out);
  }
}

// A lone client control gets exactly the inset rectangle, including its offset of 2.
TEST(Align, TheClientRectangleNeedNotStartAtZero) {
  // A container whose client area is inset (a panel's bevel).
  EXPECT_EQ(laidOut({2, 2, 96, 46}, {{bas::alClient, true, {}}}), (std::vector<Bounds2D>{{2, 2, 96, 46}}));
}

}  // namespace
