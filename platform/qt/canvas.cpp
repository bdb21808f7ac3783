// Canvas text and picture files (platform/qt/canvas.h).
#include "platform/qt/canvas.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <cmath>

#include "platform/colors.h"
#include "platform/qt/widget_set.h"

namespace bas::qt {

namespace {

// Sizes in points become pixels at 96 per inch whatever the screen says, so
// text measures the same on every display and off screen.
QFont canvasFont(const CanvasText& t) {
  QFont f(fromProgramText(t.fontName));
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(t.fontSize * 96.0 / 72.0))));
  f.setBold(t.fontStyle & 1);
  f.setItalic(t.fontStyle & 2);
  f.setUnderline(t.fontStyle & 4);
  f.setStrikeOut(t.fontStyle & 8);
  f.setStyleStrategy(QFont::NoAntialias);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

QColor drawn(uint32_t colour) { return QColor::fromRgb(color::toRgb(colour)); }

}  // namespace

QImage imageOver(const PixelImage& pixels) {
  return QImage(reinterpret_cast<const uchar*>(pixels.px.data()), pixels.width, pixels.height,
                pixels.width * 4, QImage::Format_ARGB32);
}

void drawCanvasText(PixelImage& pixels, int x, int y, const CanvasText& text, const QRect& clip) {
  if (pixels.empty() || text.text.empty()) return;
  QImage image(reinterpret_cast<uchar*>(pixels.px.data()), pixels.width, pixels.height, pixels.width * 4,
               QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setClipRect(clip.intersected(image.rect()));
  const QFont f = canvasFont(text);
  p.setFont(f);
  const QFontMetrics m(f);
  const QString s = fromProgramText(text.text);
  if (text.opaque) p.fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()), drawn(text.background));
  p.setPen(drawn(text.color));
  p.drawText(QPoint(x, y + m.ascent()), s);
}

TextExtent measureCanvasText(const CanvasText& text) {
  const QFontMetrics m(canvasFont(text));
  return {m.horizontalAdvance(fromProgramText(text.text)), m.height()};
}

// An icon file holds several sizes: the one nearest the platform's icon
// size, 32 x 32, is taken (the larger of two as near).
bool decodeCanvasPicture(const std::string& bytes, const char* format, PixelImage& out, std::string& error) {
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoTransform(false);
  QImage best;
  for (int k = 0, n = std::max(reader.imageCount(), 1); k < n; ++k) {
    if (k > 0 && !reader.jumpToImage(k)) break;
    QImage img = reader.read();
    if (img.isNull()) break;
    auto distance = [](const QImage& i) { return std::abs(i.width() - 32) + std::abs(i.height() - 32); };
    if (best.isNull() || distance(img) < distance(best) ||
        (distance(img) == distance(best) && img.width() > best.width()))
      best = img;
  }
  if (best.isNull()) {
    error = reader.errorString().toStdString();
    return false;
  }
  best = best.convertToFormat(QImage::Format_ARGB32);
  out.width = best.width();
  out.height = best.height();
  out.px.resize(static_cast<size_t>(out.width) * out.height);
  // A transparent pixel keeps alpha 0 (drawing the picture leaves it out)
  // and reads white.
  for (int y = 0; y < out.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(best.constScanLine(y));
    for (int x = 0; x < out.width; ++x) out.at(x, y) = row[x] >> 24 ? row[x] | kOpaque : 0x00FFFFFFu;
  }
  return true;
}

}  // namespace bas::qt
