// Member tables and member dispatch.
//
// A member is named by class code and member code. Every class has a
// statement table (setting properties, calling methods, attaching handlers)
// and an expression table (one value); the rows are data, one per member,
// declared once per class in objects/*.def and shared with bas asm and bas
// dis. A row gives the member's code, name, operand shape, conversion and
// action. The operand shape is written in the letters of the code tables
// (E value, b byte, P handler position, L list) plus
//   A  object argument: reference kind, class code, then by kind
//   a  the same with the class code first
//   B  object of the member's own class: reference kind, then as A (no
//      class code)
//   R  rectangle operand: one byte, reference kind, then a slot byte (kind 12)
//      or a 16-bit rectangle record number
//   W  window shape: a source byte; 18 and a resource byte, or a text value
//      (the file); then one value (the transparent colour)
//   T  list of values: the bytes of L, each value kept as text (listText)
//      and as number (list)
//   M  stream operand: class code, reference kind, then a slot byte (kind
//      12) or a 16-bit object number
//   Y  array operand: form byte; form 3: type code and 16-bit array index,
//      else type code and a slot byte holding the array index; then, for
//      type codes 0 to 8, the subscripts of the first element and one value
//      (the count)
//   F  record field operand: 37 and a 16-bit record number, or 38, a 16-bit
//      record array index and the record subscripts; then the field kind and
//      the 16-bit field number (any other first byte: that byte and a 16-bit
//      value, naming no field)
// and is turned into an operand reader once, when the tables are built.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "objects/objects.h"
#include "platform/window.h"

namespace bas {

struct Eval;

// Where a property value goes and how it comes back.
enum class Conv : uint8_t {
  None,
  Int,    // truncated to 32 bits
  Bool,   // the low byte of the truncated value, read back sign-extended
  Byte,   // the low byte, read back unsigned
  Int16,  // the low 16 bits, read back signed
  Text,
};

enum class Action : uint8_t {
  Prop,   // stores or reads a property (target: property id)
  Event,  // stores a handler position (target: event slot)
  Call,   // runs the row's function
  Skip,   // reads the operands and does nothing more
};

// The properties stored engine-side, shared by all classes: a member row
// names one, so classes with different member codes share the property.
// The ids of the window module's properties come first (platform/
// window_ids.def, the same numbers as Prop), so a stored value that a widget
// shows is passed on by its id; the others are the engine's alone.
namespace prop {
enum : uint16_t {
#define WINDOW_PROPERTY(name, kind) name,
#include "platform/window_ids.def"
  TileMode, CopyMode, Position, Icon, IconResource,
  // Controls (objects/control.h).
  Align, UserData, Kind, GroupIndex, AllowAllUp, NumGlyphs, DragMode, DeviceContext,
  Count
};
inline constexpr bool onWidget(uint16_t id) { return id < kPropCount; }
}

enum class Operand : uint8_t { Value, Byte, Handler, List, Object, ObjectRev, SameClass, Rect, WindowShape, Stream, Elements, Field, TextList };

// The operands of a row, decoded once from its shape.
struct MemberReader {
  uint8_t count = 0;
  Operand ops[16] = {};
  bool valid = true;  // every letter known (checked by the tests)
};
MemberReader memberReader(std::string_view shape);

// The operands one member read, in order.
struct MemberArgs {
  int values = 0;
  double num[16] = {};
  std::string str[16];
  uint16_t text = 0;  // bit k: value k was a text
  uint32_t handler = 0;
  std::vector<double> list;
  std::vector<std::string> listText;
  ObjectRef object;
  uint8_t bytes[4] = {};
  int byteCount = 0;
  // R: the rectangle record numbers, in order (unchecked: a number above 50
  // fails where the rectangle is used).
  int32_t rects[2] = {};
  int rectCount = 0;
  // Y: the first element (type code, position as elementPosition gives it);
  // type -1 when the operand names no array.
  int elemType = -1;
  int64_t elemPos = 0;
  // F: the record (pool index, -1 none), its element number, field kind and number.
  int64_t fieldRecord = -1;
  int64_t fieldElement = 0;
  int fieldKind = 0, field = 0;
};

struct MemberCall;
using MemberFn = void (*)(Engine&, MemberCall&);

struct MemberRow {
  uint8_t cls = 0, code = 0;
  bool expr = false;
  const char* name = nullptr;
  const char* shape = "";
  Conv conv = Conv::None;
  Action action = Action::Skip;
  uint16_t target = 0;
  MemberFn fn = nullptr;
  MemberReader reader;
};

// One member at work: the object, the row, the operands it read and, for
// expressions, the evaluator to push the value on.
struct MemberCall {
  int cls;
  int64_t number;
  const MemberRow& row;
  MemberArgs& args;
  Eval* ev;  // nullptr in statements
  Instance& instance(Engine& e) const { return objectAt(e, cls, number); }
  uint32_t record(Engine& e) const { return recordAt(e, cls, number); }
};

// The row of a member, or nullptr when the class lacks it (then the member
// reads nothing and does nothing). Codes 200 to 213 find the font
// sub-members for the classes that have a font.
const MemberRow* findMember(int cls, int code, bool expr);
// The row of "form.Caption" style names (class name, dot, member name), for
// bas asm; nullptr when there is none.
const MemberRow* memberByName(std::string_view qualified);
// The name bas dis prints for a member ("form.Caption"); empty when unknown.
std::string memberName(int cls, int code, bool expr);
// Every row of every table (tests).
std::vector<const MemberRow*> allMembers();

// The two dispatchers.
void memberStatement(Engine& e, int cls, int64_t number, uint8_t code);
void memberExpression(Engine& e, Eval& ev, int cls, int64_t number, uint8_t code);

// Stored properties.
int32_t propNumber(const Instance& i, uint16_t id);
const std::string& propText(const Instance& i, uint16_t id);
void setPropNumber(Instance& i, uint16_t id, int32_t v);
void setPropText(Instance& i, uint16_t id, std::string v);
// Whether the program has set a property (else it reads the default).
bool hasStoredProp(const Instance& i, uint16_t id);
// A handler position stored on an instance (0: none).
uint32_t handlerOf(const Instance& i, uint8_t slot);
void setHandler(Instance& i, uint8_t slot, uint32_t pos);
// The font of an instance, made with the defaults on first use.
FontValue& fontOf(Instance& i);

// Pushes a member result.
void pushNumber(MemberCall& m, double v);
void pushText(MemberCall& m, std::string v);

}  // namespace bas
