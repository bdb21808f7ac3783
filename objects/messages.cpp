// The message router: SENDMESSAGE, POSTMESSAGE, DROPMESSAGE, our own queue
// of posted messages, the window-procedure hook of forms and the default
// treatment of the common messages.
#include "objects/messages.h"

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "objects/events.h"
#include "objects/members.h"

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

// What a form's own window procedure does with a message.
void defaultTreatment(Engine& e, uint32_t record, uint32_t message, int64_t w, int64_t l) {
  Instance& i = e.objects.records[record];
  ObjectState& o = e.objects;
  switch (message) {
    case wm::Close: closeForm(e, record); break;
    case wm::ShowWindow:
      if (w)
        showForm(e, record);
      else
        setPropNumber(i, prop::Visible, 0);
      break;
    case wm::Paint:
      if (propNumber(i, prop::Visible)) runSimpleEvent(e, record, formEvent::Paint);
      break;
    case wm::Move:
      setPropNumber(i, prop::Left, lowWord(l));
      setPropNumber(i, prop::Top, highWord(l));
      break;
    case wm::Size: resizeForm(e, record); break;
    case wm::SysCommand:
      switch (w & 0xFFF0) {
        case sc::Minimize: setPropNumber(i, prop::WindowState, 1); break;
        case sc::Maximize: setPropNumber(i, prop::WindowState, 2); break;
        case sc::Restore: setPropNumber(i, prop::WindowState, 0); break;
        case sc::Close: closeForm(e, record); break;
        default: break;
      }
      break;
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
      // A click is reported before the button's release.
      runSimpleEvent(e, record, formEvent::Click);
      mouseUp(e, record, 0, lowWord(l), highWord(l), mouseShift(o, w));
      break;
    case wm::RButtonUp: mouseUp(e, record, 1, lowWord(l), highWord(l), mouseShift(o, w)); break;
    case wm::MButtonUp: mouseUp(e, record, 2, lowWord(l), highWord(l), mouseShift(o, w)); break;
    default: break;
  }
}

// The record of a window handle of ours, or -1.
int64_t windowRecord(const Engine& e, uint32_t window) {
  const HandleEntry* h = findHandle(e, window);
  if (!h || h->kind != HandleEntry::Window) return -1;
  return h->record;
}

void deliver(Engine& e, uint32_t record, uint32_t window, uint32_t message, int64_t w, int64_t l) {
  Instance& i = e.objects.records[record];
  if (i.cls != cls::Form) return;  // controls' messages come with their classes
  if (i.data && i.data->hooked) {
    // A closing form drops its messages until a resize or a repaint.
    if (i.data->closing) return;
    if (uint32_t pos = handlerOf(i, formEvent::WndProc)) {
      EventFrame f;
      f.num(window).num(message).num(static_cast<double>(w)).num(static_cast<double>(l));
      invokeHandler(e, pos, f, HandlerErrors::Report);
    }
    if (message == wm::SysCommand && (w & 0xFFF0) == sc::Minimize) {
      setPropNumber(e.objects.records[record], prop::WindowState, 1);
      return;
    }
  }
  defaultTreatment(e, record, message, w, l);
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

bool sendMessage(Engine& e, uint32_t window, uint32_t message, int64_t wParam, int64_t lParam) {
  int64_t record = windowRecord(e, window);
  if (record < 0) return false;
  deliver(e, static_cast<uint32_t>(record), window, message, wParam, lParam);
  return true;
}

bool postMessage(Engine& e, uint32_t window, uint32_t message, int64_t wParam, int64_t lParam) {
  if (windowRecord(e, window) < 0) return false;
  auto& q = e.objects.posted;
  if (q.size() >= kMaxListEntries) fail("Out of memory");
  q.push_back({window, message, wParam, lParam});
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
