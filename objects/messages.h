// Window messages: SENDMESSAGE, POSTMESSAGE and DROPMESSAGE through one
// router. Messages reach only our own windows (the synthetic handles of the
// handle table); a handle that is not ours is left alone. For a form whose
// window procedure is hooked, the hook runs first (the form's own handler,
// unless that form is closing); then the default treatment of the common
// messages turns them into what the form does: close, show and hide,
// repaint, minimise, maximise, restore, move, size, mouse and keys.
// Posted messages wait in our own queue until messages are processed
// (DOEVENTS, a modal show), so DROPMESSAGE can still take them back.
// docs/messages.md lists the messages a program can rely on.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace bas {

class Engine;

namespace wm {
enum : uint32_t {
  Move = 0x0003, Size = 0x0005, Paint = 0x000F, Close = 0x0010, ShowWindow = 0x0018,
  KeyDown = 0x0100, KeyUp = 0x0101, Char = 0x0102, SysCommand = 0x0112,
  ButtonClick = 0x00F5, MouseMove = 0x0200, LButtonDown = 0x0201, LButtonUp = 0x0202, RButtonDown = 0x0204,
  RButtonUp = 0x0205, MButtonDown = 0x0207, MButtonUp = 0x0208,
};
}
namespace sc {
enum : uint32_t { Minimize = 0xF020, Maximize = 0xF030, Close = 0xF060, Restore = 0xF120 };
}

// Delivers a message now (SENDMESSAGE); returns false when the handle is not ours.
bool sendMessage(Engine& e, uint32_t window, uint32_t message, int64_t wParam, int64_t lParam);
// Queues a message for one of our windows (POSTMESSAGE).
bool postMessage(Engine& e, uint32_t window, uint32_t message, int64_t wParam, int64_t lParam);
// Removes the first waiting message with exactly this window and number.
bool dropMessage(Engine& e, uint32_t window, uint32_t message);
// An event a widget reported (through the engine's event sink): a hooked
// form's window procedure sees its message first, then the object's
// callback runs. Values marked "back" (the close action) are handed back in
// `args`.
void windowEvent(Engine& e, uint32_t record, WindowEvent ev, EventArgs& args);
// Delivers the messages waiting now (not those they post in turn); returns
// how many were delivered.
int processPostedMessages(Engine& e);

}  // namespace bas
