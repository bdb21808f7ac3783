// The statements and built-in functions of the window system: message boxes
// and dialogs, message processing, the application cursor, the screen and
// the mouse. The window system is opened by the first of them that needs a
// display; the cursor number, the cursor table and the last pointer
// position are program state and work without one. In a sandboxed run
// dialogs return at once, answered with nothing.
#include "classes/timer.h"
#include "engine/dispatch.h"
#include "engine/engine.h"
#include "objects/messages.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/console.h"
#include "platform/window.h"

namespace bas {
namespace {

// Operands of the message dialog: text, dialog type, buttons, help context
// (numbers rounded). Shows it and returns the button's result.
int messageDialog(Engine& e) {
  std::string text = evalStr(e);
  int kind = roundInt(evalNum(e));
  int buttons = roundInt(evalNum(e));
  int help = roundInt(evalNum(e));
  if (e.options.sandbox) return kResultNone;  // nobody to answer
  WindowSystem& ws = windowSystem(e);
  consoleFlush(e);  // what the program wrote is visible while it waits
  int result = ws.messageDialog(text, kind, static_cast<uint32_t>(buttons), help, applicationTitle(e));
  afterWait(e);
  return result;
}

// Operands of the message box: text, caption, style bits (truncated).
int messageBox(Engine& e) {
  std::string text = evalStr(e);
  std::string caption = evalStr(e);
  uint32_t style = static_cast<uint32_t>(truncInt(evalNum(e)));
  if (e.options.sandbox) return kResultNone;
  WindowSystem& ws = windowSystem(e);
  consoleFlush(e);
  int result = ws.messageBox(text, caption, style);
  afterWait(e);
  return result;
}

void stmtShowMessage(Engine& e) {
  std::string text = evalStr(e);
  if (e.options.sandbox) return;
  WindowSystem& ws = windowSystem(e);
  consoleFlush(e);
  ws.showMessage(text, applicationTitle(e));
  afterWait(e);
}

void stmtMessageBox(Engine& e) { messageBox(e); }
void stmtMessageDlg(Engine& e) { messageDialog(e); }

// One round of message processing. Once the program has windows, the
// window system's round delivers our posted messages along with its own
// events; before, our queue is all there is.
void stmtDoEvents(Engine& e) {
  if (!e.window.widgets) processPostedMessages(e);
  if (WindowSystem* ws = openedWindowSystem(e)) {
    ws->processEvents();
    afterWait(e);
  }
  runDueTimers(e);
}

void stmtScreenCursor(Engine& e) {
  int16_t n = static_cast<int16_t>(truncInt(evalNum(e)));
  e.window.cursor = n;
  if (WindowSystem* ws = openedWindowSystem(e)) ws->setApplicationCursor(n, cursorHandle(e, n));
}

void stmtScreenCursors(Engine& e) {
  int32_t index = truncInt(evalNum(e));
  int32_t handle = truncInt(evalNum(e));
  WindowState& w = e.window;
  if (handle == 0)
    w.cursorTable.erase(index);  // back to the standard (or default) cursor
  else
    w.cursorTable[index] = handle;
  if (index == w.cursor)
    if (WindowSystem* ws = openedWindowSystem(e)) ws->setApplicationCursor(w.cursor, cursorHandle(e, w.cursor));
}

void fnMouseX(Engine& e, Eval& ev) { ev.pushNum(e.window.pointerX); }
void fnMouseY(Engine& e, Eval& ev) { ev.pushNum(e.window.pointerY); }
void fnScreenWidth(Engine& e, Eval& ev) { ev.pushNum(windowSystem(e).screenWidth()); }
void fnScreenHeight(Engine& e, Eval& ev) { ev.pushNum(windowSystem(e).screenHeight()); }
void fnMouseScreenX(Engine& e, Eval& ev) { ev.pushNum(windowSystem(e).mouseScreenX()); }
void fnMouseScreenY(Engine& e, Eval& ev) { ev.pushNum(windowSystem(e).mouseScreenY()); }
void fnCurrentCursor(Engine& e, Eval& ev) { ev.pushNum(e.window.cursor); }
void fnCursorHandle(Engine& e, Eval& ev) { ev.pushNum(cursorHandle(e, truncInt(evalNum(e)))); }
void fnMsgBoxResult(Engine& e, Eval& ev) { ev.pushNum(messageBox(e)); }
void fnDlgResult(Engine& e, Eval& ev) { ev.pushNum(static_cast<uint16_t>(messageDialog(e))); }

}  // namespace

void registerWindowSystem(Dispatch& d) {
  d.bind(sub::ShowMessage, stmtShowMessage);
  d.bind(sub::ScreenCursor, stmtScreenCursor);
  d.bind(sub::DoEvents, stmtDoEvents);
  d.bind(sub::MessageBox, stmtMessageBox);
  d.bind(sub::MessageDlg, stmtMessageDlg);
  d.bind(sub::ScreenCursors, stmtScreenCursors);
  d.bind(fn::MouseX, fnMouseX);
  d.bind(fn::MouseY, fnMouseY);
  d.bind(fn::ScreenWidth, fnScreenWidth);
  d.bind(fn::ScreenHeight, fnScreenHeight);
  d.bind(fn::CurrentCursor, fnCurrentCursor);
  d.bind(fn::MsgBoxResult, fnMsgBoxResult);
  d.bind(fn::DlgResult, fnDlgResult);
  d.bind(fn::CursorHandle, fnCursorHandle);
  d.bind(fn::MouseScreenX, fnMouseScreenX);
  d.bind(fn::MouseScreenY, fnMouseScreenY);
}

}  // namespace bas
