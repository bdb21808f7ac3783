// Align: laying out the aligned controls of a container over its client
// rectangle, as the platform's controls do, with no toolkit involved (Qt's
// layouts know nothing like it). Rectangles in, rectangles out; the control
// classes run it again whenever the container's client area or one of its
// aligned children changes.
//
// Order: every control aligned to the top, then the bottom, the left, the
// right, and last the client. Each takes its strip from what is left of the
// rectangle: a top control keeps its height and spans the width at the top,
// a left control keeps its width and spans the height at the left, and so
// on; a client control gets all that is left. Among controls of the same
// alignment the one nearer the edge goes first (the smaller Top of top
// controls, the larger bottom of bottom controls, ...), ties in the order
// the controls are listed (their creation order). Hidden and unaligned
// controls are left where they are.
#pragma once
#include <vector>

namespace bas {

enum Align : int { alNone = 0, alTop = 1, alBottom = 2, alLeft = 3, alRight = 4, alClient = 5 };

struct Bounds2D {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Bounds2D&) const = default;
};

struct AlignedControl {
  int align = alNone;
  bool visible = true;
  Bounds2D bounds;  // in the container's client coordinates; changed in place
};

// Lays out `controls` over `client` (the container's client rectangle, in
// its own coordinates: usually 0, 0, ClientWidth, ClientHeight).
void alignControls(const Bounds2D& client, std::vector<AlignedControl>& controls);

}  // namespace bas
