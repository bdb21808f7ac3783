// Events: running the program's handler procedures for what happens to its
// objects, and the callbacks of forms.
//
// The road of an event: something happens to an object (a message reaches
// a form through the message router, objects/messages.h, or the window
// module reports input on a widget); the callback for that event finds the
// instance and its handler position, fills the parameter frame of the next
// call level (the event's values, then the sender), and runs the handler
// with the same statement interpreter as the main code (invokeHandler).
// The handler's ENDPROC lowers the call level again; the callback restores
// the code position and reads back by-reference slots.
#pragma once
#include <cstdint>
#include <string>

#include "objects/objects.h"

namespace bas {

// Slots of the form event record.
namespace formEvent {
enum : uint8_t {
  Click = 0, Resize = 2, Close = 3, MouseDown = 6, WndProc = 7, KeyPress = 8, Show = 9,
  KeyDown = 10, KeyUp = 11, Paint = 12, MouseUp = 13, MouseMove = 14,
  // Controls only.
  DblClick = 15, EndDrag = 16, StartDrag = 17,
};
}

// Close actions handed to and back from a close handler.
enum CloseAction { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };

// The values one handler receives, slot by slot.
struct EventFrame {
  struct Slot {
    enum Kind : uint8_t { Num, Str, Obj } kind = Num;
    double num = 0;
    std::string str;
    uint8_t cls = 0;
    int64_t number = 0;
  };
  Slot values[11];
  int count = 0;
  EventFrame& num(double v) { values[count].kind = Slot::Num; values[count++].num = v; return *this; }
  EventFrame& text(std::string v) { values[count].kind = Slot::Str; values[count++].str = std::move(v); return *this; }
  EventFrame& sender(uint8_t cls, int64_t number) {
    values[count].kind = Slot::Obj;
    values[count].cls = cls;
    values[count++].number = number;
    return *this;
  }
};

// How an error inside a handler is treated.
enum class HandlerErrors {
  Swallow,  // event callbacks: the rest of the handler is skipped silently
  Report,   // the window-procedure and hint hooks: the message is shown, events go on
};

// The invocation sequence: fills the frame of the next call level, enters
// it, runs the handler at procedure position `pos` and restores the code
// position; afterwards the frame's slots hold what the handler left in them
// (by-reference values). Position 0 runs nothing and returns false.
// After an error the whole control state (call level, call stack, loop,
// GOSUB and SELECT stacks, the leaving flag) is restored. END ends the
// program from any depth (it is not caught here).
bool invokeHandler(Engine& e, uint32_t pos, EventFrame& frame, HandlerErrors errors = HandlerErrors::Swallow);

// The sender of an event: the class and the object number kept in Tag.
inline int64_t senderNumber(const Instance& i) { return i.tag; }

// Runs the handler in `slot` of an instance with the sender as its only
// parameter (click, show, paint, ...). Returns false when there is none.
bool runSimpleEvent(Engine& e, uint32_t record, uint8_t slot);

// Form callbacks: they run the handlers; the window, if there is one, does
// what they decide.
// The close callback: runs the close handler with the proposed action (or,
// without one, marks the form closing) and returns the action handed back.
int closeCallback(Engine& e, uint32_t record, int proposed);
// The resize callback (clears the form's closing flag).
void resizeForm(Engine& e, uint32_t record);
// Mouse and key callbacks; shift is the shift-state number (256 Shift,
// 16 Alt, 1 Ctrl), button 0 left, 1 right, 2 middle.
void mouseDown(Engine& e, uint32_t record, int button, int x, int y, int shift);
void mouseUp(Engine& e, uint32_t record, int button, int x, int y, int shift);
void mouseMove(Engine& e, uint32_t record, int x, int y, int shift);
void keyDown(Engine& e, uint32_t record, int key, int shift, uint8_t slot = formEvent::KeyDown);
void keyPress(Engine& e, uint32_t record, int character);
// The pointer is over an object: the application hint becomes the long
// part of its Hint ("short|long"), and a change runs the hint handler.
void pointerOver(Engine& e, uint32_t record);

// What forms do.
// Closes a form: its window closes as the user's close would (the Close
// event decides); a form without a window runs the close callback and keeps
// the action in its record.
void closeForm(Engine& e, uint32_t record);
// Shows a form (its window is made now if need be); the Show event runs as
// it appears. `visible` is the byte a Visible member stored.
void showForm(Engine& e, uint32_t record, uint8_t visible = 1);
void hideForm(Engine& e, uint32_t record);
// Runs a visible form's paint handler.
void paintForm(Engine& e, uint32_t record);

}  // namespace bas
