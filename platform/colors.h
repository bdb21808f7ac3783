// Colour numbers as programs write them: 0x00BBGGRR for a colour of its
// own, 0x800000nn for system colour nn. Objects store the number as set and
// read it back unchanged; only drawing turns it into red, green and blue,
// system colours through one fixed table of the classic desktop scheme, so
// a program looks the same on every desktop and its pixels read the same.
#pragma once
#include <cstdint>

namespace bas::color {

inline constexpr uint32_t kSystemFlag = 0x80000000u;

// System colours by index, as 0x00RRGGBB.
inline constexpr uint32_t kSystem[] = {
    0xD4D0C8,  //  0 scroll bar
    0x3A6EA5,  //  1 desktop
    0x0A246A,  //  2 active caption
    0x808080,  //  3 inactive caption
    0xD4D0C8,  //  4 menu
    0xFFFFFF,  //  5 window
    0x000000,  //  6 window frame
    0x000000,  //  7 menu text
    0x000000,  //  8 window text
    0xFFFFFF,  //  9 caption text
    0xD4D0C8,  // 10 active border
    0xD4D0C8,  // 11 inactive border
    0x808080,  // 12 application workspace
    0x0A246A,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xD4D0C8,  // 15 button face
    0x808080,  // 16 button shadow
    0x808080,  // 17 grey text
    0x000000,  // 18 button text
    0xD4D0C8,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x404040,  // 21 3-D dark shadow
    0xD4D0C8,  // 22 3-D light
    0x000000,  // 23 tooltip text
    0xFFFFE1,  // 24 tooltip background
    0xB5B5B5,  // 25 (unused)
    0x000080,  // 26 hot-tracked item
    0xA6CAF0,  // 27 active caption gradient
    0xC0C0C0,  // 28 inactive caption gradient
    0x0A246A,  // 29 menu highlight
    0xD4D0C8,  // 30 menu bar
};
inline constexpr int kSystemCount = sizeof kSystem / sizeof kSystem[0];

enum System : int {
  ActiveCaption = 2, InactiveCaption = 3, WindowText = 8, CaptionText = 9, BtnFace = 15,
  BtnShadow = 16, BtnText = 18, InactiveCaptionText = 19, BtnHighlight = 20, DkShadow3D = 21,
  Light3D = 22, GradientActiveCaption = 27, GradientInactiveCaption = 28,
};

inline constexpr uint32_t systemColor(int index) { return kSystemFlag | static_cast<uint32_t>(index); }

// The colour drawn for a colour number, as 0x00RRGGBB. A system colour
// outside the table draws black.
inline constexpr uint32_t toRgb(uint32_t number) {
  if (number & kSystemFlag) {
    uint32_t index = number & 0xFFu;
    return (number & 0x7FFFFF00u) == 0 && index < kSystemCount ? kSystem[index] : 0;
  }
  return ((number & 0xFF) << 16) | (number & 0xFF00) | ((number >> 16) & 0xFF);
}

// A drawn colour (0x00RRGGBB) as the colour number a program reads.
inline constexpr uint32_t fromRgb(uint32_t rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

}  // namespace bas::color
