// One engine's widgets inside the module: the implementation of Widgets
// (platform/window.h). Each object that has a window gets a wrapper, made by
// the class's factory; the wrapper turns property, method and event ids
// into its widget's behaviour. Everything an event tells the program goes
// through the engine's EventSink.
#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <array>
#include <bitset>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/window.h"

class QWidget;

namespace bas::qt {

class WidgetSet;

// Text crossing the boundary: program bytes are code page 1252.
QString fromProgramText(const std::string& bytes);
std::string toProgramText(const QString& text);

// A platform cursor shape for a standard cursor number (window.h).
Qt::CursorShape cursorShape(int standard);

// The modal waits of the process, innermost last: END in any program asks
// them all to return.
class ModalWaits {
 public:
  static ModalWaits& instance();
  void push(std::function<void()> quit) { quits_.push_back(std::move(quit)); }
  void pop() { quits_.pop_back(); }
  void quitAll();

 private:
  std::vector<std::function<void()>> quits_;
};

// The module's side of one object.
class Wrapper {
 public:
  Wrapper(WidgetSet& set, ObjectId id) : set_(set), id_(id) {}
  virtual ~Wrapper() = default;
  virtual QWidget* widget() = 0;
  virtual void set(Prop p, const WidgetValue& v) = 0;
  virtual WidgetValue get(Prop p) = 0;
  virtual WidgetValue call(Method m, const WidgetValue* args, int count) = 0;
  // The engine's pixels to show as the object's canvas (Widgets::showCanvas).
  virtual void showCanvas(const PixelImage*) {}
  virtual void setWindowShape(const std::vector<ShapeRect>&) {}

  ObjectId id() const { return id_; }
  void connect(WindowEvent ev, bool on) { connected_[static_cast<size_t>(ev)] = on; }
  bool connected(WindowEvent ev) const { return connected_[static_cast<size_t>(ev)]; }
  // Hands an event to the program if it is connected; returns whether it was.
  bool raise(WindowEvent ev, EventArgs& args);
  bool raise(WindowEvent ev) {
    EventArgs none;
    return raise(ev, none);
  }
  WidgetSet& owner() { return set_; }

 private:
  WidgetSet& set_;
  ObjectId id_;
  std::bitset<kEventCount> connected_;
};

class WidgetSet final : public Widgets {
 public:
  WidgetSet(EventSink* sink, bool waitless);
  ~WidgetSet() override;

  bool create(ObjectId id, int classCode) override;
  bool exists(ObjectId id) override { return find(id) != nullptr; }
  void set(ObjectId id, Prop p, const WidgetValue& v) override;
  WidgetValue get(ObjectId id, Prop p) override;
  WidgetValue call(ObjectId id, Method m, const WidgetValue* args, int count) override;
  void connect(ObjectId id, WindowEvent ev, bool on) override;
  void wake() override;
  void wakeAfter(int ms) override;
  void showCanvas(ObjectId id, const PixelImage* pixels) override {
    if (Wrapper* w = find(id)) w->showCanvas(pixels);
  }
  void setWindowShape(ObjectId id, const std::vector<ShapeRect>& shape) override {
    if (Wrapper* w = find(id)) w->setWindowShape(shape);
  }
  void watch(int fd, bool read, bool write) override;

  Wrapper* find(ObjectId id);
  EventSink* sink() { return sink_; }
  // Sandboxed runs: modal shows return at once.
  bool waitless() const { return waitless_; }

 private:
  EventSink* sink_;
  bool waitless_;
  bool woken_ = false;   // a call of the sink's pending() is on its way
  QObject context_;      // ends the calls on their way with the set
  QTimer wakeTimer_;     // the wake the engine's timers asked for
  std::map<ObjectId, std::unique_ptr<Wrapper>> objects_;
  // Descriptors watched for the engine: [0] readable, [1] writable.
  std::map<int, std::array<std::unique_ptr<QSocketNotifier>, 2>> watched_;
};

// The wrappers of each class the module knows.
std::unique_ptr<Wrapper> makeForm(WidgetSet& set, ObjectId id);
// Labels, buttons, panels, check boxes, radio buttons (platform/qt/
// controls.cpp); nullptr for other classes.
std::unique_ptr<Wrapper> makeControl(WidgetSet& set, ObjectId id, int classCode);

// Buttons that Return (the default button) or Escape (the cancel button)
// on their form presses carry these properties.
inline constexpr const char* kDefaultButton = "basrtDefault";
inline constexpr const char* kCancelButton = "basrtCancel";
// Presses the form's default or cancel button for Return or Escape; false
// when the key is neither or the form has no such button.
bool pressDialogButton(QWidget* client, int qtKey);

}  // namespace bas::qt
