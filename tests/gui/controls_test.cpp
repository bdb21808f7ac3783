// Controls through the window system's object interface, in process on the
// offscreen platform: controls inside a form's client area, the order of
// the events a user's mouse raises on them, Return and Escape pressing a
// form's default and cancel buttons, and the tooltip of a hint.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/window.h"

namespace {

using bas::Method;
using bas::ObjectId;
using bas::Prop;
using bas::WidgetValue;
using bas::WindowEvent;

// Records "object Name v0 v1 ..." for each event but mouse moves and paints.
class Recorder : public bas::EventSink {
 public:
  void event(ObjectId id, WindowEvent ev, bas::EventArgs& args) override {
    if (ev == WindowEvent::MouseMove || ev == WindowEvent::Paint) return;
    std::string line = std::to_string(bas::objectClass(id)) + " " + bas::kEventName[static_cast<int>(ev)];
    for (int i = 0; i < args.count; ++i) line += " " + std::to_string(args.values[i]);
    log.push_back(line);
    if (onEvent) onEvent(id, ev);
  }
  std::vector<std::string> log;
  std::function<void(ObjectId, WindowEvent)> onEvent;
};

constexpr ObjectId kForm = bas::objectId(30, 0);
constexpr ObjectId kButton = bas::objectId(32, 1);
constexpr ObjectId kCancel = bas::objectId(32, 2);
constexpr ObjectId kCheck = bas::objectId(40, 3);
constexpr ObjectId kLabel = bas::objectId(31, 4);

struct ControlsFixture : testing::Test {
  ControlsFixture() {
    e.window.sink = &sink;
    ws = &bas::widgets(e);
    EXPECT_TRUE(ws->create(kForm, 30));
    ws->set(kForm, Prop::Caption, WidgetValue::str("controls"));
    for (int ev = 0; ev < bas::kEventCount; ++ev) ws->connect(kForm, static_cast<WindowEvent>(ev), true);
    for (auto [id, cls] : {std::pair{kButton, 32}, {kCancel, 32}, {kCheck, 40}, {kLabel, 31}}) {
      EXPECT_TRUE(ws->create(id, cls));
      ws->set(id, Prop::Parent, WidgetValue::obj(kForm));
      for (int ev = 0; ev < bas::kEventCount; ++ev) ws->connect(id, static_cast<WindowEvent>(ev), true);
    }
    place(kButton, 10, 10, 75, 25, "OK");
    place(kCancel, 100, 10, 75, 25, "Cancel");
    place(kCheck, 10, 50, 97, 17, "Check");
    place(kLabel, 10, 80, 65, 17, "Label");
    ws->set(kButton, Prop::Default, WidgetValue::num(1));
    ws->set(kCancel, Prop::Cancel, WidgetValue::num(1));
  }
  void place(ObjectId id, int l, int t, int w, int h, const char* caption) {
    ws->set(id, Prop::Left, WidgetValue::num(l));
    ws->set(id, Prop::Top, WidgetValue::num(t));
    ws->set(id, Prop::Width, WidgetValue::num(w));
    ws->set(id, Prop::Height, WidgetValue::num(h));
    ws->set(id, Prop::Caption, WidgetValue::str(caption));
  }
  QWidget* client() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == "controls") return w->findChild<QWidget*>();
    return nullptr;
  }
  // The widget of a control: the child of the client area at its place.
  QWidget* at(int x, int y) { return client()->childAt(x, y); }
  // Runs `input` inside a modal show that the form's sink ends (99 when it
  // does not within 3 s).
  int modal(std::function<void()> input) {
    QTimer::singleShot(0, input);
    QTimer::singleShot(3000, [this] { ws->set(kForm, Prop::ModalResult, WidgetValue::num(99)); });
    return static_cast<int>(ws->call(kForm, Method::ShowModal).number);
  }

  Recorder sink;
  bas::Engine e;
  bas::Widgets* ws = nullptr;
};

TEST_F(ControlsFixture, ControlsSitInTheClientAreaWhereTheyWerePut) {
  ws->call(kForm, Method::Show);
  QWidget* button = at(20, 20);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->geometry(), QRect(10, 10, 75, 25));
  EXPECT_EQ(qobject_cast<QPushButton*>(button)->text(), "OK");
  // Hidden with its Visible, shown again, moved to another container and back.
  ws->set(kButton, Prop::Visible, WidgetValue::num(0));
  EXPECT_FALSE(button->isVisible());
  ws->set(kButton, Prop::Visible, WidgetValue::num(-1));
  EXPECT_TRUE(button->isVisible());
  ws->set(kButton, Prop::Parent, WidgetValue::obj(0));
  EXPECT_FALSE(button->isVisible());
  ws->set(kButton, Prop::Parent, WidgetValue::obj(kForm));
  EXPECT_TRUE(button->isVisible());
  ws->call(kForm, Method::Hide);
}

TEST_F(ControlsFixture, MouseDownClickMouseUpThenTheDoubleClick) {
  sink.onEvent = [&](ObjectId id, WindowEvent ev) {
    if (id == kLabel && ev == WindowEvent::MouseUp && sink.log.size() > 4) ws->set(kForm, Prop::ModalResult, WidgetValue::num(3));
  };
  EXPECT_EQ(modal([&] {
              QTest::mouseClick(at(20, 20), Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
              QWidget* label = at(20, 85);
              QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
              QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
              QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
            }),
            3);
  // A click, then the second press (Qt's double-click event) and its release.
  const std::vector<std::string> expected = {
      "32 MouseDown 0 5 6 0", "32 Click", "32 MouseUp 0 5 6 0",
      "31 MouseDown 0 3 4 0", "31 Click", "31 MouseUp 0 3 4 0",
      "31 DblClick", "31 MouseDown 0 3 4 0", "31 MouseUp 0 3 4 0"};
  std::vector<std::string> got;
  for (const std::string& l : sink.log)
    if (l.rfind("30 ", 0) != 0) got.push_back(l);
  EXPECT_EQ(got, expected);
}

TEST_F(ControlsFixture, ACheckBoxReadsItsOwnState) {
  ws->call(kForm, Method::Show);
  auto* box = qobject_cast<QCheckBox*>(at(20, 55));
  ASSERT_NE(box, nullptr);
  ws->set(kCheck, Prop::Checked, WidgetValue::num(-1));
  EXPECT_EQ(ws->get(kCheck, Prop::Checked).number, 1);
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(ws->get(kCheck, Prop::Checked).number, 0);
  ws->call(kForm, Method::Hide);
}

TEST_F(ControlsFixture, ReturnAndEscapePressTheDefaultAndCancelButtons) {
  sink.onEvent = [&](ObjectId id, WindowEvent ev) {
    if (ev == WindowEvent::Click) ws->set(kForm, Prop::ModalResult, WidgetValue::num(id == kButton ? 1 : 2));
  };
  // The focus on the check box: the keys go to the form.
  EXPECT_EQ(modal([&] {
              at(20, 55)->setFocus();
              QTest::keyClick(at(20, 55), Qt::Key_Return);
            }),
            1);
  EXPECT_EQ(modal([&] { QTest::keyClick(client(), Qt::Key_Escape); }), 2);
  // Without a default button Return is a key like others.
  ws->set(kButton, Prop::Default, WidgetValue::num(0));
  sink.onEvent = [&](ObjectId, WindowEvent ev) {
    if (ev == WindowEvent::KeyUp) ws->set(kForm, Prop::ModalResult, WidgetValue::num(5));
  };
  EXPECT_EQ(modal([&] { QTest::keyClick(client(), Qt::Key_Return); }), 5);
}

TEST_F(ControlsFixture, TheTooltipIsTheShortPartOfTheHint) {
  ws->set(kLabel, Prop::Hint, WidgetValue::str("short|the long part"));
  ws->call(kForm, Method::Show);
  EXPECT_EQ(at(20, 85)->toolTip(), "");  // ShowHint off
  ws->set(kLabel, Prop::ShowHint, WidgetValue::num(1));
  EXPECT_EQ(at(20, 85)->toolTip(), "short");
  ws->call(kForm, Method::Hide);
}

}  // namespace
