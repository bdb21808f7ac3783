// The windows of objects: making a widget when a member first needs one,
// passing stored values on, reading back what the user changed, and the
// event sink through which the widgets' events reach the program.
#include "objects/windows.h"

#include "classes/canvas.h"
#include "classes/timer.h"
#include "engine/engine.h"
#include "objects/control.h"
#include "objects/members.h"
#include "objects/messages.h"
#include "platform/event_bridge.h"

namespace bas {

namespace {

// The engine's side of the widgets' events. The module calls it inside a
// wait of the window system (a modal show, DOEVENTS, a dialog); program code
// runs nested in that wait, and END or an error never crosses back into the
// module's event loop (runEventCode).
class ObjectEvents final : public EventSink {
 public:
  explicit ObjectEvents(Engine& e) : e_(e) {}
  void event(ObjectId id, WindowEvent ev, EventArgs& args) override {
    const ObjectState& o = e_.objects;
    const int64_t record = objectNumber(id);
    if (record < 0 || static_cast<size_t>(record) >= o.records.size()) return;
    if (o.records[record].cls != objectClass(id)) return;
    runEventCode(e_, [&] { windowEvent(e_, static_cast<uint32_t>(record), ev, args); });
  }
  void pending() override {
    runEventCode(e_, [&] {
      processPostedMessages(e_);
      runDueTimers(e_);
    });
  }

 private:
  Engine& e_;
};

// The events a form's widget reports: all of them, since the engine decides
// what each does (a close without a handler still sets the closing state, a
// mouse move still records the pointer).
void connectEvents(Widgets& w, ObjectId id) {
  for (int ev = 0; ev < kEventCount; ++ev) w.connect(id, static_cast<WindowEvent>(ev), true);
}

// The value a widget shows: the stored one, or what the object shows
// instead: a control's container's colour; for a cursor above 0, the
// standard cursor its entry in the cursor table stands for.
WidgetValue storedValue(Engine& e, uint32_t record, uint16_t id) {
  const Instance& i = e.objects.records[record];
  if (kPropKind[id] == ValueKind::Text) return WidgetValue::str(propText(i, id));
  if (id == prop::Color) return WidgetValue::num(shownColor(e, record));
  const int32_t n = propNumber(i, id);
  if (id == prop::Cursor && n > 0) return WidgetValue::num(cursor::standardOf(cursorHandle(e, n)));
  return WidgetValue::num(n);
}

// What a new widget is told, in an order where each value finds the ones it
// depends on: the frame before the size, the size before the position.
constexpr uint16_t kPushOrder[] = {
    prop::BorderStyle, prop::TitleBar, prop::BorderIcons, prop::Width, prop::Height, prop::Left,
    prop::Top, prop::Caption, prop::Color, prop::Enabled, prop::Hint, prop::ShowHint, prop::Cursor,
    prop::AutoScroll, prop::KeyPreview, prop::FormStyle,
    // Controls.
    prop::TabOrder, prop::Alignment, prop::Layout, prop::WordWrap, prop::Transparent, prop::Escapement,
    prop::TextStyle, prop::UpperColor, prop::LowerColor, prop::Default, prop::Cancel, prop::Spacing,
    prop::Down, prop::Flat, prop::Checked, prop::BevelInner, prop::BevelOuter, prop::BevelWidth, prop::AutoSize,
};

void pushStored(Engine& e, uint32_t record) {
  Widgets& w = *e.window.widgets;
  const Instance& i = e.objects.records[record];
  const ObjectId id = widgetId(i, record);
  const int64_t parent = parentRecord(i);
  if (parent >= 0) {
    const Instance& p = e.objects.records[parent];
    w.set(id, Prop::Parent, WidgetValue::obj(widgetId(p, static_cast<uint32_t>(parent))));
  }
  for (uint16_t p : kPushOrder) {
    if (p == prop::TitleBar) {
      if (i.data && i.data->captionHidden) w.set(id, Prop::TitleBar, WidgetValue::num(0));
      continue;
    }
    w.set(id, static_cast<Prop>(p), storedValue(e, record, p));
  }
  // A control shows as soon as it is in a shown container; a form waits
  // for its Show.
  if (isControl(i.cls)) w.set(id, Prop::Visible, storedValue(e, record, prop::Visible));
}

}  // namespace

Widgets& objectWidgets(Engine& e) {
  ObjectState& o = e.objects;
  const bool opening = !o.sink;
  if (opening) {
    o.sink = std::make_unique<ObjectEvents>(e);
    e.window.sink = o.sink.get();
  }
  Widgets& w = widgets(e);
  // Sockets that notify are watched from the first round on.
  if (!o.posted.empty() || (opening && !e.sockets.open.empty())) w.wake();
  if (!o.timers.empty()) scheduleTimerWake(e);
  return w;
}

void needWidget(Engine& e, uint32_t record) {
  if (hasWidget(e.objects.records[record])) return;
  // A control's widget is made inside its container's.
  const int64_t parent = parentRecord(e.objects.records[record]);
  if (isControl(e.objects.records[record].cls) && (parent < 0 || !hasWidget(e.objects.records[parent]))) return;
  Widgets& w = objectWidgets(e);
  Instance& i = e.objects.records[record];
  const ObjectId id = widgetId(i, record);
  if (!w.create(id, i.cls)) return;  // a class the module does not show yet
  i.widget = 1;
  pushStored(e, record);
  pushFont(e, record);
  if (i.data && i.data->ownerRecord) {
    const uint32_t owner = i.data->ownerRecord - 1;
    needWidget(e, owner);
    const Instance& o = e.objects.records[owner];
    w.set(widgetId(e.objects.records[record], record), Prop::Owner, WidgetValue::obj(widgetId(o, owner)));
  }
  const Instance& made = e.objects.records[record];
  if (propNumber(made, prop::Position) == 4) w.call(id, Method::Center);
  // Events only now: giving the widget its values is no resize of the program's.
  connectEvents(w, id);
  if (int32_t state = propNumber(made, prop::WindowState)) w.set(id, Prop::WindowState, WidgetValue::num(state));
  canvasChanged(e, record);  // what was drawn before the window existed
  pushWindowShape(e, record);
  childWidgets(e, record);
}

void pushProperty(Engine& e, uint32_t record, uint16_t id) {
  const Instance& i = e.objects.records[record];
  if (!hasWidget(i) || !prop::onWidget(id)) return;
  setWidget(e, record, static_cast<Prop>(id), storedValue(e, record, id));
}

void pushFont(Engine& e, uint32_t record) {
  Instance& i = e.objects.records[record];
  if (!hasWidget(i)) return;
  const FontValue f = shownFont(e, record);
  Widgets& w = *e.window.widgets;
  const ObjectId id = widgetId(i, record);
  w.set(id, Prop::FontName, WidgetValue::str(f.name));
  w.set(id, Prop::FontSize, WidgetValue::num(f.size));
  w.set(id, Prop::FontColor, WidgetValue::num(f.color));
  w.set(id, Prop::FontStyle, WidgetValue::num(f.styles));
  w.set(id, Prop::FontCharset, WidgetValue::num(f.charset));
  w.set(id, Prop::FontPitch, WidgetValue::num(f.pitch));
}

int32_t liveNumber(Engine& e, uint32_t record, Prop p, int32_t stored) {
  const Instance& i = e.objects.records[record];
  if (!hasWidget(i)) return stored;
  return e.window.widgets->get(widgetId(i, record), p).int32();
}

WidgetValue callWidget(Engine& e, uint32_t record, Method m) {
  const Instance& i = e.objects.records[record];
  if (!hasWidget(i)) return WidgetValue();
  WidgetValue v = e.window.widgets->call(widgetId(i, record), m);
  afterWait(e);
  return v;
}

void setWidget(Engine& e, uint32_t record, Prop p, const WidgetValue& v) {
  const Instance& i = e.objects.records[record];
  if (!hasWidget(i)) return;
  e.window.widgets->set(widgetId(i, record), p, v);
  afterWait(e);
}

FrameMetrics formFrame(const Instance& i) {
  const bool titleBar = !(i.data && i.data->captionHidden);
  return frameMetrics(propNumber(i, prop::BorderStyle), titleBar, false);
}

void wakeForPosted(Engine& e) {
  if (e.window.widgets) e.window.widgets->wake();
}

}  // namespace bas
