// The common base of controls: containers and children, geometry and the
// Align layout, colour and font inheritance, the click of each class.
#include "objects/control.h"

#include <algorithm>

#include "engine/engine.h"
#include "expr/numconv.h"
#include "objects/events.h"
#include "objects/members.h"
#include "objects/windows.h"

namespace bas {

namespace {

Instance& rec(Engine& e, uint32_t record) { return e.objects.records[record]; }

// The width of a panel's single border (a sunken 3-D edge) on each side.
constexpr int kPanelBorder = 2;

// Gives "class N" plus the table name in parentheses when the code has one, for error messages.
std::string classLabel(int cls) {
  const ClassInfo& ci = classInfo(cls);
  std::string s = "class " + std::to_string(cls);
  if (ci.name) s += std::string(" (") + ci.name + ")";
  return s;
}

// Any nonzero Align counts as aligned, including values place does not handle.
bool aligned(const Instance& i) { return propNumber(i, prop::Align) != 0; }

// Tells the widget the control's bounds as stored.
void pushBounds(Engine& e, uint32_t record) {
  for (uint16_t id : {prop::Left, prop::Top, prop::Width, prop::Height}) pushProperty(e, record, id);
}

// Children that follow their container's colour (or font) show its change.
void colorChanged(Engine& e, uint32_t container) {
  // Walks a copy of the child list. A child with a stored colour of its own keeps it, and its
  // whole subtree is skipped, since its descendants inherit from it.
  const std::vector<uint32_t> kids = childrenOf(rec(e, container));
  for (uint32_t k : kids) {
    if (hasStoredProp(rec(e, k), prop::Color)) continue;
    pushProperty(e, k, prop::Color);
    colorChanged(e, k);
  }
}

// Classes that take part in the tab order.
bool tabStop(int cls) { return cls != cls::Label && cls != cls::CoolBtn && cls != cls::Image && cls != cls::PaintBox; }

void releaseGroup(Engine& e, uint32_t record, const std::vector<uint32_t>& siblings);

}  // namespace

// Linear search over a fixed list of class codes that count as controls.
bool isControl(int cls) {
  constexpr uint8_t kControls[] = {31, 32, 33, 35, 39, 40, 41, 42, 43, 48, 50, 51, 53, 54, 56,
                                   58, 59, 60, 61, 62, 63, 64, 69, 70, 79, 80, 83};
  return std::find(std::begin(kControls), std::end(kControls), cls) != std::end(kControls);
}

bool isContainer(int cls) {
  return cls == cls::Form || cls == cls::Panel || cls == cls::GroupBox || cls == cls::ScrollBox ||
         cls == cls::TabControl;
}

// The parent is stored one-based, with 0 meaning none: a stored 5 is record 4, and no data or 0
// gives -1.
int64_t parentRecord(const Instance& i) {
  return i.data && i.data->parentRecord ? static_cast<int64_t>(i.data->parentRecord) - 1 : -1;
}

// Instances without data share one static empty list, so the returned reference stays valid.
const std::vector<uint32_t>& childrenOf(const Instance& i) {
  static const std::vector<uint32_t> none;
  return i.data ? i.data->children : none;
}

// Starts at the record itself, so a form is its own form. The result is -1 when no form lies up
// the parent chain.
int64_t formOf(Engine& e, uint32_t record) {
  for (int64_t r = record; r >= 0; r = parentRecord(rec(e, static_cast<uint32_t>(r))))
    if (rec(e, static_cast<uint32_t>(r)).cls == cls::Form) return r;
  return -1;
}

// Gives false for non-controls and for properties not listed. Width and Height have defaults only
// for the classes in kSizes; other classes fall through to whatever the caller uses instead.
bool controlDefault(int cls, uint16_t id, int32_t& value) {
  if (!isControl(cls)) return false;
  struct Size {
    uint8_t cls;
    int32_t width, height;
  };
  constexpr Size kSizes[] = {{cls::Label, 65, 17},    {cls::BitBtn, 75, 25},      {cls::Panel, 185, 41},
                             {cls::CheckBox, 97, 17}, {cls::RadioButton, 113, 17}, {cls::CoolBtn, 23, 22}};
  switch (id) {
    case prop::Visible: value = 1; return true;
    case prop::TabOrder: value = -1; return true;
    case prop::Width:
    case prop::Height:
      for (const Size& s : kSizes)
        if (s.cls == cls) {
          value = id == prop::Width ? s.width : s.height;
          return true;
        }
      return false;
    case prop::AutoSize: value = cls == cls::Label; return true;
    case prop::Alignment: value = cls == cls::Panel ? 2 : 0; return true;  // panels centre their caption
    case prop::BevelOuter: value = cls == cls::Panel ? 2 : 0; return true;  // raised
    case prop::BevelWidth: value = 1; return true;
    case prop::UpperColor: value = static_cast<int32_t>(0x80000014); return true;  // button highlight
    case prop::LowerColor: value = static_cast<int32_t>(0x80000010); return true;  // button shadow
    case prop::Spacing: value = 4; return true;
    case prop::NumGlyphs: value = 1; return true;
    default: return false;
  }
}

// Each value is read from the widget where liveNumber has one, otherwise from the stored property.
Bounds2D controlBounds(Engine& e, uint32_t record) {
  const Instance& i = rec(e, record);
  auto at = [&](uint16_t id) { return liveNumber(e, record, static_cast<Prop>(id), propNumber(i, id)); };
  return {at(prop::Left), at(prop::Top), at(prop::Width), at(prop::Height)};
}

// Width and height hold both sides together: a panel with BorderStyle 1 gives {2, 2, 4, 4}, and
// any other control gives all zeros.
Bounds2D controlFrame(const Instance& i) {
  const int b = i.cls == cls::Panel && propNumber(i, prop::BorderStyle) == 1 ? kPanelBorder : 0;
  return {b, b, 2 * b, 2 * b};
}

// The rectangle children are aligned over, in the container's own coordinates. For a form, the
// frame metrics are taken off a width of 400 with border 4, leaving 392. For a panel, each bevel
// present takes BevelWidth off every side: 185 by 41 with BevelOuter set and width 1 gives {1, 1,
// 183, 39}.
Bounds2D alignRect(Engine& e, uint32_t record) {
  const Instance& i = rec(e, record);
  if (i.cls == cls::Form) {
    const FrameMetrics f = formFrame(i);
    const int32_t w = liveNumber(e, record, Prop::Width, propNumber(i, prop::Width));
    const int32_t h = liveNumber(e, record, Prop::Height, propNumber(i, prop::Height));
    return {0, 0, std::max(0, w - 2 * f.border), std::max(0, h - 2 * f.border - f.caption - f.menu)};
  }
  const Bounds2D b = controlBounds(e, record);
  const Bounds2D f = controlFrame(i);
  int inset = 0;
  if (i.cls == cls::Panel) {
    const int bevel = propNumber(i, prop::BevelWidth);
    if (propNumber(i, prop::BevelOuter)) inset += bevel;
    if (propNumber(i, prop::BevelInner)) inset += bevel;
  }
  return {inset, inset, std::max(0, b.width - f.width - 2 * inset), std::max(0, b.height - f.height - 2 * inset)};
}

void realign(Engine& e, uint32_t container) {
  // Realigning recurses into child containers whose bounds changed, so the depth follows the
  // program's nesting.
  checkStack(e);  // containers nest as deep as the program likes
  const std::vector<uint32_t> kids = childrenOf(rec(e, container));
  // Returns early when no child is aligned, leaving every child's stored bounds untouched.
  if (std::none_of(kids.begin(), kids.end(), [&](uint32_t k) { return aligned(rec(e, k)); })) return;
  std::vector<AlignedControl> laid;
  for (uint32_t k : kids) {
    const Instance& c = rec(e, k);
    // Laid out in the same order as kids, so index n refers to the same child in both vectors.
    laid.push_back({propNumber(c, prop::Align), propNumber(c, prop::Visible) != 0, controlBounds(e, k)});
  }
  alignControls(alignRect(e, container), laid);
  for (size_t n = 0; n < kids.size(); ++n) {
    const uint32_t k = kids[n];
    // Only aligned children whose bounds actually moved are stored, pushed to their widget and, if
    // they are containers, realigned in turn.
    if (!laid[n].align || controlBounds(e, k) == laid[n].bounds) continue;
    Instance& c = rec(e, k);
    setPropNumber(c, prop::Left, laid[n].bounds.left);
    setPropNumber(c, prop::Top, laid[n].bounds.top);
    setPropNumber(c, prop::Width, laid[n].bounds.width);
    setPropNumber(c, prop::Height, laid[n].bounds.height);
    pushBounds(e, k);
    if (isContainer(c.cls)) realign(e, k);
  }
}

// Climbs the parent chain until it reaches a non-control, a control with a stored colour, or a
// control without a parent, and returns that instance's colour, stored or default.
int32_t shownColor(Engine& e, uint32_t record) {
  uint32_t r = record;
  for (;;) {
    const Instance& i = rec(e, r);
    const int64_t parent = parentRecord(i);
    if (!isControl(i.cls) || hasStoredProp(i, prop::Color) || parent < 0) return propNumber(i, prop::Color);
    r = static_cast<uint32_t>(parent);
  }
}

// Returns the font of the first instance up the chain that has one of its own. It falls back to
// the standard font once it reaches a non-control or the top without finding one.
const FontValue& shownFont(Engine& e, uint32_t record) {
  static const FontValue standard;
  uint32_t r = record;
  for (;;) {
    const Instance& i = rec(e, r);
    if (i.data && i.data->font) return *i.data->font;
    const int64_t parent = parentRecord(i);
    if (!isControl(i.cls) || parent < 0) return standard;
    r = static_cast<uint32_t>(parent);
  }
}

// On first need the control gets a copy of the font it currently shows, so making the font its own
// changes nothing visible.
FontValue& ownFont(Engine& e, uint32_t record) {
  Instance& i = rec(e, record);
  if (!i.data || !i.data->font) {
    FontValue copy = shownFont(e, record);
    copy.handle = 0;  // a font of its own gets a handle of its own
    dataOf(rec(e, record)).font = std::make_unique<FontValue>(std::move(copy));
  }
  return *rec(e, record).data->font;
}

// Pushes the font to this widget, then recurses only into children without a font of their own,
// since those show this one.
void fontChanged(Engine& e, uint32_t record) {
  pushFont(e, record);
  const std::vector<uint32_t> kids = childrenOf(rec(e, record));
  for (uint32_t k : kids) {
    const Instance& c = rec(e, k);
    if (!(c.data && c.data->font)) fontChanged(e, k);
  }
}

void storedChanged(Engine& e, uint32_t record, uint16_t id) {
  const Instance& i = rec(e, record);
  const bool container = isContainer(i.cls);
  switch (id) {
    case prop::Color: colorChanged(e, record); return;
    case prop::Left:
    case prop::Top:
    case prop::Width:
    case prop::Height:
    case prop::Visible:
    case prop::Align:
      // A change to an aligned control moves its siblings. An Align change realigns the parent
      // even when Align becomes 0, so the siblings take back the space that control held.
      if (isControl(i.cls) && (aligned(i) || id == prop::Align)) {
        const int64_t parent = parentRecord(i);
        if (parent >= 0) realign(e, static_cast<uint32_t>(parent));
      }
      // A container's own size change relays out its children.
      if (container && (id == prop::Width || id == prop::Height)) realign(e, record);
      return;
    case prop::BorderStyle:
    case prop::BevelInner:
    case prop::BevelOuter:
    case prop::BevelWidth:
      // Border and bevels change the container's inner rectangle, which is given by alignRect.
      if (container) realign(e, record);
      return;
    default: return;
  }
}

// Only controls get computed values; other classes return the stored number unchanged.
int32_t shownNumber(Engine& e, uint32_t record, uint16_t id, int32_t stored) {
  const Instance& i = rec(e, record);
  if (!isControl(i.cls)) return stored;
  if (id == prop::Color) return shownColor(e, record);
  if (id == prop::Checked && i.cls == cls::CheckBox) {
    // A check box reads its state: checked or not, whatever byte was set.
    return liveNumber(e, record, Prop::Checked, stored) != 0 ? 1 : 0;
  }
  return stored;
}

void controlClick(Engine& e, uint32_t record, bool live) {
  Instance& i = rec(e, record);
  switch (i.cls) {
    case cls::CheckBox: {
      // A live click reads the state the widget already toggled. A click from the program toggles
      // the stored value instead, where stored 0 becomes 1 and anything else becomes 0, and then
      // pushes it.
      const int32_t now = live ? liveNumber(e, record, Prop::Checked, 0) : propNumber(i, prop::Checked) == 0;
      setPropNumber(rec(e, record), prop::Checked, now != 0 ? 1 : 0);
      if (!live) pushProperty(e, record, prop::Checked);
      break;
    }
    case cls::RadioButton: {
      // A radio button is always checked by a click, and every other checked radio button among
      // its siblings is cleared.
      setPropNumber(i, prop::Checked, 1);
      pushProperty(e, record, prop::Checked);
      const int64_t parent = parentRecord(rec(e, record));
      if (parent >= 0) releaseGroup(e, record, childrenOf(rec(e, static_cast<uint32_t>(parent))));
      break;
    }
    case cls::CoolBtn: {
      if (propNumber(i, prop::GroupIndex) == 0) break;  // a lone speed button does not stay down
      const bool down = propNumber(i, prop::Down) != 0;
      // A button already down stays down unless AllowAllUp is set. Only pressing a button down
      // releases the others of its group.
      if (down && !propNumber(i, prop::AllowAllUp)) break;
      setPropNumber(i, prop::Down, down ? 0 : 1);
      pushProperty(e, record, prop::Down);
      const int64_t parent = parentRecord(rec(e, record));
      if (!down && parent >= 0) releaseGroup(e, record, childrenOf(rec(e, static_cast<uint32_t>(parent))));
      break;
    }
    case cls::BitBtn: {
      const int64_t form = formOf(e, record);
      if (form < 0) break;
      // A close-kind button returns before the Click event runs.
      if (propNumber(i, prop::Kind) == 6) {  // bkClose closes its form instead of clicking
        closeForm(e, static_cast<uint32_t>(form));
        return;
      }
      // The form's modal result first: a modal show ends once the handler is done.
      if (const int32_t result = propNumber(i, prop::ModalResult)) {
        setPropNumber(rec(e, static_cast<uint32_t>(form)), prop::ModalResult, result);
        pushProperty(e, static_cast<uint32_t>(form), prop::ModalResult);
      }
      break;
    }
    default: break;
  }
  // Every class, with the early returns above as the only exceptions, ends by running the Click
  // event after its state changes.
  runSimpleEvent(e, record, formEvent::Click);
}

namespace {

// The radio buttons beside a checked one, or the speed buttons of its group
// beside one pressed down, are released.
void releaseGroup(Engine& e, uint32_t record, const std::vector<uint32_t>& siblings) {
  // Radio buttons clear every checked sibling radio button whatever its GroupIndex. Speed buttons
  // clear only siblings with the same GroupIndex.
  const std::vector<uint32_t> others = siblings;
  const Instance& me = rec(e, record);
  const uint8_t cls = me.cls;
  const int32_t group = propNumber(me, prop::GroupIndex);
  const uint16_t state = cls == cls::CoolBtn ? prop::Down : prop::Checked;
  for (uint32_t k : others) {
    Instance& c = rec(e, k);
    if (k == record || c.cls != cls || propNumber(c, state) == 0) continue;
    if (cls == cls::CoolBtn && propNumber(c, prop::GroupIndex) != group) continue;
    setPropNumber(c, state, 0);
    pushProperty(e, k, state);
  }
}

}  // namespace

// Gives each direct child a widget. Iterates a copy of the list.
void childWidgets(Engine& e, uint32_t container) {
  const std::vector<uint32_t> kids = childrenOf(rec(e, container));
  for (uint32_t k : kids) needWidget(e, k);
}

// ---- Members shared by the control classes ----

void ctlSetParent(Engine& e, MemberCall& m) {
  lookupObject(e, m.args.object);
  // Rejects a target that is not a container, and rejects any move that would put the control
  // inside itself or one of its descendants, by walking up from the new parent.
  if (!isContainer(m.args.object.cls)) fail("An object of " + classLabel(m.args.object.cls) + " cannot contain controls");
  const uint32_t parent = recordAt(e, m.args.object.cls, m.args.object.number);
  const uint32_t record = m.record(e);
  for (int64_t p = parent; p >= 0; p = parentRecord(rec(e, static_cast<uint32_t>(p))))
    if (p == record) fail("A control cannot be put inside itself");
  const int64_t old = parentRecord(rec(e, record));
  // Moving to the current parent changes nothing: tab order, widgets and layout stay as they are.
  if (old == parent) return;
  if (old >= 0) {
    auto& kids = dataOf(rec(e, static_cast<uint32_t>(old))).children;
    kids.erase(std::remove(kids.begin(), kids.end(), record), kids.end());
  }
  auto& kids = dataOf(rec(e, parent)).children;
  int32_t tabs = 0;
  // Counts the tab-stop children already present, so three such siblings give the newcomer
  // TabOrder 3, unless it has a stored TabOrder.
  for (uint32_t k : kids) tabs += tabStop(rec(e, k).cls);
  kids.push_back(record);
  Instance& i = rec(e, record);
  dataOf(i).parentRecord = parent + 1;
  if (tabStop(i.cls) && !hasStoredProp(i, prop::TabOrder)) setPropNumber(i, prop::TabOrder, tabs);
  // If both have widgets, the child's widget is reparented. If only the child has one, it is
  // detached with parent 0. If only the parent has one, the child's widget is created.
  if (hasWidget(rec(e, record)) && hasWidget(rec(e, parent))) {
    setWidget(e, record, Prop::Parent, WidgetValue::obj(widgetId(rec(e, parent), parent)));
  } else if (hasWidget(rec(e, record))) {
    setWidget(e, record, Prop::Parent, WidgetValue::obj(0));
  } else if (hasWidget(rec(e, parent))) {
    needWidget(e, record);
  }
  // The new container's colour and font, unless the control has its own.
  pushProperty(e, record, prop::Color);
  colorChanged(e, record);
  fontChanged(e, record);
  // The old container is realigned first, so the space the control left is taken back before the
  // new container lays it out.
  if (old >= 0) realign(e, static_cast<uint32_t>(old));
  realign(e, parent);
}

void ctlSetFont(Engine& e, MemberCall& m) {
  lookupObject(e, m.args.object);
  // Copies the font shown by another object and makes it this control's own. The copy gets handle
  // 0 because it is a distinct font.
  FontValue copy = shownFont(e, recordAt(e, m.args.object.cls, m.args.object.number));
  const uint32_t record = m.record(e);
  copy.handle = 0;
  ownFont(e, record) = std::move(copy);
  fontChanged(e, record);
}

void ctlSetPopup(Engine& e, MemberCall& m) {
  lookupObject(e, m.args.object);
  const uint32_t popup = recordAt(e, m.args.object.cls, m.args.object.number);
  // Stored one-based, like the parent record, so 0 means no popup.
  dataOf(m.instance(e)).popupRecord = popup + 1;
}

namespace {

void setClientSize(Engine& e, MemberCall& m, uint16_t id) {
  const int32_t v = truncInt(m.args.num[0]);
  const uint32_t record = m.record(e);
  Instance& i = rec(e, record);
  const Bounds2D f = controlFrame(i);
  // A client size is turned into an outer size by adding the frame: a bordered panel set to client
  // width 100 gets Width 104. storedChanged then realigns as any Width change would.
  setPropNumber(i, id, v + (id == prop::Width ? f.width : f.height));
  pushProperty(e, record, id);
  storedChanged(e, record, id);
}

}  // namespace

void ctlSetClientWidth(Engine& e, MemberCall& m) { setClientSize(e, m, prop::Width); }
void ctlSetClientHeight(Engine& e, MemberCall& m) { setClientSize(e, m, prop::Height); }
void ctlClientWidth(Engine& e, MemberCall& m) {
  const uint32_t record = m.record(e);
  // The frame is taken off the outer size, clamped at 0.
  pushNumber(m, std::max(0, controlBounds(e, record).width - controlFrame(rec(e, record)).width));
}
void ctlClientHeight(Engine& e, MemberCall& m) {
  const uint32_t record = m.record(e);
  pushNumber(m, std::max(0, controlBounds(e, record).height - controlFrame(rec(e, record)).height));
}

void ctlHandle(Engine& e, MemberCall& m) { pushNumber(m, windowHandle(e, m.record(e))); }

void ctlCanvasHandle(Engine& e, MemberCall& m) {
  const uint32_t record = m.record(e);
  // The device-context handle is made on first request and cached in the DeviceContext property,
  // where 0 means none yet.
  int32_t h = propNumber(rec(e, record), prop::DeviceContext);
  if (!h) {
    h = static_cast<int32_t>(newHandle(e, HandleEntry::DeviceContext, record));
    setPropNumber(rec(e, record), prop::DeviceContext, h);
  }
  pushNumber(m, h);
}

void ctlRepaint(Engine& e, MemberCall& m) { callWidget(e, m.record(e), Method::Repaint); }

// Dragging a control with the mouse is the user's doing on screen; a
// program's request has nothing to move until a button is held down on it.
void ctlDragMove(Engine& e, MemberCall& m) { m.instance(e); }

void ctlStartDrag(Engine& e, MemberCall& m) {
  Instance& i = m.instance(e);
  setHandler(i, formEvent::StartDrag, m.args.handler);
  // Setting DragMode to 1 is what the existing comment calls automatic, and the StartDrag handler
  // is stored alongside it.
  setPropNumber(i, prop::DragMode, 1);  // automatic
}

}  // namespace bas
