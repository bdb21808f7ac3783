// The windows of objects: the bridge between the object runtime and the
// window module's Widgets (platform/window.h).
//
// An instance record owns every stored value of its object. A widget is made
// only when a member first needs a window (showing a form, a modal show);
// it then receives the stored values, and from then on every stored change
// is passed on. Values the user can change on screen (position, size,
// visibility, window state) are read back from the widget while it exists.
//
// The widget's events come back through the engine's event sink: the
// object's handler runs with the invocation sequence (objects/events.h),
// a hooked form's window procedure seeing the event's message first.
// Console programs whose objects never need a window never load the module.
#pragma once
#include <cstdint>

#include "objects/objects.h"
#include "platform/window.h"

namespace bas {

// The id both sides use for an instance record.
inline ObjectId widgetId(const Instance& i, uint32_t record) { return objectId(i.cls, static_cast<int32_t>(record)); }

inline bool hasWidget(const Instance& i) { return i.widget != 0; }

// The widgets of this engine, opened (with the event sink) on first use.
Widgets& objectWidgets(Engine& e);
// Makes the instance's widget if it has none yet, gives it the stored
// values and connects its events.
void needWidget(Engine& e, uint32_t record);

// Passes a stored property on to the widget, if there is one.
void pushProperty(Engine& e, uint32_t record, uint16_t id);
// Passes the instance's font on to the widget, if there is one.
void pushFont(Engine& e, uint32_t record);
// A property the user can change on screen, read from the widget when there
// is one; `stored` otherwise.
int32_t liveNumber(Engine& e, uint32_t record, Prop p, int32_t stored);
// A method on the widget, if there is one. Program code that the widget's
// events run meanwhile may END the program: that ends it here.
WidgetValue callWidget(Engine& e, uint32_t record, Method m);
// Sets a widget property the same way (events may run).
void setWidget(Engine& e, uint32_t record, Prop p, const WidgetValue& v);

// The frame of a form (border, caption, menu bar) from its border style and
// title bar: the window module's fixed metrics, so the engine's arithmetic
// and the screen's agree.
FrameMetrics formFrame(const Instance& i);

// A form's client size: its window's live size less the frame.
struct ClientSize {
  int width, height;
};
ClientSize formClientSize(Engine& e, uint32_t record);

// Messages wait in our queue: the window system's next round delivers them
// (when the program has widgets; otherwise DOEVENTS does).
void wakeForPosted(Engine& e);

}  // namespace bas
