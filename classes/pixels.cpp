// Drawing over pixel buffers (classes/pixels.h).
#include "classes/pixels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bas {

namespace {

// The part of [from, to) inside [0, limit).
struct Span {
  int64_t from, to;
  bool empty() const { return from >= to; }
};
Span clip(int64_t from, int64_t to, int64_t limit) { return {std::max<int64_t>(from, 0), std::min(to, limit)}; }

void hLine(PixelImage& img, int64_t y, int64_t x1, int64_t x2, uint32_t p) {  // x2 exclusive
  if (y < 0 || y >= img.height) return;
  Span s = clip(x1, x2, img.width);
  if (s.empty()) return;
  uint32_t* row = &img.at(0, static_cast<int>(y));
  std::fill(row + s.from, row + s.to, p);
}

void vLine(PixelImage& img, int64_t x, int64_t y1, int64_t y2, uint32_t p) {  // y2 exclusive
  if (x < 0 || x >= img.width) return;
  Span s = clip(y1, y2, img.height);
  for (int64_t y = s.from; y < s.to; ++y) img.at(static_cast<int>(x), static_cast<int>(y)) = p;
}

// The pixels of one row that a rounded rectangle covers: pixel centres
// inside, corner ellipses of half-axes a and b.
Span roundRow(const PixelRect& r, double a, double b, int64_t y) {
  const double py = static_cast<double>(y) + 0.5;
  if (py < static_cast<double>(r.top) || py > static_cast<double>(r.bottom)) return {0, 0};
  double d = 0;
  if (b > 0) {
    if (py < r.top + b)
      d = (r.top + b - py) / b;
    else if (py > r.bottom - b)
      d = (py - (r.bottom - b)) / b;
  }
  if (d > 1) return {0, 0};
  const double inset = a - a * std::sqrt(1 - d * d);
  const int64_t from = static_cast<int64_t>(std::ceil(r.left + inset - 0.5));
  const int64_t to = static_cast<int64_t>(std::floor(r.right - inset - 0.5)) + 1;
  return {from, to};
}

}  // namespace

PixelRect normalized(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

void resizeImage(PixelImage& img, int width, int height, uint32_t fill) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == img.width && height == img.height) return;
  PixelImage out;
  out.width = width;
  out.height = height;
  out.px.assign(static_cast<size_t>(width) * height, fill);
  const int w = std::min(width, img.width), h = std::min(height, img.height);
  for (int y = 0; y < h; ++y) std::copy_n(&img.at(0, y), w, &out.at(0, y));
  img = std::move(out);
}

void fillImage(PixelImage& img, uint32_t fill) { std::fill(img.px.begin(), img.px.end(), fill); }

void setPixel(PixelImage& img, int64_t x, int64_t y, uint32_t p) {
  if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.at(static_cast<int>(x), static_cast<int>(y)) = p;
}

void fillRect(PixelImage& img, const PixelRect& r, uint32_t p) {
  Span ys = clip(r.top, r.bottom, img.height);
  for (int64_t y = ys.from; y < ys.to; ++y) hLine(img, y, r.left, r.right, p);
}

void frameRect(PixelImage& img, const PixelRect& r, uint32_t p) {
  if (r.width() <= 0 || r.height() <= 0) return;
  hLine(img, r.top, r.left, r.right, p);
  hLine(img, r.bottom - 1, r.left, r.right, p);
  vLine(img, r.left, r.top, r.bottom, p);
  vLine(img, r.right - 1, r.top, r.bottom, p);
}

// Bresenham's line: along the major axis one pixel per step, the minor
// offset of step i being round(i * minor / major) with halves rounded up.
// Only the steps whose major coordinate lies in the image are walked; the
// first one's offset is computed directly.
void drawLine(PixelImage& img, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t p) {
  const int64_t dx = x2 - x1, dy = y2 - y1;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t major = xMajor ? std::llabs(dx) : std::llabs(dy);
  if (major == 0) return;
  const int64_t minor = xMajor ? std::llabs(dy) : std::llabs(dx);
  const int64_t sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int64_t sMinor = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const int64_t start = xMajor ? x1 : y1, minorStart = xMajor ? y1 : x1;
  const int64_t limit = xMajor ? img.width : img.height;
  // Steps i in [0, major) with start + sMajor * i inside [0, limit).
  int64_t first = 0, last = major;
  if (sMajor > 0) {
    first = std::max<int64_t>(first, -start);
    last = std::min(last, limit - start);
  } else {
    first = std::max<int64_t>(first, start - (limit - 1));
    last = std::min(last, start + 1);
  }
  if (first >= last) return;
  // num = 2 * i * minor + major; offset = num / (2 * major).
  const int64_t den = 2 * major;
  const __int128 num0 = static_cast<__int128>(2) * first * minor + major;
  int64_t q = static_cast<int64_t>(num0 / den), rem = static_cast<int64_t>(num0 % den);
  for (int64_t i = first; i < last; ++i) {
    const int64_t a = start + sMajor * i, b = minorStart + sMinor * q;
    if (xMajor)
      setPixel(img, a, b, p);
    else
      setPixel(img, b, a, p);
    rem += 2 * minor;
    if (rem >= den) {
      rem -= den;
      ++q;
    }
  }
}

void drawRoundRect(PixelImage& img, const PixelRect& r, int64_t cornerW, int64_t cornerH, uint32_t pen,
                   const uint32_t* brush) {
  if (r.width() <= 0 || r.height() <= 0) return;
  const double a = std::clamp<double>(static_cast<double>(cornerW) / 2, 0, r.width() / 2.0);
  const double b = std::clamp<double>(static_cast<double>(cornerH) / 2, 0, r.height() / 2.0);
  // A pixel is inside when it and its four neighbours are covered; the
  // covered pixels that are not inside make the outline.
  Span ys = clip(r.top, r.bottom, img.height);
  for (int64_t y = ys.from; y < ys.to; ++y) {
    const Span row = roundRow(r, a, b, y);
    if (row.empty()) continue;
    const Span above = roundRow(r, a, b, y - 1), below = roundRow(r, a, b, y + 1);
    Span inner{row.from + 1, row.to - 1};
    for (const Span& s : {above, below}) {
      if (s.empty()) inner = {0, 0};
      inner.from = std::max(inner.from, s.from);
      inner.to = std::min(inner.to, s.to);
    }
    if (inner.empty()) {
      hLine(img, y, row.from, row.to, pen);
      continue;
    }
    hLine(img, y, row.from, inner.from, pen);
    if (brush) hLine(img, y, inner.from, inner.to, *brush);
    hLine(img, y, inner.to, row.to, pen);
  }
}

void drawEllipse(PixelImage& img, const PixelRect& r, uint32_t pen, const uint32_t* brush) {
  drawRoundRect(img, r, r.width(), r.height(), pen, brush);
}

// A scan-line fill: each run of fillable pixels is filled at once, and the
// rows above and below are searched for runs to fill next.
void floodFill(PixelImage& img, int64_t x0, int64_t y0, uint32_t border, uint32_t fill) {
  if (x0 < 0 || y0 < 0 || x0 >= img.width || y0 >= img.height) return;
  const int w = img.width;
  std::vector<uint8_t> done(img.px.size(), 0);
  auto open = [&](int x, int y) {
    const size_t k = static_cast<size_t>(y) * w + x;
    return !done[k] && img.px[k] != border;
  };
  std::vector<std::pair<int, int>> todo{{static_cast<int>(x0), static_cast<int>(y0)}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    if (!open(x, y)) continue;
    int l = x, r = x;
    while (l > 0 && open(l - 1, y)) --l;
    while (r + 1 < w && open(r + 1, y)) ++r;
    for (int i = l; i <= r; ++i) {
      done[static_cast<size_t>(y) * w + i] = 1;
      img.at(i, y) = fill;
    }
    for (int ny : {y - 1, y + 1}) {
      if (ny < 0 || ny >= img.height) continue;
      bool inRun = false;
      for (int i = l; i <= r; ++i) {
        const bool o = open(i, ny);
        if (o && !inRun) todo.emplace_back(i, ny);
        inRun = o;
      }
    }
  }
}

// Bit i of the operation is the result for pattern, source and destination
// bits (i >> 2, (i >> 1) & 1, i & 1).
uint32_t rasterOp(uint8_t op, uint32_t pattern, uint32_t source, uint32_t dest) {
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(op >> i & 1)) continue;
    out |= ((i & 4) ? pattern : ~pattern) & ((i & 2) ? source : ~source) & ((i & 1) ? dest : ~dest);
  }
  return kOpaque | (out & 0xFFFFFFu);
}

namespace {

// One destination pixel's source coordinate along an axis: the destination
// rectangle [d0, d1) maps onto [s0, s1) (either may run backwards).
struct AxisMap {
  int64_t d0, dn, s0, sn;  // origins and signed lengths
  int64_t source(int64_t d) const {
    // The centre of destination pixel d, mapped and rounded down.
    const double t = (static_cast<double>(d - d0) + 0.5) / static_cast<double>(dn);
    return s0 + static_cast<int64_t>(std::floor(t * static_cast<double>(sn)));
  }
};

// A destination given backwards is turned round with its source, so only a
// source running backwards (from sA down to sB) mirrors.
AxisMap axis(int64_t dA, int64_t dB, int64_t sA, int64_t sB) {
  if (dA > dB) {
    std::swap(dA, dB);
    std::swap(sA, sB);
  }
  return {dA, dB - dA, sA, sB - sA};
}

template <class Pixel>
void mapRect(PixelImage& dst, const PixelRect& to, const PixelImage& src, const PixelRect& from, Pixel put) {
  const AxisMap mx = axis(to.left, to.right, from.left, from.right);
  const AxisMap my = axis(to.top, to.bottom, from.top, from.bottom);
  if (mx.dn == 0 || my.dn == 0) return;
  const Span xs = clip(mx.d0, mx.d0 + mx.dn, dst.width), ys = clip(my.d0, my.d0 + my.dn, dst.height);
  const bool same = mx.sn == mx.dn && my.sn == my.dn;
  for (int64_t y = ys.from; y < ys.to; ++y) {
    const int64_t sy = same ? my.s0 + (y - my.d0) : my.source(y);
    if (sy < 0 || sy >= src.height) continue;
    for (int64_t x = xs.from; x < xs.to; ++x) {
      const int64_t sx = same ? mx.s0 + (x - mx.d0) : mx.source(x);
      if (sx < 0 || sx >= src.width) continue;
      put(dst.at(static_cast<int>(x), static_cast<int>(y)), src.at(static_cast<int>(sx), static_cast<int>(sy)));
    }
  }
}

}  // namespace

void copyRect(PixelImage& dst, const PixelRect& to, const PixelImage& src, const PixelRect& from, uint8_t op,
              uint32_t pattern) {
  if (&dst == &src) {
    const PixelImage copy = src;
    copyRect(dst, to, copy, from, op, pattern);
    return;
  }
  if (op == 0xCC) {
    mapRect(dst, to, src, from, [](uint32_t& d, uint32_t s) { d = kOpaque | s; });
    return;
  }
  mapRect(dst, to, src, from, [op, pattern](uint32_t& d, uint32_t s) { d = rasterOp(op, pattern, s, d); });
}

void drawImage(PixelImage& dst, int64_t x, int64_t y, const PixelImage& src) {
  stretchImage(dst, {x, y, x + src.width, y + src.height}, src);
}

void stretchImage(PixelImage& dst, const PixelRect& to, const PixelImage& src) {
  mapRect(dst, to, src, {0, 0, src.width, src.height}, [](uint32_t& d, uint32_t s) {
    if (s >> 24) d = kOpaque | s;
  });
}

std::vector<PixelRect> opaqueRuns(const PixelImage& img, uint32_t transparent) {
  std::vector<PixelRect> runs;
  auto clear = [&](int x, int y) { return ((img.at(x, y) ^ transparent) & 0xFFFFFFu) == 0; };
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width;) {
      if (clear(x, y)) {
        ++x;
        continue;
      }
      const int from = x;
      while (x < img.width && !clear(x, y)) ++x;
      runs.push_back({from, y, x, y + 1});
    }
  return runs;
}

void rotateInto(PixelImage& work, int width, int height, const PixelImage& canvas, double cx, double cy,
                double degrees) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  work.width = width;
  work.height = height;
  work.px.assign(static_cast<size_t>(width) * height, 0);
  const double theta = -degrees * M_PI / 180;
  const double c = std::cos(theta), s = std::sin(theta);
  auto read = [&](double fx, double fy) -> uint32_t {
    if (!(std::fabs(fx) < 4e18 && std::fabs(fy) < 4e18)) return kOpaque | 0xFFFFFF;
    const int64_t x = static_cast<int64_t>(fx), y = static_cast<int64_t>(fy);
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return kOpaque | 0xFFFFFF;
    return canvas.at(static_cast<int>(x), static_cast<int>(y));
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double sx = std::nearbyint(cx + (x - cx) * c + (y - cy) * s);
      double sy = std::nearbyint(cy + (y - cy) * c - (x - cx) * s);
      if (!(sx >= 0 && sy >= 0 && sx < width && sy < height)) sx = sy = 0;
      work.at(x, y) = read(sx, sy);
    }
}

}  // namespace bas
