// Pictures: loading them from files and resource blocks, the icon register,
// and the members of images (class 43) and paint boxes (class 50), whose
// drawing members are the canvas family's (classes/canvas.h).
#include <fstream>
#include <iterator>
#include <string>

#include "classes/canvas.h"
#include "engine/codes.h"
#include "engine/engine.h"
#include "expr/numconv.h"
#include "interp/paths.h"
#include "objects/events.h"
#include "objects/member_rows.h"
#include "objects/windows.h"
#include "platform/window.h"

namespace bas {

namespace {

const char* kindOf(const char* format) { return std::string_view(format) == "ICO" ? "Icon" : "Bitmap"; }

PixelImage decode(Engine& e, const std::string& bytes, const char* format, const std::string& what) {
  PixelImage out;
  std::string why;
  if (!windowSystem(e).decodePicture(bytes, format, out, why))
    fail(std::string(kindOf(format)) + " image is not valid: " + what);
  const uint64_t bytesNeeded = out.px.size() * sizeof(uint32_t);
  e.memory().charge(bytesNeeded);  // a check only: the owner charges what it keeps
  e.memory().release(bytesNeeded);
  return out;
}

}  // namespace

// ---- The icon of an object ----

// A form's icon is its own; an image's icon is its picture.
PixelImage& iconOf(Engine& e, uint32_t record) {
  Canvas& c = canvasOf(e, record);
  return e.objects.records[record].cls == cls::Form ? c.icon : c.image;
}

void setIcon(Engine& e, uint32_t record, PixelImage icon) {
  if (e.objects.records[record].cls == cls::Form)
    canvasOf(e, record).icon = std::move(icon);
  else
    setCanvasPicture(e, record, std::move(icon));
}

void assignIcon(Engine& e, MemberCall& m) {
  const uint32_t record = m.record(e);
  PixelImage icon = (m.args.text & 1) ? loadPictureFile(e, m.args.str[0], "ICO") : PixelImage(registeredIcon(e));
  setIcon(e, record, std::move(icon));
}

namespace {

// ---- Images (43) ----

void imageSetIcon(Engine& e, MemberCall& m) { assignIcon(e, m); }
void imageIcon(Engine& e, MemberCall& m) {
  referToIcon(e, m.record(e));
  pushNumber(m, 0);
}

// A text loads the bitmap file; a number (a picture expression, evaluated
// for the picture source it set) copies the picture the source names. A
// source that names no picture leaves the image as it is.
void imageSetPicture(Engine& e, MemberCall& m) {
  const uint32_t record = m.record(e);
  if (m.args.text & 1) {
    setCanvasPicture(e, record, loadPictureFile(e, m.args.str[0], "BMP"));
    return;
  }
  if (const PixelImage* p = sourcePicture(e)) setCanvasPicture(e, record, PixelImage(*p));
}
void imagePicture(Engine& e, MemberCall& m) {
  m.instance(e);
  setPictureSource(e, cls::Image, static_cast<int32_t>(m.number));
  pushNumber(m, 0);
}

void imageBitmapResource(Engine& e, MemberCall& m) {
  const uint32_t record = m.record(e);
  setCanvasPicture(e, record, loadPictureResource(e, m.args.bytes[0], "BMP"));
}
void imageIconResource(Engine& e, MemberCall& m) {
  const uint32_t record = m.record(e);
  setCanvasPicture(e, record, loadPictureResource(e, m.args.bytes[0], "ICO"));
}

// Bitmap handles are the platform's; ours are synthetic and name no
// bitmap, so the picture stays as it is.
void imageSetHandle(Engine& e, MemberCall& m) {
  truncInt(m.args.num[0]);
  m.instance(e);
}

// ---- Images and paint boxes ----

// The canvas's handle (its device context), the same for the object's life.
void canvasHandle(Engine& e, MemberCall& m) {
  const uint32_t record = m.record(e);
  Canvas& c = canvasOf(e, record);
  if (!c.deviceContext) c.deviceContext = newHandle(e, HandleEntry::DeviceContext, record);
  pushNumber(m, c.deviceContext);
}

void pictureRepaint(Engine& e, MemberCall& m) { canvasChanged(e, m.record(e)); }

// The canvas writes in the object's font: a copy of the font object.
void pictureSetFont(Engine& e, MemberCall& m) {
  FontValue copy = fontOf(lookupObject(e, m.args.object));
  const uint32_t record = m.record(e);
  fontOf(e.objects.records[record]) = copy;
  pushFont(e, record);
}

// ---- Paint boxes (50) ----

void paintBoxSetCanvasHandle(Engine& e, MemberCall& m) {
  truncInt(m.args.num[0]);
  m.instance(e);
}

// The layer is cleared, then the paint handler draws it again: what was
// drawn outside the handler is gone.
void paintBoxRepaint(Engine& e, MemberCall& m) {
  const uint32_t record = m.record(e);
  fillImage(canvasOf(e, record).image, 0);
  canvasChanged(e, record);
  runSimpleEvent(e, record, formEvent::Paint);
}

}  // namespace

void addImageMembers(std::vector<MemberRow>& rows) {
#include "objects/image.def"
  addCanvasMembers(rows, CanvasColumn::Image);
}

void addPaintBoxMembers(std::vector<MemberRow>& rows) {
#include "objects/paintbox.def"
  addCanvasMembers(rows, CanvasColumn::PaintBox);
}

// ---- Window shapes ----

void pushWindowShape(Engine& e, uint32_t record) {
  const Instance& i = e.objects.records[record];
  if (!hasWidget(i) || !i.data || !i.data->canvas) return;
  const Canvas& c = static_cast<const Canvas&>(*i.data->canvas);
  if (c.shaped) e.window.widgets->setWindowShape(widgetId(i, record), c.windowShape);
}

void formWindowShape(Engine& e, MemberCall& m) {
  const uint32_t record = m.record(e);
  const int32_t transparent = truncInt(m.args.num[0]);
  PixelImage picture = m.args.bytes[0] == kTagResource ? loadPictureResource(e, m.args.bytes[1], "BMP")
                                                       : loadPictureFile(e, m.args.str[1], "BMP");
  PixelImage& scratch = e.objects.scratch;
  e.memory().resize(scratch.px.size() * sizeof(uint32_t), picture.px.size() * sizeof(uint32_t));
  scratch = std::move(picture);
  std::vector<ShapeRect> shape;
  for (const PixelRect& r : opaqueRuns(scratch, pixelOf(transparent)))
    shape.push_back({static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width()), 1});
  Canvas& c = canvasOf(e, record);
  c.windowShape = std::move(shape);
  c.shaped = true;
  pushWindowShape(e, record);
}

// ---- Loading ----

PixelImage loadPictureFile(Engine& e, const std::string& name, const char* format) {
  std::ifstream in(hostPath(name), std::ios::binary);
  if (!in) fail("Cannot open file \"" + name + "\"");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode(e, bytes, format, name);
}

// The block's bytes are taken from the image directly: the code stream's
// position is never moved, so the statement goes on right after its operand.
PixelImage loadPictureResource(Engine& e, int number, const char* format) {
  const std::string what = "resource " + std::to_string(number);
  if (number < 0 || static_cast<uint32_t>(number) >= e.layout.resourceCount)
    fail("Resource not found: " + std::to_string(number));
  const size_t pos = e.layout.resourceTable[number];
  const size_t size = e.image.size();
  if (pos + 4 > size) fail("Resource " + std::to_string(number) + " runs past the end of the program image");
  const uint8_t* p = e.image.data() + pos;
  const uint32_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  if (length > size - pos - 4) fail("Resource " + std::to_string(number) + " runs past the end of the program image");
  return decode(e, std::string(reinterpret_cast<const char*>(p + 4), length), format, what);
}

// ---- The icon register ----

void referToIcon(Engine& e, uint32_t record) { e.objects.iconRecord = record; }

PixelImage& registeredIcon(Engine& e) {
  const uint32_t r = e.objects.iconRecord;
  return r == kNoRecord ? e.objects.ownIcon : iconOf(e, r);
}

}  // namespace bas
