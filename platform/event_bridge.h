// The bridge from the platform's event loop back into the program.
//
// The engine has no application loop: events are delivered only while a
// statement waits in the window system (a modal dialog or form, DOEVENTS).
// The platform then calls a module callback, which runs the program's
// handler procedure through runEventCode() on the same thread, nested inside
// the waiting statement; the handler may itself wait in a modal loop, so
// these activations nest. docs/architecture.md follows one event end to end.
#pragma once
#include <exception>

#include "engine/engine.h"
#include "platform/window.h"

namespace bas {

// Runs program code for a platform event and restores the code position
// and the call level of the statement that waits. No exception may cross the
// platform's event loop, so:
// - an error ends only this code, silently: the event returns as if handled,
//   with the code position and the call level restored;
// - END is recorded (WindowState::endPending) and every waiting modal loop
//   is asked to return; the waiting statement then ends the program
//   (afterWait), unwinding through any outer event the same way.
template <class Body>
void runEventCode(Engine& e, Body&& body) {
  WindowState& w = e.window;
  if (w.endPending) return;  // the program is ending: no more handlers
  const uint32_t savedPos = e.code.pos();
  const int savedLevel = e.control.callLevel;
  try {
    body();
  } catch (const ProgramEnd& end) {
    w.endPending = true;
    w.endCode = end.exitCode;
    if (w.system) w.system->quitModalLoops();
  } catch (...) {
    // A BasError (or an allocation failure) in a handler is swallowed.
  }
  e.code.seek(savedPos);
  e.control.callLevel = savedLevel;
}

// Records the last pointer position (MOUSEX, MOUSEY): the mouse-move,
// mouse-up and end-drag callbacks call it with the position they report.
inline void recordPointer(Engine& e, int32_t x, int32_t y) {
  e.window.pointerX = x;
  e.window.pointerY = y;
}

}  // namespace bas
