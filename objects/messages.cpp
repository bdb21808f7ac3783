// The message router: SENDMESSAGE, POSTMESSAGE, DROPMESSAGE, our own queue
// of posted messages, the window-procedure hook of forms and the default
// treatment of the common messages.
#include "objects/messages.h"

#include "classes/sockets.h"
#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "objects/control.h"
#include "objects/events.h"
#include "objects/members.h"
#include "objects/windows.h"

namespace bas {

namespace {

constexpr uint32_t kVkShift = 16, kVkControl = 17, kVkMenu = 18;
constexpr int64_t kMkShift = 0x4, kMkControl = 0x8;

int lowWord(int64_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int highWord(int64_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// The shift-state number of the key callbacks from the modifier keys down.
int keyShift(const ObjectState& o) {
  return (o.modifiers & 1 ? 256 : 0) + (o.modifiers & 4 ? 16 : 0) + (o.modifiers & 2 ? 1 : 0);
}
// The shift-state number of the mouse callbacks from a mouse message's flags.
int mouseShift(const ObjectState& o, int64_t flags) {
  return (flags & kMkShift ? 256 : 0) + (o.modifiers & 4 ? 16 : 0) + (flags & kMkControl ? 1 : 0);
}

uint8_t modifierBit(int64_t key) {
  switch (key & 0xFFFF) {
    case kVkShift: return 1;
    case kVkControl: return 2;
    case kVkMenu: return 4;
    default: return 0;
  }
}

void setWindowState(Engine& e, uint32_t record, int32_t state) {
  setPropNumber(e.objects.records[record], prop::WindowState, state);
  pushProperty(e, record, prop::WindowState);
}

// The input messages every window of ours turns into its callbacks: keys,
// characters, and the mouse's moves, presses and releases. `click` runs on
// the left button's release, before the release's own callback (a click is
// reported before the release). Other messages do nothing here.
template <class Click>
void inputTreatment(Engine& e, uint32_t record, uint32_t message, int64_t w, int64_t l, Click click) {
  ObjectState& o = e.objects;
  switch (message) {
    case wm::KeyDown:
      o.modifiers |= modifierBit(w);
      keyDown(e, record, static_cast<int>(w), keyShift(o));
      break;
    case wm::KeyUp:
      o.modifiers &= static_cast<uint8_t>(~modifierBit(w));
      keyDown(e, record, static_cast<int>(w), keyShift(o), formEvent::KeyUp);
      break;
    case wm::Char: keyPress(e, record, static_cast<int>(w)); break;
    case wm::MouseMove: mouseMove(e, record, lowWord(l), highWord(l), mouseShift(o, w)); break;
    case wm::LButtonDown: mouseDown(e, record, 0, lowWord(l), highWord(l), mouseShift(o, w)); break;
    case wm::RButtonDown: mouseDown(e, record, 1, lowWord(l), highWord(l), mouseShift(o, w)); break;
    case wm::MButtonDown: mouseDown(e, record, 2, lowWord(l), highWord(l), mouseShift(o, w)); break;
    case wm::LButtonUp:
      click();
      mouseUp(e, record, 0, lowWord(l), highWord(l), mouseShift(o, w));
      break;
    case wm::RButtonUp: mouseUp(e, record, 1, lowWord(l), highWord(l), mouseShift(o, w)); break;
    case wm::MButtonUp: mouseUp(e, record, 2, lowWord(l), highWord(l), mouseShift(o, w)); break;
    default: break;
  }
}

// What a form's own window procedure does with a message.
void defaultTreatment(Engine& e, uint32_t record, uint32_t message, int64_t w, int64_t l) {
  Instance& i = e.objects.records[record];
  switch (message) {
    case wm::Close: closeForm(e, record); break;
    case wm::ShowWindow:
      if (w)
        showForm(e, record);
      else
        hideForm(e, record);
      break;
    case wm::Paint: paintForm(e, record); break;
    case wm::Move:
      setPropNumber(i, prop::Left, lowWord(l));
      setPropNumber(i, prop::Top, highWord(l));
      pushProperty(e, record, prop::Left);
      pushProperty(e, record, prop::Top);
      break;
    case wm::Size: resizeForm(e, record); break;
    case wm::SysCommand:
      switch (w & 0xFFF0) {
        case sc::Minimize: setWindowState(e, record, 1); break;
        case sc::Maximize: setWindowState(e, record, 2); break;
        case sc::Restore: setWindowState(e, record, 0); break;
        case sc::Close: closeForm(e, record); break;
        default: break;
      }
      break;
    default: inputTreatment(e, record, message, w, l, [&] { runSimpleEvent(e, record, formEvent::Click); });
  }
}

// The record of a window handle of ours, or -1.
int64_t windowRecord(const Engine& e, uint32_t window) {
  const HandleEntry* h = findHandle(e, window);
  if (!h || h->kind != HandleEntry::Window) return -1;
  return h->record;
}

// A hooked form's window procedure: the form's own handler sees the message
// first. Returns false when the message goes no further: the form is
// closing (it closed without a close handler, or its handler freed it), or
// the hook minimised the form itself.
bool passHook(Engine& e, uint32_t record, uint32_t message, int64_t w, int64_t l) {
  Instance& i = e.objects.records[record];
  if (!i.data || !i.data->hooked) return true;
  if (i.data->closing) return false;
  if (uint32_t pos = handlerOf(i, formEvent::WndProc)) {
    EventFrame f;
    f.num(windowHandle(e, record)).num(message).num(static_cast<double>(w)).num(static_cast<double>(l));
    invokeHandler(e, pos, f, HandlerErrors::Report);
  }
  if (message == wm::SysCommand && (w & 0xFFF0) == sc::Minimize) {
    setWindowState(e, record, 1);
    return false;
  }
  return true;
}

// What a control's own window procedure does with the input messages: the
// mouse and key callbacks, and a click (what the class does with it, then
// the click handler) on the left button's release or a click message.
void controlTreatment(Engine& e, uint32_t record, uint32_t message, int64_t w, int64_t l) {
  if (message == wm::ButtonClick)
    controlClick(e, record, false);
  else
    inputTreatment(e, record, message, w, l, [&] { controlClick(e, record, false); });
}

void deliver(Engine& e, uint32_t record, uint32_t message, int64_t w, int64_t l) {
  const int cls = e.objects.records[record].cls;
  if (isControl(cls)) {
    controlTreatment(e, record, message, w, l);
    return;
  }
  if (cls != cls::Form) return;
  if (passHook(e, record, message, w, l)) defaultTreatment(e, record, message, w, l);
}

// An event a control's widget reported: the same callbacks; the widget has
// already done its own part of a click (a check box toggled).
void controlEvent(Engine& e, uint32_t record, WindowEvent ev, EventArgs& a) {
  switch (ev) {
    case WindowEvent::Click: controlClick(e, record, true); break;
    case WindowEvent::DblClick: runSimpleEvent(e, record, formEvent::DblClick); break;
    case WindowEvent::MouseDown: mouseDown(e, record, a.values[0], a.values[1], a.values[2], a.values[3]); break;
    case WindowEvent::MouseUp: mouseUp(e, record, a.values[0], a.values[1], a.values[2], a.values[3]); break;
    case WindowEvent::MouseMove: mouseMove(e, record, a.values[0], a.values[1], a.values[2]); break;
    case WindowEvent::KeyPress: keyPress(e, record, a.values[0]); break;
    case WindowEvent::KeyDown: keyDown(e, record, a.values[0], a.values[1]); break;
    case WindowEvent::KeyUp: keyDown(e, record, a.values[0], a.values[1], formEvent::KeyUp); break;
    default: break;
  }
}

int64_t pointAt(int x, int y) { return (static_cast<int64_t>(y & 0xFFFF) << 16) | (x & 0xFFFF); }

// The key flags of mouse messages from a shift-state number (and the button
// held down).
int64_t mouseFlags(int shift, int button) {
  constexpr int64_t kButtonFlag[] = {0x1, 0x2, 0x10};
  return (shift & 256 ? kMkShift : 0) + (shift & 1 ? kMkControl : 0) + (button >= 0 && button < 3 ? kButtonFlag[button] : 0);
}

// The message that carries a window event through a window procedure; 0
// for the events that are no message of their own (a click is the button's
// release, showing is not a window message).
struct EventMessage {
  uint32_t message = 0;
  int64_t w = 0, l = 0;
};
EventMessage messageOf(Engine& e, uint32_t record, WindowEvent ev, const EventArgs& a) {
  constexpr uint32_t kDown[] = {wm::LButtonDown, wm::RButtonDown, wm::MButtonDown};
  constexpr uint32_t kUp[] = {wm::LButtonUp, wm::RButtonUp, wm::MButtonUp};
  const int button = a.values[0] >= 0 && a.values[0] < 3 ? a.values[0] : 0;
  switch (ev) {
    case WindowEvent::MouseDown: return {kDown[button], mouseFlags(a.values[3], button), pointAt(a.values[1], a.values[2])};
    case WindowEvent::MouseUp: return {kUp[button], mouseFlags(a.values[3], -1), pointAt(a.values[1], a.values[2])};
    case WindowEvent::MouseMove: return {wm::MouseMove, mouseFlags(a.values[2], -1), pointAt(a.values[0], a.values[1])};
    case WindowEvent::KeyDown: return {wm::KeyDown, a.values[0], 0};
    case WindowEvent::KeyUp: return {wm::KeyUp, a.values[0], 0};
    case WindowEvent::KeyPress: return {wm::Char, a.values[0], 0};
    case WindowEvent::Paint: return {wm::Paint, 0, 0};
    case WindowEvent::Close:
      if (e.objects.directClose == record + 1) return {};
      return {wm::Close, 0, 0};
    case WindowEvent::Resize: {
      const Instance& i = e.objects.records[record];
      const FrameMetrics f = formFrame(i);
      const int32_t width = liveNumber(e, record, Prop::Width, 0) - 2 * f.border;
      const int32_t height = liveNumber(e, record, Prop::Height, 0) - 2 * f.border - f.caption - f.menu;
      return {wm::Size, 0, pointAt(width, height)};
    }
    default: return {};
  }
}

struct MessageOperands {
  uint32_t window, message;
  int64_t wParam, lParam;
};

MessageOperands readMessage(Engine& e) {
  MessageOperands m;
  m.window = static_cast<uint32_t>(truncInt(evalNum(e)));
  m.message = static_cast<uint32_t>(truncInt(evalNum(e)));
  m.wParam = truncInt(evalNum(e));
  m.lParam = truncInt(evalNum(e));
  return m;
}

void stmtSendMessage(Engine& e) {
  MessageOperands m = readMessage(e);
  sendMessage(e, m.window, m.message, m.wParam, m.lParam);
}

void stmtPostMessage(Engine& e) {
  MessageOperands m = readMessage(e);
  postMessage(e, m.window, m.message, m.wParam, m.lParam);
}

void stmtDropMessage(Engine& e) {
  uint32_t window = static_cast<uint32_t>(truncInt(evalNum(e)));
  uint32_t message = static_cast<uint32_t>(truncInt(evalNum(e)));
  dropMessage(e, window, message);
}

}  // namespace

void windowEvent(Engine& e, uint32_t record, WindowEvent ev, EventArgs& a) {
  Instance& i = e.objects.records[record];
  if (isControl(i.cls)) {
    controlEvent(e, record, ev, a);
    return;
  }
  if (i.cls != cls::Form) return;
  if (i.data && i.data->hooked) {
    const EventMessage m = messageOf(e, record, ev, a);
    if (m.message) {
      if (!passHook(e, record, m.message, m.w, m.l)) return;
    } else if (i.data->closing && ev != WindowEvent::Show && ev != WindowEvent::Close) {
      return;  // a closing form's click went with its button's release
    }
  }
  switch (ev) {
    case WindowEvent::Click: runSimpleEvent(e, record, formEvent::Click); break;
    case WindowEvent::DblClick: break;  // forms have no double-click event
    case WindowEvent::MouseDown: mouseDown(e, record, a.values[0], a.values[1], a.values[2], a.values[3]); break;
    case WindowEvent::MouseUp: mouseUp(e, record, a.values[0], a.values[1], a.values[2], a.values[3]); break;
    case WindowEvent::MouseMove: mouseMove(e, record, a.values[0], a.values[1], a.values[2]); break;
    case WindowEvent::KeyPress: keyPress(e, record, a.values[0]); break;
    case WindowEvent::KeyDown: keyDown(e, record, a.values[0], a.values[1]); break;
    case WindowEvent::KeyUp: keyDown(e, record, a.values[0], a.values[1], formEvent::KeyUp); break;
    case WindowEvent::Resize: resizeForm(e, record); break;
    case WindowEvent::Show: runSimpleEvent(e, record, formEvent::Show); break;
    case WindowEvent::Paint: runSimpleEvent(e, record, formEvent::Paint); break;
    case WindowEvent::Close: a.values[0] = closeCallback(e, record, a.values[0]); break;
  }
}

bool sendMessage(Engine& e, uint32_t window, uint32_t message, int64_t wParam, int64_t lParam) {
  int64_t record = windowRecord(e, window);
  if (record < 0) return false;
  deliver(e, static_cast<uint32_t>(record), message, wParam, lParam);
  return true;
}

bool postMessage(Engine& e, uint32_t window, uint32_t message, int64_t wParam, int64_t lParam) {
  if (windowRecord(e, window) < 0) return false;
  auto& q = e.objects.posted;
  if (q.size() >= kMaxListEntries) fail("Out of memory");
  q.push_back({window, message, wParam, lParam});
  wakeForPosted(e);
  return true;
}

bool dropMessage(Engine& e, uint32_t window, uint32_t message) {
  auto& q = e.objects.posted;
  for (auto it = q.begin(); it != q.end(); ++it)
    if (it->window == window && it->message == message) {
      q.erase(it);
      return true;
    }
  return false;
}

int processPostedMessages(Engine& e) {
  postSocketNotifications(e);  // what the sockets have to say joins this round
  auto& q = e.objects.posted;
  size_t waiting = q.size();
  int done = 0;
  for (size_t k = 0; k < waiting && !q.empty(); ++k) {
    PostedMessage m = q.front();
    q.pop_front();
    sendMessage(e, m.window, m.message, m.wParam, m.lParam);
    ++done;
  }
  return done;
}

void registerMessages(Dispatch& d) {
  d.bind(sub::SendMessage, stmtSendMessage);
  d.bind(sub::PostMessage, stmtPostMessage);
  d.bind(sub::DropMessage, stmtDropMessage);
}

}  // namespace bas
