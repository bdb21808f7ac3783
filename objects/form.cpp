// Forms (class 30): the member rows and what the members do engine-side.
//
// Sizes follow the window module's fixed frame metrics per border style
// (objects/windows.h), so Width and Height (which include the frame, the
// caption and the menu bar) and ClientWidth and ClientHeight (which do not)
// relate the same way on every platform, with or without a window.
#include <algorithm>

#include "classes/canvas.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "objects/control.h"
#include "objects/events.h"
#include "objects/members.h"
#include "objects/member_rows.h"
#include "objects/messages.h"
#include "objects/windows.h"

namespace bas {

namespace {

int frameWidth(const Instance& i) { return 2 * formFrame(i).border; }
int frameHeight(const Instance& i) {
  const FrameMetrics f = formFrame(i);
  return 2 * f.border + f.caption + f.menu;
}

int32_t firstInt(const MemberCall& m) { return truncInt(m.args.num[0]); }

void formShow(Engine& e, MemberCall& m) { showForm(e, m.record(e)); }

void formSetVisible(Engine& e, MemberCall& m) {
  uint8_t v = static_cast<uint8_t>(firstInt(m));
  uint32_t record = m.record(e);
  if (v)
    showForm(e, record, v);
  else
    hideForm(e, record);
}

// The modal show waits in the window module until the form has a modal
// result or closes; meanwhile every event of every object may run its
// handler, and the messages waiting in our queue are delivered.
int32_t runModal(Engine& e, uint32_t record) {
  setPropNumber(e.objects.records[record], prop::ModalResult, 0);
  needWidget(e, record);
  setPropNumber(e.objects.records[record], prop::Visible, 1);
  const int32_t result = callWidget(e, record, Method::ShowModal).int32();
  Instance& i = e.objects.records[record];
  setPropNumber(i, prop::Visible, 0);
  setPropNumber(i, prop::ModalResult, result);
  return result;
}

void formShowModal(Engine& e, MemberCall& m) {
  uint32_t record = m.record(e);
  uint32_t after = e.code.pos();  // the statement after the member runs next
  int32_t result = runModal(e, record);
  if (m.ev)
    pushNumber(m, result);
  else
    e.code.seek(after);
}

void formSetIcon(Engine& e, MemberCall& m) { assignIcon(e, m); }
void formIconResource(Engine& e, MemberCall& m) {
  const uint32_t record = m.record(e);
  setIcon(e, record, loadPictureResource(e, m.args.bytes[0], "ICO"));
}
// The icon's handle; the icon register now refers to this form's icon.
void formIconHandle(Engine& e, MemberCall& m) {
  uint32_t record = m.record(e);
  Instance& i = e.objects.records[record];
  int32_t h = propNumber(i, prop::Icon);
  if (!h) {
    h = static_cast<int32_t>(newHandle(e, HandleEntry::Icon, record));
    setPropNumber(e.objects.records[record], prop::Icon, h);
  }
  referToIcon(e, record);
  pushNumber(m, h);
}

void formCenter(Engine& e, MemberCall& m) {
  uint32_t record = m.record(e);
  setPropNumber(e.objects.records[record], prop::Position, 4);
  callWidget(e, record, Method::Center);
}

// The client size is the window's size less the frame: setting it sets the
// window's size, reading it reads the window's live size.
struct ClientAxis {
  Prop size;  // Width or Height, stored under the same id
  int (*frame)(const Instance&);
  uint16_t id() const { return static_cast<uint16_t>(size); }
};
constexpr ClientAxis kClientWidth{Prop::Width, frameWidth};
constexpr ClientAxis kClientHeight{Prop::Height, frameHeight};

void setClientSize(Engine& e, MemberCall& m, const ClientAxis& axis) {
  int32_t v = firstInt(m);
  uint32_t record = m.record(e);
  Instance& i = e.objects.records[record];
  setPropNumber(i, axis.id(), v + axis.frame(i));
  pushProperty(e, record, axis.id());
  storedChanged(e, record, axis.id());
}
void formSetClientHeight(Engine& e, MemberCall& m) { setClientSize(e, m, kClientHeight); }
void formSetClientWidth(Engine& e, MemberCall& m) { setClientSize(e, m, kClientWidth); }
void formClientHeight(Engine& e, MemberCall& m) { pushNumber(m, formClientSize(e, m.record(e)).height); }
void formClientWidth(Engine& e, MemberCall& m) { pushNumber(m, formClientSize(e, m.record(e)).width); }

void formClose(Engine& e, MemberCall& m) { closeForm(e, m.record(e)); }

void formSetOwner(Engine& e, MemberCall& m) {
  lookupObject(e, m.args.object);
  uint32_t owner = recordAt(e, m.args.object.cls, m.args.object.number);
  uint32_t record = m.record(e);
  dataOf(e.objects.records[record]).ownerRecord = owner + 1;
  if (hasWidget(e.objects.records[record])) {
    needWidget(e, owner);
    const Instance& o = e.objects.records[owner];
    setWidget(e, record, Prop::Owner, WidgetValue::obj(widgetId(o, owner)));
  }
}
void formSetPopup(Engine& e, MemberCall& m) {
  lookupObject(e, m.args.object);
  uint32_t popup = recordAt(e, m.args.object.cls, m.args.object.number);
  dataOf(m.instance(e)).popupRecord = popup + 1;
}

// Hiding the title bar takes the caption away and the form's height shrinks
// by it; showing it again undoes both. Tool windows keep their title bar, so
// their height stays as it is.
// Hiding the title bar takes the caption away and the form's height shrinks
// by it; showing it again undoes both. Tool windows keep their title bar, so
// their height stays as it is.
void changeTitleBar(Engine& e, MemberCall& m, bool show) {
  uint32_t record = m.record(e);
  Instance& i = e.objects.records[record];
  int style = propNumber(i, prop::BorderStyle);
  if (style == frame::None || style == frame::ToolWindow || style == frame::SizeToolWin) return;
  InstanceData& d = dataOf(i);
  if (d.captionHidden != show) return;  // hidden already, or shown already
  const int delta = frameMetrics(style, true, false).caption;
  const int32_t height = liveNumber(e, record, Prop::Height, propNumber(i, prop::Height));
  d.captionHidden = !show;
  setPropNumber(i, prop::Height, height + (show ? delta : -delta));
  // The widget takes its own title bar away, with the same metrics.
  setWidget(e, record, Prop::TitleBar, WidgetValue::num(show ? 1 : 0));
  realign(e, record);
}
void formHideTitleBar(Engine& e, MemberCall& m) { changeTitleBar(e, m, false); }
void formShowTitleBar(Engine& e, MemberCall& m) { changeTitleBar(e, m, true); }

// Border icon elements 0 system menu, 1 minimise, 2 maximise, 3 help.
void changeBorderIcons(Engine& e, MemberCall& m, bool add) {
  std::vector<int32_t> elements;
  for (double v : m.args.list) elements.push_back(truncInt(v));
  Instance& i = m.instance(e);
  int32_t icons = propNumber(i, prop::BorderIcons);
  for (int32_t n : elements) {
    if (n < 0 || n > 3) continue;
    icons = add ? (icons | (1 << n)) : (icons & ~(1 << n));
  }
  setPropNumber(i, prop::BorderIcons, icons);
  pushProperty(e, m.record(e), prop::BorderIcons);
}
void formAddBorderIcons(Engine& e, MemberCall& m) { changeBorderIcons(e, m, true); }
void formRemoveBorderIcons(Engine& e, MemberCall& m) { changeBorderIcons(e, m, false); }

// Repainting ends the form's closing state and clears the canvas to the
// form's colour; a visible form runs its paint handler.
void formRepaint(Engine& e, MemberCall& m) {
  uint32_t record = m.record(e);
  dataOf(e.objects.records[record]).closing = false;
  clearCanvas(e, record);
  paintForm(e, record);
}

void formHookWndProc(Engine& e, MemberCall& m) {
  Instance& i = m.instance(e);
  setHandler(i, formEvent::WndProc, m.args.handler);
  dataOf(i).hooked = true;
}

void formSetHintHandler(Engine& e, MemberCall& m) {
  m.instance(e);
  int32_t pos = static_cast<int32_t>(m.args.handler);
  e.objects.hintHandler = pos > 0 ? static_cast<uint32_t>(pos) : 0;
}

void formHandle(Engine& e, MemberCall& m) { pushNumber(m, windowHandle(e, m.record(e))); }
void formMdiChildCount(Engine& e, MemberCall& m) {
  m.instance(e);
  pushNumber(m, 0);
}
}  // namespace


ClientSize formClientSize(Engine& e, uint32_t record) {
  const Instance& i = e.objects.records[record];
  auto size = [&](const ClientAxis& axis) {
    return std::max(0, liveNumber(e, record, axis.size, propNumber(i, axis.id())) - axis.frame(i));
  };
  return {size(kClientWidth), size(kClientHeight)};
}

void addFormMembers(std::vector<MemberRow>& rows) {
#include "objects/form.def"
  addCanvasMembers(rows, CanvasColumn::Form);
}

}  // namespace bas
