// Member dispatch: the member tables, the operand readers, the statement and
// expression dispatchers, stored properties, and the font sub-members.
#include "objects/members.h"
#include "objects/member_rows.h"

#include <algorithm>
#include <array>
#include <memory>

#include "engine/codes.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/control.h"
#include "objects/control.h"
#include "objects/windows.h"
#include "interp/records.h"

namespace bas {

// The member rows of each class (one file per class).
void addFormMembers(std::vector<MemberRow>& rows);
// Each of these appends its class's rows to the vector; tables() stamps the class code on the new
// rows afterwards, so the rows themselves leave it at 0.
void addFileStreamMembers(std::vector<MemberRow>& rows);    // classes/stream_members.cpp
void addMemoryStreamMembers(std::vector<MemberRow>& rows);  // classes/stream_members.cpp
void addStringListMembers(std::vector<MemberRow>& rows);    // classes/stringlist_members.cpp
void addSocketMembers(std::vector<MemberRow>& rows);        // classes/sockets.cpp
void addRectMembers(std::vector<MemberRow>& rows);          // classes/canvas.cpp
void addImageMembers(std::vector<MemberRow>& rows);         // classes/pictures.cpp
void addPaintBoxMembers(std::vector<MemberRow>& rows);      // classes/pictures.cpp
void addNotifyMembers(std::vector<MemberRow>& rows);        // classes/notify.cpp
void addTimerMembers(std::vector<MemberRow>& rows);         // classes/timer.cpp
void addFileDialogMembers(std::vector<MemberRow>& rows);    // classes/filedialog.cpp
void addLabelMembers(std::vector<MemberRow>& rows);         // objects/controls.cpp
void addBitBtnMembers(std::vector<MemberRow>& rows);
void addCoolBtnMembers(std::vector<MemberRow>& rows);
void addPanelMembers(std::vector<MemberRow>& rows);
void addCheckBoxMembers(std::vector<MemberRow>& rows);

namespace {

// ---- Font sub-members ----

// The sub-members act on the font of the object (a font object's own
// members on the font itself, with codes 0 to 13). A control that shows its
// container's font gets a font of its own when one changes.
int fontCode(const MemberCall& m) { return m.row.code >= 200 ? m.row.code - 200 : m.row.code; }
// Maps the style sub-members to one style bit: fontCode 10 to 13 gives bits 1, 2, 4, 8. For
// example, code 211 gives fontCode 11, then (11 - 10) & 3 = 1, so bit 2 (italic). The & 3 keeps
// the shift within 0 to 3 for any code.
uint8_t fontCodeBit(const MemberCall& m) { return static_cast<uint8_t>(1u << ((fontCode(m) - 10) & 3)); }
// Setters write through font(), which gives the instance a font of its own. Getters use shown(),
// so reading never detaches a control from its container's font.
FontValue& font(Engine& e, MemberCall& m) { return ownFont(e, m.record(e)); }
const FontValue& shown(Engine& e, MemberCall& m) { return shownFont(e, m.record(e)); }
int32_t firstInt(const MemberCall& m) { return truncInt(m.args.num[0]); }

void fontSetColor(Engine& e, MemberCall& m) { int32_t v = firstInt(m); font(e, m).color = v; }
void fontSetName(Engine& e, MemberCall& m) { font(e, m).name = m.args.str[0]; }
void fontSetSize(Engine& e, MemberCall& m) { int32_t v = firstInt(m); font(e, m).size = v; }
// Only a font handle of ours is taken: the font becomes the one it stands for.
void fontSetHandle(Engine& e, MemberCall& m) {
  const int32_t v = firstInt(m);
  const HandleEntry* h = findHandle(e, static_cast<uint32_t>(v));
  if (!h || h->kind != HandleEntry::Font || h->record >= e.objects.records.size()) return;
  FontValue copy = shownFont(e, h->record);
  copy.handle = v;
  font(e, m) = std::move(copy);
}
void fontSetCharset(Engine& e, MemberCall& m) { int32_t v = firstInt(m); font(e, m).charset = static_cast<uint8_t>(v); }
void fontSetPitch(Engine& e, MemberCall& m) { int32_t v = firstInt(m); font(e, m).pitch = static_cast<uint8_t>(v); }
// Exactly 0 removes the style; anything else (0.4 too) adds it.
void fontSetStyle(Engine& e, MemberCall& m) {
  FontValue& f = font(e, m);
  if (m.args.num[0] == 0)
    f.styles &= static_cast<uint8_t>(~fontCodeBit(m));
  else
    f.styles |= fontCodeBit(m);
}
// Style numbers 0 bold, 1 italic, 2 underline, 3 strike-out; others name no
// style and change nothing.
void changeStyles(Engine& e, MemberCall& m, bool add) {
  std::vector<int32_t> styles;
  for (double v : m.args.list) styles.push_back(truncInt(v));
  FontValue& f = font(e, m);
  for (int32_t s : styles) {
    // Numbers outside 0 to 3 are skipped. Repeats change nothing, since OR and AND-NOT give the
    // same result twice. For example, adding {0, 2} to styles 0 gives 1 | 4 = 5.
    if (s < 0 || s > 3) continue;
    uint8_t bit = static_cast<uint8_t>(1u << s);
    f.styles = add ? (f.styles | bit) : (f.styles & static_cast<uint8_t>(~bit));
  }
}
void fontAddStyles(Engine& e, MemberCall& m) { changeStyles(e, m, true); }
void fontRemoveStyles(Engine& e, MemberCall& m) { changeStyles(e, m, false); }

void fontColor(Engine& e, MemberCall& m) { pushNumber(m, shown(e, m).color); }
void fontName(Engine& e, MemberCall& m) { pushText(m, shown(e, m).name); }
void fontSize(Engine& e, MemberCall& m) { pushNumber(m, shown(e, m).size); }
// Pushes 0 whatever the object, for members that have no value to report.
void fontNoValue(Engine&, MemberCall& m) { pushNumber(m, 0); }
// The handle is created on the first read and then kept on the object's own font, so every later
// read returns the same number. The read goes through font(), not shown(), so it also gives a
// control its own font.
void fontHandle(Engine& e, MemberCall& m) {
  uint32_t record = m.record(e);
  FontValue& f = font(e, m);
  if (f.handle == 0) f.handle = static_cast<int32_t>(newHandle(e, HandleEntry::Font, record));
  pushNumber(m, f.handle);
}
void fontCharset(Engine& e, MemberCall& m) { pushNumber(m, shown(e, m).charset); }
void fontPitch(Engine& e, MemberCall& m) { pushNumber(m, shown(e, m).pitch); }
void fontStyle(Engine& e, MemberCall& m) { pushNumber(m, (shown(e, m).styles & fontCodeBit(m)) ? 1 : 0); }
// The installed typefaces are the window system's; without one the list is
// empty (a console program never opens the display for it).
void fontCount(Engine&, MemberCall& m) { pushNumber(m, 0); }
// The index operand is read and truncated, but the result is always an empty text.
void fontInstalledName(Engine&, MemberCall& m) {
  truncInt(m.args.num[0]);
  pushText(m, "");
}

// The classes whose objects have a font.
constexpr bool hasFont(int cls) {
  // A linear scan over the class codes. findMember has already masked cls to 0 to 255.
  constexpr uint8_t classes[] = {30, 31, 32, 33, 35, 39, 40, 41, 42, 43, 48, 50, 51, 53, 55, 56,
                                 58, 61, 62, 63, 64, 66, 69, 73, 80, 83, 100};
  for (uint8_t c : classes)
    if (c == cls) return true;
  return false;
}

// The MEMBER_S and MEMBER_E macros expand each line of the .def into a push_back on rows. tables()
// calls this twice: once for the Font class's own members and once for the sub-members of the
// other classes.
void addFontMembers(std::vector<MemberRow>& rows) {
#include "objects/font.def"
}

using RowIndex = std::array<const MemberRow*, 256>;

// rows owns every MemberRow, and index and font hold pointers into it. index[expr][cls] is
// allocated only for classes that have rows. font[expr][code] holds the sub-member rows, at codes
// 200 to 213.
struct Tables {
  std::vector<MemberRow> rows;
  std::unique_ptr<RowIndex> index[2][256];  // [expr][class]
  RowIndex font[2] = {};
};

const Tables& tables() {
  // Built once, on the first call, by a function-local static initialiser. It is never freed, so
  // the row pointers handed out stay valid for the life of the program.
  static const Tables* t = [] {
    auto* t = new Tables;
    std::vector<MemberRow> rows;
    const std::pair<uint8_t, void (*)(std::vector<MemberRow>&)> classes[] = {
        {cls::Form, addFormMembers},
        {cls::FileStream, addFileStreamMembers},
        {cls::MemoryStream, addMemoryStreamMembers},
        {cls::StringList, addStringListMembers},
        {cls::Socket, addSocketMembers},
        {cls::Rect, addRectMembers},
        {cls::Image, addImageMembers},
        {cls::PaintBox, addPaintBoxMembers},
        {cls::Notify, addNotifyMembers},
        {cls::Timer, addTimerMembers},
        {cls::OpenDialog, addFileDialogMembers},
        {cls::SaveDialog, addFileDialogMembers},
        {cls::Label, addLabelMembers},
        {cls::BitBtn, addBitBtnMembers},
        {cls::Panel, addPanelMembers},
        {cls::CheckBox, addCheckBoxMembers},
        {cls::RadioButton, addCheckBoxMembers},
        {cls::CoolBtn, addCoolBtnMembers},
    };
    // Two classes can share one add function (OpenDialog and SaveDialog, CheckBox and
    // RadioButton). Each call appends a separate copy of the rows, stamped with its own class
    // code.
    for (const auto& [code, add] : classes) {
      size_t from = rows.size();
      add(rows);
      for (size_t i = from; i < rows.size(); ++i) rows[i].cls = code;
    }
    // Font objects: their member m is font sub-member 200 + m on themselves.
    size_t from = rows.size();
    addFontMembers(rows);
    // Turns sub-member rows into the Font class's own members. Code 203 becomes 3, and the name
    // pointer skips the five characters of "Font.", so "Font.Size" becomes "Size".
    for (size_t i = from; i < rows.size(); ++i) {
      rows[i].cls = cls::Font;
      rows[i].code = static_cast<uint8_t>(rows[i].code - 200);
      rows[i].name += sizeof "Font." - 1;
    }
    // Rows from classRows onward are the second, unchanged copy, with codes 200 and up and cls 0.
    // They are indexed by code alone.
    size_t classRows = rows.size();
    addFontMembers(rows);
    for (MemberRow& r : rows) r.reader = memberReader(r.shape);
    // The pointers are taken only after the move into t->rows, so they address the final storage.
    // If one table holds two rows with the same code, the later row wins.
    t->rows = std::move(rows);
    for (size_t i = 0; i < t->rows.size(); ++i) {
      const MemberRow& r = t->rows[i];
      if (i >= classRows) {
        t->font[r.expr][r.code] = &r;
        continue;
      }
      auto& idx = t->index[r.expr][r.cls];
      if (!idx) idx = std::make_unique<RowIndex>(RowIndex{});
      (*idx)[r.code] = &r;
    }
    return t;
  }();
  return *t;
}

// ---- Operands ----

void readOperands(Engine& e, int cls, const MemberReader& reader, MemberArgs& a) {
  CodeStream& c = e.code;
  for (int k = 0; k < reader.count; ++k) {
    switch (reader.ops[k]) {
      case Operand::Value:
        if (a.values < 16) {
          // evaluate returns true for a text value, which sets bit k of text. For example, a text
          // third value sets text |= 4. At most 16 values are kept.
          if (evaluate(e, a.num[a.values], a.str[a.values])) a.text |= static_cast<uint16_t>(1u << a.values);
          ++a.values;
        }
        break;
      case Operand::Byte:
        // The slot wraps at four bytes, while byteCount keeps counting every byte read.
        a.bytes[a.byteCount & 3] = c.u8();
        ++a.byteCount;
        break;
      case Operand::Handler: a.handler = c.u32(); break;
      case Operand::List:
        while (!c.atEnd() && c.u8() != kEndByte) a.list.push_back(evalNum(e));
        break;
      case Operand::Object: a.object = readObjectArgument(e, false); break;
      case Operand::ObjectRev: a.object = readObjectArgument(e, true); break;
      case Operand::SameClass: a.object = readObjectArgument(e, false, cls); break;
      case Operand::Rect: {
        // Skips the first byte, then reads the reference kind. A slot value is looked up at call
        // level 1 or above and truncated to 16 bits. rects wraps after two entries.
        c.u8();
        int32_t n;
        if (c.u8() == tok::Param)
          n = static_cast<int16_t>(refSlot(e, slotIndex(std::max(e.control.callLevel, 1), c.u8())).value);
        else
          n = c.i16();
        a.rects[a.rectCount++ & 1] = n;
        break;
      }
      case Operand::TextList:
        while (!c.atEnd() && c.u8() != kEndByte) {
          double n;
          std::string t;
          evaluate(e, n, t);
          a.list.push_back(n);
          a.listText.push_back(std::move(t));
        }
        break;
      case Operand::Stream: {
        a.object.cls = c.u8();
        if (c.u8() == tok::Param)
          a.object.number = refSlot(e, slotIndex(e.control.callLevel, c.u8())).value;
        else
          a.object.number = c.i16();
        break;
      }
      case Operand::Elements: {
        // A tok::Elem form carries a 16-bit array index; any other form gives a slot byte holding
        // the index. If type is above 8, elemType stays -1 and no count is read.
        uint8_t form = c.u8();
        uint8_t type = c.u8();
        int array = form == tok::Elem ? c.i16()
                                          : static_cast<int16_t>(refSlot(e, slotIndex(e.control.callLevel, c.u8())).value);
        if (type > 8) break;  // no array of that type: nothing more is read
        a.elemPos = elementPosition(e, type, array);
        a.elemType = type;
        if (a.values < 16) a.num[a.values++] = evalNum(e);  // the count
        break;
      }
      case Operand::Field: {
        // Any other form consumes only the form byte and the 16-bit number, and fieldRecord stays
        // -1. ElemField turns the array index into a pool index through recordElement.
        uint8_t form = c.u8();
        int number = c.i16();
        if (form != tok::Field && form != tok::ElemField) break;
        if (form == tok::Field) {
          a.fieldRecord = number;
        } else {
          a.fieldRecord = recordElement(e, number);
        }
        a.fieldElement = recordAt(e, a.fieldRecord).element;
        a.fieldKind = c.u8();
        a.field = c.u16();
        break;
      }
      case Operand::WindowShape: {
        // bytes: the source, then the resource number; str[1]: the file.
        a.bytes[0] = c.u8();
        // Sets byteCount and values outright, replacing anything read before. The numeric part of
        // the file value is discarded; only its text goes to str[1].
        a.byteCount = 1;
        if (a.bytes[0] == kTagResource) {
          a.bytes[1] = c.u8();
          a.byteCount = 2;
        } else {
          double n;
          evaluate(e, n, a.str[1]);
        }
        evaluate(e, a.num[0], a.str[0]);
        a.values = 1;
        break;
      }
    }
  }
}

// ---- Stored properties ----

// Values of properties never set: what a new object of the class shows.
int32_t defaultNumber(int cls, uint16_t id) {
  // A control class's own default comes first, before the generic ones below.
  if (int32_t v; controlDefault(cls, id, v)) return v;
  switch (id) {
    case prop::Enabled: return 1;
    case prop::Color: return static_cast<int32_t>(0x8000000F);  // button face
    default: break;
  }
  if ((cls == cls::Image || cls == cls::PaintBox) && (id == prop::Width || id == prop::Height)) return 105;
  if (cls == cls::Form) {
    switch (id) {
      case prop::Width: return 320;
      case prop::Height: return 240;
      case prop::BorderStyle: return 2;  // sizeable
      case prop::AutoScroll: return 1;
      case prop::BorderIcons: return 7;  // system menu, minimise, maximise
      default: break;
    }
  }
  return 0;
}

// Returns nullptr without creating instance data, so reading an unset property allocates nothing.
const StoredProp* findProp(const Instance& i, uint16_t id) {
  if (!i.data) return nullptr;
  for (const StoredProp& p : i.data->props)
    if (p.id == id) return &p;
  return nullptr;
}

// A new entry is seeded with the class default, so setting only a property's text leaves its
// number at that default.
StoredProp& propEntry(Instance& i, uint16_t id) {
  InstanceData& d = dataOf(i);
  for (StoredProp& p : d.props)
    if (p.id == id) return p;
  d.props.push_back({id, defaultNumber(i.cls, id), {}});
  return d.props.back();
}

// Bool and Byte keep the low byte: 300 gives 44, and -1 gives 255. Int16 keeps the low 16 bits:
// 70000 gives 4464.
int32_t converted(Conv conv, double v) {
  int32_t n = truncInt(v);
  switch (conv) {
    case Conv::Bool:
    case Conv::Byte: return static_cast<uint8_t>(n);
    case Conv::Int16: return static_cast<int16_t>(n);
    default: return n;
  }
}

// Reverses converted for reading. Bool is sign-extended, so a stored 255 reads -1, while Byte
// reads 255. So True (-1) survives a round trip as a Bool.
double readBack(Conv conv, int32_t v) {
  switch (conv) {
    case Conv::Bool: return static_cast<int8_t>(v);
    case Conv::Byte: return static_cast<uint8_t>(v);
    case Conv::Int16: return static_cast<int16_t>(v);
    default: return v;
  }
}

// The value is stored before pushProperty and storedChanged run, so both can read the new value.
void setProp(Engine& e, MemberCall& m) {
  const MemberRow& r = m.row;
  uint32_t record = m.record(e);
  Instance& i = e.objects.records[record];
  if (r.conv == Conv::Text)
    setPropText(i, r.target, std::move(m.args.str[0]));
  else
    setPropNumber(i, r.target, converted(r.conv, m.args.num[0]));
  pushProperty(e, record, r.target);
  storedChanged(e, record, r.target);
}

// What the user can change on screen is read from the window, if there is one.
bool live(uint16_t id) {
  switch (id) {
    case prop::Left: case prop::Top: case prop::Width: case prop::Height: case prop::Visible:
    case prop::WindowState:
      return true;
    default: return false;
  }
}

void getProp(Engine& e, MemberCall& m) {
  const MemberRow& r = m.row;
  uint32_t record = m.record(e);
  const Instance& i = e.objects.records[record];
  if (r.conv == Conv::Text) {
    pushText(m, propText(i, r.target));
    return;
  }
  int32_t v = propNumber(i, r.target);
  // For window-editable ids on an object with a widget, the stored v is passed as the fallback.
  // shownNumber and then readBack are applied to whichever value results.
  if (hasWidget(i) && live(r.target)) v = liveNumber(e, record, static_cast<Prop>(r.target), v);
  pushNumber(m, readBack(r.conv, shownNumber(e, record, r.target, v)));
}

// Operands are always read first, whatever the action, so the code stream ends up after the member
// even for Skip rows.
void dispatchMember(Engine& e, Eval* ev, int cls, int64_t number, const MemberRow& row) {
  MemberArgs args;
  readOperands(e, cls, row.reader, args);
  MemberCall m{cls, number, row, args, ev};
  switch (row.action) {
    case Action::Prop:
      // An expression (ev set) reads the property, and a statement writes it.
      if (ev)
        getProp(e, m);
      else
        setProp(e, m);
      break;
    case Action::Event: setHandler(m.instance(e), static_cast<uint8_t>(row.target), args.handler); break;
    case Action::Call:
      row.fn(e, m);
      // A font sub-member changed the font: a window shows the change, and
      // so do the controls that show this one's font.
      if (!ev && row.code >= 200 && row.code <= 213) fontChanged(e, m.record(e));
      break;
    case Action::Skip: m.instance(e); break;  // the object must exist all the same
  }
}

}  // namespace

// An unknown letter marks the reader invalid and adds no operand. A 17th operand marks it invalid
// and stops decoding. For example, "EbP" gives Value, Byte, Handler.
MemberReader memberReader(std::string_view shape) {
  MemberReader r;
  for (char ch : shape) {
    Operand op;
    switch (ch) {
      case 'E': op = Operand::Value; break;
      case 'b': op = Operand::Byte; break;
      case 'P': op = Operand::Handler; break;
      case 'L': op = Operand::List; break;
      case 'A': op = Operand::Object; break;
      case 'a': op = Operand::ObjectRev; break;
      case 'B': op = Operand::SameClass; break;
      case 'R': op = Operand::Rect; break;
      case 'W': op = Operand::WindowShape; break;
      case 'M': op = Operand::Stream; break;
      case 'Y': op = Operand::Elements; break;
      case 'F': op = Operand::Field; break;
      case 'T': op = Operand::TextList; break;
      default: r.valid = false; continue;
    }
    if (r.count >= 16) {
      r.valid = false;
      break;
    }
    r.ops[r.count++] = op;
  }
  return r;
}

const MemberRow* findMember(int cls, int code, bool expr) {
  const Tables& t = tables();
  cls &= 0xFF;
  code &= 0xFF;
  // Codes 200 to 213 come only from the font table, and only for classes in hasFont. Otherwise the
  // result is nullptr, even if the class table has a row at that code.
  if (code >= 200 && code <= 213) return hasFont(cls) ? t.font[expr][code] : nullptr;
  const auto& idx = t.index[expr][cls];
  return idx ? (*idx)[code] : nullptr;
}

// Splits at the first dot. Statement rows are searched before expression rows, codes 0 to 255, so
// a name in both tables returns the statement row. A font class's "Form.Font.Size" matches a
// sub-member row, since member is "Font.Size".
const MemberRow* memberByName(std::string_view qualified) {
  size_t dot = qualified.find('.');
  if (dot == std::string_view::npos) return nullptr;
  int cls = classByName(qualified.substr(0, dot));
  if (cls < 0) return nullptr;
  std::string_view member = qualified.substr(dot + 1);
  for (bool expr : {false, true})
    for (int code = 0; code < 256; ++code) {
      const MemberRow* r = findMember(cls, code, expr);
      if (r && member == r->name) return r;
    }
  return nullptr;
}

std::string memberName(int cls, int code, bool expr) {
  const MemberRow* r = findMember(cls, code, expr);
  if (!r) return {};
  // The result is the class name, a dot, and the row name.
  return std::string(classInfo(cls).name) + "." + r->name;
}

std::vector<const MemberRow*> allMembers() {
  std::vector<const MemberRow*> v;
  // This includes both copies of the font rows: the Font class rows and the sub-member rows.
  for (const MemberRow& r : tables().rows) v.push_back(&r);
  return v;
}

void memberStatement(Engine& e, int cls, int64_t number, uint8_t code) {
  // An unknown member reads no operands and does nothing.
  if (const MemberRow* row = findMember(cls, code, false)) dispatchMember(e, nullptr, cls, number, *row);
}

void memberExpression(Engine& e, Eval& ev, int cls, int64_t number, uint8_t code) {
  if (const MemberRow* row = findMember(cls, code, true)) dispatchMember(e, &ev, cls, number, *row);
}

int32_t propNumber(const Instance& i, uint16_t id) {
  const StoredProp* p = findProp(i, id);
  // An unset property reads the class default without storing it.
  return p ? p->num : defaultNumber(i.cls, id);
}

const std::string& propText(const Instance& i, uint16_t id) {
  static const std::string empty;
  const StoredProp* p = findProp(i, id);
  // An unset text property gives a reference to a static empty string, which stays valid.
  return p ? p->text : empty;
}

void setPropNumber(Instance& i, uint16_t id, int32_t v) { propEntry(i, id).num = v; }
void setPropText(Instance& i, uint16_t id, std::string v) { propEntry(i, id).text = std::move(v); }
bool hasStoredProp(const Instance& i, uint16_t id) { return findProp(i, id) != nullptr; }

// A linear search. 0 means no handler, for an object without data as well.
uint32_t handlerOf(const Instance& i, uint8_t slot) {
  if (!i.data) return 0;
  for (const auto& h : i.data->handlers)
    if (h.first == slot) return h.second;
  return 0;
}

// Replaces the handler of an existing slot, so there is at most one entry per slot.
void setHandler(Instance& i, uint8_t slot, uint32_t pos) {
  InstanceData& d = dataOf(i);
  for (auto& h : d.handlers)
    if (h.first == slot) {
      h.second = pos;
      return;
    }
  d.handlers.emplace_back(slot, pos);
}

FontValue& fontOf(Instance& i) {
  InstanceData& d = dataOf(i);
  // Created on first use with FontValue's defaults, and kept for the life of the instance data.
  if (!d.font) d.font = std::make_unique<FontValue>();
  return *d.font;
}

void pushNumber(MemberCall& m, double v) {
  // In statements ev is nullptr and nothing is pushed, so a shared function can call this from
  // either dispatcher.
  if (m.ev) m.ev->pushNum(v);
}
void pushText(MemberCall& m, std::string v) {
  if (m.ev) m.ev->pushStr(std::move(v));
}

}  // namespace bas
