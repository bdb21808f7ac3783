// The invocation sequence of handlers and the callbacks of forms.
#include "objects/events.h"

#include <cstdio>

#include "engine/engine.h"
#include "expr/numconv.h"
#include "interp/control.h"
#include "objects/members.h"

namespace bas {

namespace {

void fillFrame(Engine& e, int level, const EventFrame& f) {
  for (int k = 0; k < f.count; ++k) {
    const EventFrame::Slot& s = f.values[k];
    int64_t index = slotIndex(level, k);
    switch (s.kind) {
      case EventFrame::Slot::Num: setNumSlot(e, index, s.num); break;
      case EventFrame::Slot::Str: setStrSlot(e, index, s.str); break;
      case EventFrame::Slot::Obj: setRefSlot(e, index, {s.cls, s.number}); break;
    }
  }
}

void readFrame(Engine& e, int level, EventFrame& f) {
  for (int k = 0; k < f.count; ++k) {
    EventFrame::Slot& s = f.values[k];
    int64_t index = slotIndex(level, k);
    if (s.kind == EventFrame::Slot::Num)
      s.num = numSlot(e, index);
    else if (s.kind == EventFrame::Slot::Str)
      s.str = strSlot(e, index);
  }
}

// An error in a hook is shown and the events go on (standard error here; the
// windowed engine's message box comes with the window module).
void reportHookError(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

Instance& rec(Engine& e, uint32_t record) { return e.objects.records[record]; }

// Shift state and button of the pointer callbacks.
EventFrame mouseFrame(int button, int x, int y, int shift) {
  EventFrame f;
  f.num(button).num(x).num(y).num(shift);
  return f;
}

}  // namespace

bool invokeHandler(Engine& e, uint32_t pos, EventFrame& frame, HandlerErrors errors) {
  if (pos == 0) return false;
  const int level = e.control.callLevel;
  const ControlMark mark = markControl(e);
  const uint32_t back = e.code.pos();
  fillFrame(e, level + 1, frame);
  try {
    enterCall(e, back);
    runProcedure(e, pos, back);
  } catch (const BasError& err) {
    restoreControl(e, mark);
    e.code.seek(back);
    if (errors == HandlerErrors::Report) reportHookError(err.what());
    return true;
  }
  e.code.seek(back);
  readFrame(e, level + 1, frame);
  return true;
}

bool runSimpleEvent(Engine& e, uint32_t record, uint8_t slot) {
  Instance& i = rec(e, record);
  uint32_t pos = handlerOf(i, slot);
  if (!pos) return false;
  EventFrame f;
  f.sender(i.cls, senderNumber(i));
  invokeHandler(e, pos, f);
  return true;
}

int closeForm(Engine& e, uint32_t record, int proposed) {
  int action = proposed;
  uint32_t pos = handlerOf(rec(e, record), formEvent::Close);
  if (!pos) {
    dataOf(rec(e, record)).closing = true;
  } else {
    EventFrame f;
    f.num(proposed).sender(cls::Form, senderNumber(rec(e, record)));
    invokeHandler(e, pos, f);
    action = truncInt(f.values[0].num);
    if (action == caFree) dataOf(rec(e, record)).closing = true;
  }
  Instance& i = rec(e, record);
  switch (action) {
    case caHide:
    case caFree:  // the form is kept (hidden), so a later member still finds it
      setPropNumber(i, prop::Visible, 0);
      break;
    case caMinimize: setPropNumber(i, prop::WindowState, 1); break;
    default: return action;
  }
  // Closing a form that is shown modally ends its modal show.
  for (uint32_t m : e.objects.modal)
    if (m == record && propNumber(i, prop::ModalResult) == 0) setPropNumber(i, prop::ModalResult, 2);
  return action;
}

void resizeForm(Engine& e, uint32_t record) {
  InstanceData& d = dataOf(rec(e, record));
  uint32_t pos = handlerOf(rec(e, record), formEvent::Resize);
  if (!pos || d.closing) {
    d.closing = false;
    return;
  }
  ObjectState& o = e.objects;
  bool guard = o.pointerGuard;
  o.pointerGuard = true;
  EventFrame f;
  f.sender(cls::Form, senderNumber(rec(e, record)));
  invokeHandler(e, pos, f);
  o.pointerGuard = guard;
  dataOf(rec(e, record)).closing = false;
}

void mouseDown(Engine& e, uint32_t record, int button, int x, int y, int shift) {
  if (e.objects.pointerGuard) return;
  Instance& i = rec(e, record);
  uint32_t pos = handlerOf(i, formEvent::MouseDown);
  if (!pos) return;
  EventFrame f = mouseFrame(button, x, y, shift);
  f.sender(i.cls, senderNumber(i));
  invokeHandler(e, pos, f);
}

void mouseUp(Engine& e, uint32_t record, int button, int x, int y, int shift) {
  Instance& i = rec(e, record);
  uint32_t pos = handlerOf(i, formEvent::MouseUp);
  if (!pos) return;
  e.window.pointerX = x;
  e.window.pointerY = y;
  EventFrame f = mouseFrame(button, x, y, shift);
  f.sender(i.cls, senderNumber(i));
  invokeHandler(e, pos, f);
}

void mouseMove(Engine& e, uint32_t record, int x, int y, int shift) {
  e.window.pointerX = x;
  e.window.pointerY = y;
  ObjectState& o = e.objects;
  if (o.pointerGuard) return;  // moves during a move handler are dropped
  Instance& i = rec(e, record);
  uint32_t pos = handlerOf(i, formEvent::MouseMove);
  if (!pos) return;
  EventFrame f;
  f.num(x).num(y).num(shift).sender(i.cls, senderNumber(i));
  o.pointerGuard = true;
  invokeHandler(e, pos, f);
  o.pointerGuard = false;
}

void keyDown(Engine& e, uint32_t record, int key, int shift, uint8_t slot) {
  Instance& i = rec(e, record);
  uint32_t pos = handlerOf(i, slot);
  if (!pos) return;
  EventFrame f;
  f.num(key & 0xFFFF).num(shift).sender(i.cls, senderNumber(i));
  invokeHandler(e, pos, f);
}

void keyPress(Engine& e, uint32_t record, int character) {
  Instance& i = rec(e, record);
  uint32_t pos = handlerOf(i, formEvent::KeyPress);
  if (!pos) return;
  EventFrame f;
  f.num(character & 0xFF).sender(i.cls, senderNumber(i));
  invokeHandler(e, pos, f);
}

void showForm(Engine& e, uint32_t record) {
  Instance& i = rec(e, record);
  bool wasVisible = propNumber(i, prop::Visible) != 0;
  if (!wasVisible) setPropNumber(i, prop::Visible, 1);
  if (!wasVisible) runSimpleEvent(e, record, formEvent::Show);
}

}  // namespace bas
