// The canvas family (classes/canvas.h): the members, the canvases of each
// class, the picture source and the rectangle records.
#include "classes/canvas.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "expr/numconv.h"
#include "objects/windows.h"
#include "platform/window.h"

namespace bas {

namespace {

// ---- Where each class keeps its canvas ----

// Brings an object's canvas to the size its class gives it now.
using FitFn = void (*)(Engine&, uint32_t record, Canvas&);

// Resizes a canvas, charging the new size before it is allocated.
void resizeCanvas(Engine& e, Canvas& c, int width, int height, uint32_t fill) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == c.image.width && height == c.image.height) return;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * sizeof(uint32_t);
  e.memory().resize(c.charged, bytes);
  c.charged = bytes;
  resizeImage(c.image, width, height, fill);
}

// A form's canvas covers its client area; pixels it gains show the form's
// colour.
void fitForm(Engine& e, uint32_t record, Canvas& c) {
  const ClientSize size = formClientSize(e, record);
  const int32_t colour = propNumber(e.objects.records[record], prop::Color);
  resizeCanvas(e, c, size.width, size.height, pixelOf(colour));
}

// An image's canvas is its picture. A picture that is empty when first
// drawn on becomes a white one of the image's size, which it then keeps.
void fitImage(Engine& e, uint32_t record, Canvas& c) {
  if (c.sized) return;
  c.sized = true;
  const Instance& i = e.objects.records[record];
  resizeCanvas(e, c, propNumber(i, prop::Width), propNumber(i, prop::Height), kOpaque | 0xFFFFFF);
}

// A paint box draws into a layer of its own size over its container:
// pixels nothing was drawn on stay transparent (alpha 0).
void fitPaintBox(Engine& e, uint32_t record, Canvas& c) {
  const Instance& i = e.objects.records[record];
  resizeCanvas(e, c, propNumber(i, prop::Width), propNumber(i, prop::Height), 0);
}

// What shows through a transparent pixel of a layer: the paint box's colour.
uint32_t underPaintBox(Engine& e, uint32_t record, int64_t, int64_t) {
  return pixelOf(propNumber(e.objects.records[record], prop::Color));
}

struct CanvasHost {
  uint8_t cls;
  FitFn fit;
  // Layers: the pixel under a transparent one (nullptr: the canvas is opaque).
  uint32_t (*under)(Engine&, uint32_t record, int64_t x, int64_t y);
};
constexpr CanvasHost kHosts[] = {
    {cls::Form, fitForm, nullptr},
    {cls::Image, fitImage, nullptr},
    {cls::PaintBox, fitPaintBox, underPaintBox},
};

const CanvasHost* hostOf(int cls) {
  for (const CanvasHost& h : kHosts)
    if (h.cls == cls) return &h;
  return nullptr;
}

// The canvas of the object a member names.
Canvas& canvas(Engine& e, MemberCall& m) { return canvasOf(e, m.record(e)); }

void changed(Engine& e, MemberCall& m) { canvasChanged(e, m.record(e)); }

int64_t rounded(const MemberCall& m, int k) { return roundInt(m.args.num[k]); }
int64_t truncated(const MemberCall& m, int k) { return truncInt(m.args.num[k]); }

// ---- Rectangle records ----

int32_t* rectRecord(Engine& e, int64_t number) {
  if (number < 0 || number >= kRectRecords) objectNotFound(cls::Rect, number);
  ObjectState& o = e.objects;
  if (!o.rects) o.rects = reinterpret_cast<int32_t*>(e.stores.arena.take(kRectRecords * 4 * sizeof(int32_t)));
  return o.rects + number * 4;
}

PixelRect rectOperand(Engine& e, const MemberCall& m, int k) {
  const int32_t* r = rectRecord(e, m.args.rects[k]);
  return {r[0], r[1], r[2], r[3]};
}

// ---- The members ----

void canvasLine(Engine& e, MemberCall& m) {
  const int64_t x1 = rounded(m, 0), y1 = rounded(m, 1), x2 = rounded(m, 2), y2 = rounded(m, 3);
  const int32_t colour = roundInt(m.args.num[4]);
  Canvas& c = canvas(e, m);
  c.pen = colour;
  drawLine(c.image, x1, y1, x2, y2, pixelOf(colour));
  setPixel(c.image, x2, y2, pixelOf(colour));
  changed(e, m);
}

void canvasFloodFill(Engine& e, MemberCall& m) {
  const int64_t x = rounded(m, 0), y = rounded(m, 1);
  const int32_t fill = roundInt(m.args.num[2]), border = roundInt(m.args.num[3]);
  Canvas& c = canvas(e, m);
  floodFill(c.image, x, y, pixelOf(border), pixelOf(fill));
  changed(e, m);
}

// A fill colour of exactly -1 draws the outline alone; the brush is solid
// again afterwards.
void canvasEllipse(Engine& e, MemberCall& m) {
  const PixelRect r = normalized(rounded(m, 0), rounded(m, 1), rounded(m, 2), rounded(m, 3));
  const int32_t pen = roundInt(m.args.num[4]), fill = roundInt(m.args.num[5]);
  const bool hollow = m.args.num[5] == -1;
  Canvas& c = canvas(e, m);
  c.pen = pen;
  c.brush = fill;
  const uint32_t inside = pixelOf(fill);
  drawEllipse(c.image, r, pixelOf(pen), hollow ? nullptr : &inside);
  c.brushClear = false;
  changed(e, m);
}

// Setting the brush colour makes a clear brush solid, as the platform's
// brush does.
void setBrush(Canvas& c, int32_t colour) {
  c.brush = colour;
  c.brushClear = false;
}

void rectangleMember(Engine& e, MemberCall& m, void (*draw)(PixelImage&, const PixelRect&, uint32_t)) {
  const PixelRect r = normalized(rounded(m, 0), rounded(m, 1), rounded(m, 2), rounded(m, 3));
  const int32_t colour = roundInt(m.args.num[4]);
  Canvas& c = canvas(e, m);
  setBrush(c, colour);
  draw(c.image, r, pixelOf(colour));
  changed(e, m);
}
void canvasFrameRect(Engine& e, MemberCall& m) { rectangleMember(e, m, frameRect); }
void canvasFillRect(Engine& e, MemberCall& m) { rectangleMember(e, m, fillRect); }

void canvasRoundRect(Engine& e, MemberCall& m) {
  const PixelRect r = normalized(truncated(m, 0), truncated(m, 1), truncated(m, 2), truncated(m, 3));
  const int64_t cw = truncated(m, 4), ch = truncated(m, 5);
  const int32_t colour = truncInt(m.args.num[6]);
  Canvas& c = canvas(e, m);
  c.pen = colour;
  setBrush(c, colour);
  const uint32_t p = pixelOf(colour);
  drawRoundRect(c.image, r, cw, ch, p, &p);
  changed(e, m);
}

// PSet rounds its operands; Pixel as a statement truncates them.
void pixelMember(Engine& e, MemberCall& m, int64_t (*integer)(const MemberCall&, int)) {
  const int64_t x = integer(m, 0), y = integer(m, 1);
  const int32_t colour = static_cast<int32_t>(integer(m, 2));
  setPixel(canvas(e, m).image, x, y, pixelOf(colour));
  changed(e, m);
}
void canvasPSet(Engine& e, MemberCall& m) { pixelMember(e, m, rounded); }
void canvasSetPixel(Engine& e, MemberCall& m) { pixelMember(e, m, truncated); }

// A point outside the canvas reads -1 (the platform's invalid colour); a
// layer's transparent pixel reads what shows through it.
void canvasPixel(Engine& e, MemberCall& m) {
  const int64_t x = rounded(m, 0), y = rounded(m, 1);
  const uint32_t record = m.record(e);
  const PixelImage& img = canvasOf(e, record).image;
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
    pushNumber(m, -1);
    return;
  }
  uint32_t p = img.at(static_cast<int>(x), static_cast<int>(y));
  const CanvasHost& host = *hostOf(e.objects.records[record].cls);
  if (!(p >> 24) && host.under) p = host.under(e, record, x, y);
  pushNumber(m, colourOf(p));
}

void canvasSetCopyMode(Engine& e, MemberCall& m) {
  const int32_t mode = truncInt(m.args.num[0]);
  canvas(e, m).copyMode = mode;
}
void canvasCopyMode(Engine& e, MemberCall& m) { pushNumber(m, canvas(e, m).copyMode); }

// The third operand was evaluated for the picture source it sets.
void canvasDraw(Engine& e, MemberCall& m) {
  const int64_t x = truncated(m, 0), y = truncated(m, 1);
  Canvas& c = canvas(e, m);
  if (const PixelImage* p = sourcePicture(e)) drawImage(c.image, x, y, *p);
  changed(e, m);
}

void canvasStretchDraw(Engine& e, MemberCall& m) {
  const PixelRect r = rectOperand(e, m, 0);
  Canvas& c = canvas(e, m);
  if (const PixelImage* p = sourcePicture(e)) stretchImage(c.image, r, *p);
  changed(e, m);
}

// The source is any object with a canvas that the object lookup serves
// (paint boxes, images, forms).
void canvasCopyRect(Engine& e, MemberCall& m) {
  const PixelRect to = rectOperand(e, m, 0), from = rectOperand(e, m, 1);
  lookupObject(e, m.args.object);
  const uint32_t source = recordAt(e, m.args.object.cls, m.args.object.number);
  if (!hostOf(e.objects.records[source].cls))
    fail("Object of class " + std::to_string(m.args.object.cls) + " has no canvas to copy from");
  const PixelImage& src = canvasOf(e, source).image;
  Canvas& c = canvas(e, m);
  copyRect(c.image, to, src, from, ropIndex(c.copyMode), pixelOf(c.brush));
  changed(e, m);
}

// The scratch bitmap takes the control's size and the turned canvas, then
// is drawn back onto the canvas.
void canvasRotate(Engine& e, MemberCall& m) {
  const double cx = m.args.num[0], cy = m.args.num[1], angle = m.args.num[2];
  const uint32_t record = m.record(e);
  const int width = std::max(propNumber(e.objects.records[record], prop::Width), 0);
  const int height = std::max(propNumber(e.objects.records[record], prop::Height), 0);
  Canvas& c = canvasOf(e, record);
  PixelImage& work = e.objects.scratch;
  e.memory().resize(work.px.size() * sizeof(uint32_t), uint64_t(width) * uint64_t(height) * sizeof(uint32_t));
  rotateInto(work, width, height, c.image, cx, cy, angle);
  drawImage(c.image, 0, 0, work);
  changed(e, m);
}

// ---- Text (drawn by the window module) ----

// Text is written in the object's font, in the colour the member gives.
CanvasText textIn(Engine& e, MemberCall& m, Canvas& c, std::string text) {
  const FontValue& f = fontOf(m.instance(e));
  CanvasText t;
  t.text = std::move(text);
  t.fontName = f.name;
  t.fontSize = f.size;
  t.fontStyle = f.styles;
  t.color = static_cast<uint32_t>(c.textColor);
  t.opaque = !c.brushClear;
  t.background = static_cast<uint32_t>(c.brush);
  return t;
}

// The colours of TextOut and TextRect: the font colour, and a background of
// 0 or more makes the brush solid in it, a negative one (a system colour
// such as 0x8000000F too, being negative as a 32-bit number) makes it clear.
void setTextColours(Canvas& c, int32_t text, int32_t background) {
  c.textColor = text;
  if (background >= 0)
    setBrush(c, background);
  else
    c.brushClear = true;
}

void writeText(Engine& e, MemberCall& m, int64_t x, int64_t y, int strIndex, int colourIndex, const PixelRect& clip) {
  const int32_t colour = roundInt(m.args.num[colourIndex]), background = roundInt(m.args.num[colourIndex + 1]);
  Canvas& c = canvas(e, m);
  setTextColours(c, colour, background);
  const CanvasText t = textIn(e, m, c, m.args.str[strIndex]);
  auto fit = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -1000000000, 1000000000)); };
  windowSystem(e).drawText(c.image, fit(x), fit(y), t, fit(clip.left), fit(clip.top), fit(clip.right),
                           fit(clip.bottom));
  changed(e, m);
}

void canvasTextOut(Engine& e, MemberCall& m) {
  const int64_t x = rounded(m, 0), y = rounded(m, 1);
  writeText(e, m, x, y, 2, 3, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
}
// Operands after the rectangle: x, y, text, text colour, background.
void canvasTextRect(Engine& e, MemberCall& m) {
  const PixelRect clip = rectOperand(e, m, 0);
  const int64_t x = rounded(m, 0), y = rounded(m, 1);
  writeText(e, m, x, y, 2, 3, clip);
}

TextExtent measure(Engine& e, MemberCall& m) {
  Canvas& c = canvas(e, m);
  return windowSystem(e).measureText(textIn(e, m, c, m.args.str[0]));
}
void canvasTextHeight(Engine& e, MemberCall& m) { pushNumber(m, measure(e, m).height); }
void canvasTextWidth(Engine& e, MemberCall& m) { pushNumber(m, measure(e, m).width); }

// ---- Rectangle record members (class 68): Left, Top, Right, Bottom ----

void rectSet(Engine& e, MemberCall& m) {
  const int32_t v = truncInt(m.args.num[0]);
  rectRecord(e, m.number)[m.row.code] = v;
}
void rectGet(Engine& e, MemberCall& m) { pushNumber(m, rectRecord(e, m.number)[m.row.code]); }

struct CanvasMember {
  const char* name;
  const char* shape;
  bool expr;
  MemberFn fn;
  int16_t code[10];
};

constexpr CanvasMember kMembers[] = {
#define CANVAS_S(name, shape, fn, ...) {name, shape, false, fn, {__VA_ARGS__}},
#define CANVAS_E(name, shape, fn, ...) {name, shape, true, fn, {__VA_ARGS__}},
#include "objects/canvas.def"
};

}  // namespace

uintptr_t rectRecordAddress(Engine& e, int64_t number) {
  if (number < 0 || number >= kRectRecords) return 0;
  return reinterpret_cast<uintptr_t>(rectRecord(e, number));
}

void addCanvasMembers(std::vector<MemberRow>& rows, CanvasColumn column) {
  for (const CanvasMember& c : kMembers) {
    const int16_t code = c.code[static_cast<int>(column)];
    if (code < 0) continue;
    rows.push_back({0, static_cast<uint8_t>(code), c.expr, c.name, c.shape, Conv::None, Action::Call, 0, c.fn, {}});
  }
}

void addRectMembers(std::vector<MemberRow>& rows) {
#include "objects/member_rows.h"
#include "objects/rect.def"
}

bool isCanvasMember(const MemberRow& row) {
  for (const CanvasMember& c : kMembers)
    if (row.fn == c.fn && row.expr == c.expr) return true;
  return false;
}

bool hasCanvas(const Instance& i) { return hostOf(i.cls) != nullptr; }

Canvas& canvasOf(Engine& e, uint32_t record) {
  const CanvasHost* host = hostOf(e.objects.records[record].cls);
  if (!host) fail("Object of class " + std::to_string(e.objects.records[record].cls) + " has no canvas");
  InstanceData& d = dataOf(e.objects.records[record]);
  if (!d.canvas) d.canvas = std::make_unique<Canvas>();
  Canvas& c = static_cast<Canvas&>(*d.canvas);
  host->fit(e, record, c);
  return c;
}

void clearCanvas(Engine& e, uint32_t record) {
  Instance& i = e.objects.records[record];
  if (!i.data || !i.data->canvas) return;  // nothing drawn yet: made in the colour when needed
  Canvas& c = canvasOf(e, record);
  fillImage(c.image, pixelOf(propNumber(e.objects.records[record], prop::Color)));
  canvasChanged(e, record);
}

void dropCanvas(Engine& e, uint32_t record) {
  Instance& i = e.objects.records[record];
  if (!i.data || !i.data->canvas) return;
  e.memory().release(static_cast<Canvas&>(*i.data->canvas).charged);
  if (hasWidget(i)) e.window.widgets->showCanvas(widgetId(i, record), nullptr);
  i.data->canvas.reset();
}

// The window shows the picture as it is now (at its next paint).
void canvasChanged(Engine& e, uint32_t record) {
  const Instance& i = e.objects.records[record];
  if (!hasWidget(i) || !i.data || !i.data->canvas) return;
  e.window.widgets->showCanvas(widgetId(i, record), &static_cast<const Canvas&>(*i.data->canvas).image);
}

const PixelImage* sourcePicture(Engine& e) {
  ObjectState& o = e.objects;
  switch (o.pictureClass) {
    case cls::Bitmap: return nullptr;  // bitmap objects bring their pictures
    case cls::Image: {
      if (o.pictureNumber < 0 || o.pictureNumber >= poolSize(e, cls::Image)) return nullptr;
      return &canvasOf(e, recordAt(e, cls::Image, o.pictureNumber)).image;
    }
    default: return &o.scratch;
  }
}

void setCanvasPicture(Engine& e, uint32_t record, PixelImage picture) {
  Canvas& c = canvasOf(e, record);
  const uint64_t bytes = picture.px.size() * sizeof(uint32_t);
  e.memory().resize(c.charged, bytes);
  c.charged = bytes;
  c.image = std::move(picture);
  c.sized = true;
  canvasChanged(e, record);
}

void setPictureSource(Engine& e, uint8_t cls, int32_t number) {
  e.objects.pictureClass = cls;
  e.objects.pictureNumber = number;
}

}  // namespace bas
