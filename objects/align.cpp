/*
 * Lays out aligned controls by handing one shared Remaining rectangle through five groups in a
 * fixed order: alignControls gathers the visible controls of each alignment, stable-sorts them so
 * the one nearest its edge comes first, and place sets each control's bounds from what is left and
 * moves that edge in. Because every group shrinks the same rectangle, earlier groups take space
 * from later ones.
 */
#include "objects/align.h"

#include <algorithm>

namespace bas {

namespace {

// Which of two controls of the same alignment lies nearer its edge.
bool nearerEdge(int align, const Bounds2D& a, const Bounds2D& b) {
  switch (align) {
    case alTop: return a.top < b.top;
    case alBottom: return a.top + a.height > b.top + b.height;
    case alLeft: return a.left < b.left;
    case alRight: return a.left + a.width > b.left + b.width;
    default: return false;
  }
}

// What is left of the client rectangle as its edges move in.
struct Remaining {
  int left, top, right, bottom;
  // Clamped at zero because strips can cross: with a client height of 50, a top control of 30 and
  // a bottom control of 30 leave top 30 and bottom 20, so later left, right or client controls get
  // height 0.
  int width() const { return std::max(0, right - left); }
  int height() const { return std::max(0, bottom - top); }
};

void place(int align, Bounds2D& b, Remaining& r) {
  switch (align) {
    case alTop:
      b = {r.left, r.top, r.width(), b.height};
      r.top += b.height;
      break;
    case alBottom:
      r.bottom -= b.height;
      b = {r.left, r.bottom, r.width(), b.height};
      break;
    case alLeft:
      b = {r.left, r.top, b.width, r.height()};
      r.left += b.width;
      break;
    case alRight:
      r.right -= b.width;
      b = {r.right, r.top, b.width, r.height()};
      break;
    // A client control does not shrink the rectangle, so several client controls all receive the
    // same bounds.
    case alClient: b = {r.left, r.top, r.width(), r.height()}; break;
    default: break;
  }
}

}  // namespace

void alignControls(const Bounds2D& client, std::vector<AlignedControl>& controls) {
  // Right and bottom are edges, not sizes: client {10, 20, 100, 50} gives right 110 and bottom 70.
  Remaining r{client.left, client.top, client.left + client.width, client.top + client.height};
  std::vector<AlignedControl*> group;
  for (int align : {alTop, alBottom, alLeft, alRight, alClient}) {
    group.clear();
    for (AlignedControl& c : controls)
      if (c.visible && c.align == align) group.push_back(&c);
    // Stable sort, so controls equally near their edge keep their list order.
    std::stable_sort(group.begin(), group.end(), [align](const AlignedControl* a, const AlignedControl* b) {
      return nearerEdge(align, a->bounds, b->bounds);
    });
    for (AlignedControl* c : group) place(align, c->bounds, r);
  }
}

}  // namespace bas
