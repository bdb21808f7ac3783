// The invocation sequence of handlers and the callbacks of forms.
#include "objects/events.h"

#include <cstdio>

#include "engine/engine.h"
#include "expr/numconv.h"
#include "interp/control.h"
#include "objects/control.h"
#include "objects/members.h"
#include "objects/windows.h"

namespace bas {

namespace {

// Writes each frame slot into the parameter slot of the given call level by its kind; an object
// slot becomes a reference made of its class and number.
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

// After the handler returns, numbers and strings are read back so by-reference changes reach the
// caller; object slots are not read back, so the sender stays as it was.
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

// An error in a hook is shown and the events go on: on standard error, and
// in a message box when the program has windows.
void reportHookError(Engine& e, const std::string& message) {
  // Flushed so the message is out before the message box waits for the user.
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  if (e.options.sandbox || !e.window.system) return;
  e.window.system->messageBox(message, applicationTitle(e), mb::Ok | mb::IconError);
  afterWait(e);
}

Instance& rec(Engine& e, uint32_t record) { return e.objects.records[record]; }

// Shift state and button of the pointer callbacks.
EventFrame mouseFrame(int button, int x, int y, int shift) {
  EventFrame f;
  f.num(button).num(x).num(y).num(shift);
  return f;
}

}  // namespace

// Fills level + 1 because enterCall raises the call level for the handler, so that is the level
// whose slots it reads as parameters.
bool invokeHandler(Engine& e, uint32_t pos, EventFrame& frame, HandlerErrors errors) {
  if (pos == 0) return false;
  const int level = e.control.callLevel;
  // The mark and the return position are taken before anything runs, so an error part way through
  // can put the control state and code position back.
  const ControlMark mark = markControl(e);
  const uint32_t back = e.code.pos();
  fillFrame(e, level + 1, frame);
  try {
    enterCall(e, back);
    runProcedure(e, pos, back);
  } catch (const BasError& err) {
    // An error skips the handler's ENDPROC, so the call level and stacks come back from the mark;
    // the result is still true because a handler was found and entered.
    restoreControl(e, mark);
    e.code.seek(back);
    if (errors == HandlerErrors::Report) reportHookError(e, err.what());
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
  // The sender is the handler's only parameter, in slot 0.
  f.sender(i.cls, senderNumber(i));
  invokeHandler(e, pos, f);
  return true;
}

int closeCallback(Engine& e, uint32_t record, int proposed) {
  uint32_t pos = handlerOf(rec(e, record), formEvent::Close);
  // Without a handler the proposed action stands and the form is only marked closing, which makes
  // the next resize callback skip its handler.
  if (!pos) {
    dataOf(rec(e, record)).closing = true;
    return proposed;
  }
  EventFrame f;
  // Slot 0 carries the proposed action and comes back by reference: proposed caHide (1), a handler
  // storing 2 returns caFree and marks the form closing.
  f.num(proposed).sender(cls::Form, senderNumber(rec(e, record)));
  invokeHandler(e, pos, f);
  const int action = truncInt(f.values[0].num);
  if (action == caFree) dataOf(rec(e, record)).closing = true;
  return action;
}

void closeForm(Engine& e, uint32_t record) {
  if (hasWidget(rec(e, record))) {
    // The window closes as the user's close would, and asks the Close event;
    // a hooked form's window procedure does not see this close as a message.
    ObjectState& o = e.objects;
    const uint32_t before = o.directClose;
    // Holds record + 1, so 0 stays free for no direct close; Restore puts the earlier value back
    // on every exit, including a throw from callWidget and a nested close.
    o.directClose = record + 1;
    struct Restore {
      ObjectState& o;
      uint32_t before;
      ~Restore() { o.directClose = before; }
    } restore{o, before};
    callWidget(e, record, Method::Close);
    return;
  }
  // A form without a widget asks the callback with caHide proposed; caNone or any unknown action
  // leaves the record unchanged.
  switch (closeCallback(e, record, caHide)) {
    case caHide:
    case caFree:  // the form is kept (hidden), so a later member still finds it
      setPropNumber(rec(e, record), prop::Visible, 0);
      break;
    case caMinimize: setPropNumber(rec(e, record), prop::WindowState, 1); break;
    default: break;
  }
}

void resizeForm(Engine& e, uint32_t record) {
  // The layout is redone before the handler runs, so the handler reads the new child bounds.
  realign(e, record);
  InstanceData& d = dataOf(rec(e, record));
  uint32_t pos = handlerOf(rec(e, record), formEvent::Resize);
  // A closing flag swallows this one resize handler; the flag is cleared either way.
  if (!pos || d.closing) {
    d.closing = false;
    return;
  }
  ObjectState& o = e.objects;
  // The guard drops mouse-down and mouse-move callbacks while the resize handler runs, and its
  // earlier value is put back afterwards.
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
  // The pointer position is recorded only when a mouse-up handler exists.
  e.window.pointerX = x;
  e.window.pointerY = y;
  EventFrame f = mouseFrame(button, x, y, shift);
  f.sender(i.cls, senderNumber(i));
  invokeHandler(e, pos, f);
}

void mouseMove(Engine& e, uint32_t record, int x, int y, int shift) {
  // Position and hint are updated before the guard check, so they still follow the pointer during
  // a guarded handler.
  e.window.pointerX = x;
  e.window.pointerY = y;
  pointerOver(e, record);
  ObjectState& o = e.objects;
  if (o.pointerGuard) return;  // moves during a move handler are dropped
  Instance& i = rec(e, record);
  uint32_t pos = handlerOf(i, formEvent::MouseMove);
  if (!pos) return;
  EventFrame f;
  f.num(x).num(y).num(shift).sender(i.cls, senderNumber(i));
  // Release clears the guard to false on any exit, including an END that leaves invokeHandler
  // uncaught.
  o.pointerGuard = true;
  struct Release {
    ObjectState& o;
    ~Release() { o.pointerGuard = false; }
  } release{o};
  invokeHandler(e, pos, f);
}

void pointerOver(Engine& e, uint32_t record) {
  ObjectState& o = e.objects;
  const std::string& hint = propText(rec(e, record), prop::Hint);
  const size_t bar = hint.find('|');
  // "Open|Opens a file" gives "Opens a file"; a hint without a bar is used whole.
  std::string longPart = bar == std::string::npos ? hint : hint.substr(bar + 1);
  if (longPart == o.hint) return;
  o.hint = std::move(longPart);
  if (!o.hintHandler) return;
  EventFrame f;
  f.text(o.hint);
  invokeHandler(e, o.hintHandler, f, HandlerErrors::Report);
}

void keyDown(Engine& e, uint32_t record, int key, int shift, uint8_t slot) {
  Instance& i = rec(e, record);
  uint32_t pos = handlerOf(i, slot);
  if (!pos) return;
  EventFrame f;
  // Only the low 16 bits of the key are passed: 0x1000D becomes 13.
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

void showForm(Engine& e, uint32_t record, uint8_t visible) {
  Instance& i = rec(e, record);
  const bool wasVisible = propNumber(i, prop::Visible) != 0;
  // Showing an already visible form with 1 keeps the stored nonzero byte (2 stays 2); otherwise
  // the given byte is stored, so hidden with 3 stores 3.
  setPropNumber(i, prop::Visible, wasVisible && visible == 1 ? propNumber(i, prop::Visible) : visible);
  needWidget(e, record);
  if (hasWidget(rec(e, record))) {
    // The widget raises the Show event as it appears.
    setWidget(e, record, Prop::Visible, WidgetValue::num(propNumber(rec(e, record), prop::Visible)));
    return;
  }
  // Without a widget, Show runs only on a change from hidden to visible.
  if (!wasVisible) runSimpleEvent(e, record, formEvent::Show);
}

void hideForm(Engine& e, uint32_t record) {
  setPropNumber(rec(e, record), prop::Visible, 0);
  setWidget(e, record, Prop::Visible, WidgetValue::num(0));
}

void paintForm(Engine& e, uint32_t record) {
  const Instance& i = rec(e, record);
  // The widget's live visibility is read if it has one, else the stored byte.
  if (liveNumber(e, record, Prop::Visible, propNumber(i, prop::Visible))) runSimpleEvent(e, record, formEvent::Paint);
}

}  // namespace bas
