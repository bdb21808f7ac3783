// The canvas family: drawing members shared by every class with a canvas.
//
// A canvas is a picture the engine owns (a PixelImage) with the drawing
// state of the platform's canvas: pen and brush colours, the brush style, the
// copy mode and the text colour; text is written in the object's font.
// Every member draws into the picture at once, outside paint events too, and
// the program reads back exactly what it drew (`Pixel`); the window module
// only shows the picture. Each class that has a canvas says where its canvas
// lives and how big it is (a CanvasHost below) and gives the members its own
// codes (objects/canvas.def); the members themselves are written once.
//
// Engine-wide values that hand pictures between objects live here too: the
// picture source (set by expression members that name a picture) and the
// scratch bitmap.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "classes/pixels.h"
#include "objects/members.h"
#include "objects/objects.h"

namespace bas {

struct Canvas : ObjectBody {
  PixelImage image;
  int32_t pen = 0;            // colour numbers as the program set them
  int32_t textColor = 0;      // the font colour (the font is the object's)
  int32_t brush = 0xFFFFFF;
  bool brushClear = false;
  int32_t copyMode = 0x00CC0020;  // source copy
  uint64_t charged = 0;       // bytes of the picture charged to the memory budget
  bool sized = false;         // images: the picture has its size (it keeps it)
  uint32_t deviceContext = 0; // the canvas's handle, made when first asked for
  PixelImage icon;            // forms: the form's icon
  bool shaped = false;        // forms: WindowShape gave the window this shape
  std::vector<ShapeRect> windowShape;
};

// The columns of objects/canvas.def.
enum class CanvasColumn : uint8_t {
  Form, ListBox, ComboBox, Image, PaintBox, StringGrid, Bitmap, Printer, Header, DXDraw
};
// Adds the canvas members with the class's codes to its member rows.
void addCanvasMembers(std::vector<MemberRow>& rows, CanvasColumn column);
// The row is one of the canvas family's (bas reference writes one note for
// all their classes).
bool isCanvasMember(const MemberRow& row);

// The canvas of an object, made on first use and sized as its class says
// (a form's: its client area, new pixels in the form's colour). Fails for a
// class without a canvas.
Canvas& canvasOf(Engine& e, uint32_t record);
// The object has a canvas (its class has one).
bool hasCanvas(const Instance& i);
// Fills a form's canvas with its colour (Repaint, a new colour).
void clearCanvas(Engine& e, uint32_t record);
// Tells the object's window, if it has one, that its picture changed.
void canvasChanged(Engine& e, uint32_t record);
// Frees the canvas's picture, giving its memory back (the object is freed).
void dropCanvas(Engine& e, uint32_t record);

// Gives a new window the form's shape, if WindowShape set one.
void pushWindowShape(Engine& e, uint32_t record);
// Form member 70: the window takes the shape of the opaque runs of a bitmap
// (from a resource block or a file), loaded into the scratch bitmap.
void formWindowShape(Engine& e, MemberCall& m);

// The picture source: (class, object number), both 0 at start.
void setPictureSource(Engine& e, uint8_t cls, int32_t number);
// The picture the picture source names now, or nullptr when it names none
// that exists (a bitmap or image number out of range).
const PixelImage* sourcePicture(Engine& e);

// Makes a picture the canvas's own, at the picture's size (an image whose
// picture is loaded, copied or assigned).
void setCanvasPicture(Engine& e, uint32_t record, PixelImage picture);

// The icon register: the icon of a form or an image's picture, or the
// engine's own empty icon (record kNoRecord).
void referToIcon(Engine& e, uint32_t record);
PixelImage& registeredIcon(Engine& e);
// The icon of a form (its own) or an image (its picture).
PixelImage& iconOf(Engine& e, uint32_t record);
// Gives a form or an image a new icon (an image's picture becomes it).
void setIcon(Engine& e, uint32_t record, PixelImage icon);
// The icon members' statement: a text loads the icon file, a number (an
// icon expression, evaluated for its effect on the icon register) copies
// the icon the register refers to.
void assignIcon(Engine& e, MemberCall& m);

// Pictures from files and resource blocks, decoded by the window module:
// format "BMP" or "ICO". A file or block that does not decode fails with
// a message naming it.
PixelImage loadPictureFile(Engine& e, const std::string& name, const char* format);
PixelImage loadPictureResource(Engine& e, int number, const char* format);

// The address of rectangle record `number` (in the arena, below 2^31) for
// library calls; 0 for a number outside the table.
uintptr_t rectRecordAddress(Engine& e, int64_t number);

}  // namespace bas
