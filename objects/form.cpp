// Forms (class 30): the member rows and what the members do engine-side.
//
// Sizes follow fixed frame metrics per border style, so Width and Height
// (which include the frame, the caption and the menu bar) and ClientWidth and
// ClientHeight (which do not) relate the same way on every platform.
#include <algorithm>

#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "objects/events.h"
#include "objects/members.h"
#include "objects/member_rows.h"
#include "objects/messages.h"

namespace bas {

namespace {

enum BorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// Frame metrics in pixels: the border on each side and the caption height.
int borderWidth(int style) {
  switch (style) {
    case bsNone: return 0;
    case bsSizeable:
    case bsSizeToolWin: return 4;
    default: return 3;
  }
}
int captionHeight(int style) {
  switch (style) {
    case bsNone: return 0;
    case bsToolWindow:
    case bsSizeToolWin: return 16;
    default: return 20;
  }
}

int shownCaption(const Instance& i) {
  if (i.data && i.data->captionHidden) return 0;
  return captionHeight(propNumber(i, prop::BorderStyle));
}
int frameWidth(const Instance& i) { return 2 * borderWidth(propNumber(i, prop::BorderStyle)); }
int frameHeight(const Instance& i) { return frameWidth(i) + shownCaption(i); }

int32_t firstInt(const MemberCall& m) { return truncInt(m.args.num[0]); }

void formShow(Engine& e, MemberCall& m) { showForm(e, m.record(e)); }

void formSetVisible(Engine& e, MemberCall& m) {
  uint8_t v = static_cast<uint8_t>(firstInt(m));
  uint32_t record = m.record(e);
  if (v && !propNumber(e.objects.records[record], prop::Visible)) {
    showForm(e, record);
  }
  setPropNumber(e.objects.records[record], prop::Visible, v);
}

// The modal show. Without a window the wait is the engine's own: it delivers
// the messages waiting in our queue until the form closes or has a modal
// result; when nothing is left to deliver, the wait ends with the modal
// result as it stands (0), since no input can ever arrive.
int32_t runModal(Engine& e, uint32_t record) {
  ObjectState& o = e.objects;
  setPropNumber(o.records[record], prop::ModalResult, 0);
  o.modal.push_back(record);
  struct Pop {
    ObjectState& o;
    ~Pop() { o.modal.pop_back(); }
  } pop{o};
  showForm(e, record);
  auto done = [&] {
    const Instance& i = o.records[record];
    return propNumber(i, prop::ModalResult) != 0 || !propNumber(i, prop::Visible);
  };
  while (!done())
    if (processPostedMessages(e) == 0) break;
  Instance& i = o.records[record];
  setPropNumber(i, prop::Visible, 0);
  return propNumber(i, prop::ModalResult);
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

void formSetIcon(Engine& e, MemberCall& m) {
  Instance& i = m.instance(e);
  setPropText(i, prop::Icon, m.args.str[0]);
}
void formIconResource(Engine& e, MemberCall& m) { setPropNumber(m.instance(e), prop::IconResource, m.args.bytes[0]); }
void formIconHandle(Engine& e, MemberCall& m) {
  uint32_t record = m.record(e);
  Instance& i = e.objects.records[record];
  int32_t h = propNumber(i, prop::Icon);
  if (!h) {
    h = static_cast<int32_t>(newHandle(e, HandleEntry::Icon, record));
    setPropNumber(e.objects.records[record], prop::Icon, h);
  }
  pushNumber(m, h);
}

void formCenter(Engine& e, MemberCall& m) { setPropNumber(m.instance(e), prop::Position, 4); }

void formSetClientHeight(Engine& e, MemberCall& m) {
  int32_t v = firstInt(m);
  Instance& i = m.instance(e);
  setPropNumber(i, prop::Height, v + frameHeight(i));
}
void formSetClientWidth(Engine& e, MemberCall& m) {
  int32_t v = firstInt(m);
  Instance& i = m.instance(e);
  setPropNumber(i, prop::Width, v + frameWidth(i));
}
void formClientHeight(Engine& e, MemberCall& m) {
  const Instance& i = m.instance(e);
  pushNumber(m, std::max(0, propNumber(i, prop::Height) - frameHeight(i)));
}
void formClientWidth(Engine& e, MemberCall& m) {
  const Instance& i = m.instance(e);
  pushNumber(m, std::max(0, propNumber(i, prop::Width) - frameWidth(i)));
}

void formClose(Engine& e, MemberCall& m) { closeForm(e, m.record(e)); }

void formSetOwner(Engine& e, MemberCall& m) {
  uint32_t owner = recordAt(e, m.args.object.cls, m.args.object.number);
  lookupObject(e, m.args.object);
  dataOf(m.instance(e)).ownerRecord = owner + 1;
}
void formSetPopup(Engine& e, MemberCall& m) {
  lookupObject(e, m.args.object);
  uint32_t popup = recordAt(e, m.args.object.cls, m.args.object.number);
  dataOf(m.instance(e)).popupRecord = popup + 1;
}
void formSetFont(Engine& e, MemberCall& m) {
  FontValue copy = fontOf(lookupObject(e, m.args.object));
  fontOf(m.instance(e)) = copy;
}

// Hiding the title bar takes the caption away and the form's height shrinks
// by it; showing it again undoes both. Tool windows keep their title bar, so
// their height stays as it is.
void changeTitleBar(Engine& e, MemberCall& m, bool show) {
  Instance& i = m.instance(e);
  int style = propNumber(i, prop::BorderStyle);
  if (style == bsNone || style == bsToolWindow || style == bsSizeToolWin) return;
  InstanceData& d = dataOf(i);
  if (d.captionHidden != show) return;  // hidden already, or shown already
  d.captionHidden = !show;
  int delta = captionHeight(style);
  setPropNumber(i, prop::Height, propNumber(i, prop::Height) + (show ? delta : -delta));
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
}
void formAddBorderIcons(Engine& e, MemberCall& m) { changeBorderIcons(e, m, true); }
void formRemoveBorderIcons(Engine& e, MemberCall& m) { changeBorderIcons(e, m, false); }

void formRepaint(Engine& e, MemberCall& m) {
  uint32_t record = m.record(e);
  dataOf(e.objects.records[record]).closing = false;
  if (propNumber(e.objects.records[record], prop::Visible)) runSimpleEvent(e, record, formEvent::Paint);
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
// Canvas reads need the window module's canvas; a form that was never drawn
// on has none, and reads 0.
void formPixel(Engine& e, MemberCall& m) {
  roundInt(m.args.num[0]);
  roundInt(m.args.num[1]);
  m.instance(e);
  pushNumber(m, 0);
}
void formTextHeight(Engine& e, MemberCall& m) {
  m.instance(e);
  pushNumber(m, 0);
}
void formTextWidth(Engine& e, MemberCall& m) {
  m.instance(e);
  pushNumber(m, 0);
}

}  // namespace


void addFormMembers(std::vector<MemberRow>& rows) {
#include "objects/form.def"
}

}  // namespace bas
