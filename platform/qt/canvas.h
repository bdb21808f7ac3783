// Canvas work that needs the toolkit: text and picture files. The pixels are
// the engine's (platform/pixel_image.h); this side paints into them through
// a QImage over the same memory, without antialiasing, and decodes pictures
// into them.
#pragma once
#include <QImage>
#include <QRect>
#include <string>

#include "platform/window.h"

namespace bas::qt {

// A QImage over the engine's pixels (no copy): valid while they stay.
QImage imageOver(const PixelImage& pixels);

void drawCanvasText(PixelImage& pixels, int x, int y, const CanvasText& text, const QRect& clip);
TextExtent measureCanvasText(const CanvasText& text);
bool decodeCanvasPicture(const std::string& bytes, const char* format, PixelImage& out, std::string& error);

}  // namespace bas::qt
