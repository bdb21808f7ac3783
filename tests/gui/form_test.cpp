// Forms through the window system's object interface (platform/window.h), in
// process on the offscreen platform: the frame arithmetic, values stored and
// read back, the title bar, modal shows and the events a user's mouse and
// keys raise, as the engine's event sink receives them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/codepage.h"
#include "platform/colors.h"
#include "platform/window.h"

namespace {

using bas::Method;
using bas::Prop;
using bas::WidgetValue;
using bas::WindowEvent;

// Records every event as "Name v0 v1 ..." and runs the test's reaction.
class Recorder : public bas::EventSink {
 public:
  void event(bas::ObjectId, WindowEvent ev, bas::EventArgs& args) override {
    std::string line = bas::kEventName[static_cast<int>(ev)];
    for (int i = 0; i < args.count; ++i) line += " " + std::to_string(args.values[i]);
    log.push_back(line);
    auto it = reactions.find(ev);
    if (it != reactions.end()) it->second(args);
  }
  std::vector<std::string> log;
  std::map<WindowEvent, std::function<void(bas::EventArgs&)>> reactions;
  // The log without mouse moves (the offscreen pointer sends some).
  std::vector<std::string> withoutMoves() const {
    std::vector<std::string> out;
    for (const std::string& l : log)
      if (l.rfind("MouseMove", 0) != 0) out.push_back(l);
    return out;
  }
};

constexpr bas::ObjectId kForm = bas::objectId(30, 0);

struct FormFixture : testing::Test {
  FormFixture() {
    e.window.sink = &sink;
    ws = &bas::widgets(e);
    EXPECT_TRUE(ws->create(kForm, 30));
  }
  double num(Prop p, bas::ObjectId id = kForm) { return ws->get(id, p).number; }
  void setNum(Prop p, double v, bas::ObjectId id = kForm) { ws->set(id, p, WidgetValue::num(v)); }
  // The form's window and client area (the caption names the window).
  QWidget* window(const std::string& caption) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == QString::fromStdString(caption)) return w;
    return nullptr;
  }
  QWidget* client(const std::string& caption) {
    QWidget* w = window(caption);
    return w ? w->findChild<QWidget*>() : nullptr;
  }
  void connectAll() {
    for (int i = 0; i < bas::kEventCount; ++i) ws->connect(kForm, static_cast<WindowEvent>(i), true);
  }

  Recorder sink;
  bas::Engine e;
  bas::Widgets* ws = nullptr;
};

TEST_F(FormFixture, ANewFormHasTheDefaults) {
  EXPECT_EQ(num(Prop::Width), 320);
  EXPECT_EQ(num(Prop::Height), 240);
  EXPECT_EQ(num(Prop::ClientWidth), 320 - 8);
  EXPECT_EQ(num(Prop::ClientHeight), 240 - 8 - 19);
  EXPECT_EQ(ws->get(kForm, Prop::Color).int32(), static_cast<int32_t>(0x8000000F));
  EXPECT_EQ(num(Prop::BorderStyle), 2);
  EXPECT_EQ(num(Prop::BorderIcons), 7);
  EXPECT_EQ(num(Prop::Visible), 0);
  EXPECT_EQ(num(Prop::Enabled), 1);
}

TEST_F(FormFixture, WidthAndHeightIncludeTheFrameOfEachBorderStyle) {
  struct Case {
    int style, border, caption;
  } cases[] = {{0, 0, 0}, {1, 3, 19}, {2, 4, 19}, {3, 3, 19}, {4, 3, 15}, {5, 4, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    setNum(Prop::BorderStyle, c.style);
    setNum(Prop::Width, 300);
    setNum(Prop::Height, 200);
    EXPECT_EQ(num(Prop::ClientWidth), 300 - 2 * c.border);
    EXPECT_EQ(num(Prop::ClientHeight), 200 - 2 * c.border - c.caption);
    setNum(Prop::ClientWidth, 100);
    setNum(Prop::ClientHeight, 50);
    EXPECT_EQ(num(Prop::Width), 100 + 2 * c.border);
    EXPECT_EQ(num(Prop::Height), 50 + 2 * c.border + c.caption);
    // A menu bar takes its room from the client area.
    setNum(Prop::HasMenu, 1);
    EXPECT_EQ(num(Prop::ClientHeight), 50 - 19);
    setNum(Prop::HasMenu, 0);
  }
}

TEST_F(FormFixture, HidingTheTitleBarShrinksTheWindowOnceAndKeepsTheClientArea) {
  setNum(Prop::Height, 200);
  const double client = num(Prop::ClientHeight);
  setNum(Prop::TitleBar, 0);
  EXPECT_EQ(num(Prop::Height), 200 - 19);
  setNum(Prop::TitleBar, 0);  // no caption left to hide
  EXPECT_EQ(num(Prop::Height), 200 - 19);
  EXPECT_EQ(num(Prop::ClientHeight), client);
  setNum(Prop::TitleBar, 1);
  EXPECT_EQ(num(Prop::Height), 200);
  // A tool window keeps its title bar and its height.
  setNum(Prop::BorderStyle, 4);
  setNum(Prop::TitleBar, 0);
  EXPECT_EQ(num(Prop::Height), 200);
  EXPECT_EQ(num(Prop::TitleBar), 1);
}

TEST_F(FormFixture, ValuesReadBackAsSet) {
  for (uint32_t c : {0x8000000Fu, 0x800000FFu, 0x000000FFu, 0x12345678u, 0x1FFFFFFFu}) {
    setNum(Prop::Color, c);  // unsigned in, signed 32-bit out
    EXPECT_EQ(num(Prop::Color), static_cast<int32_t>(c));
  }
  // Every byte of a caption survives the screen, the undefined ones too.
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  ws->set(kForm, Prop::Caption, WidgetValue::str(bytes));
  EXPECT_EQ(ws->get(kForm, Prop::Caption).text, bytes);
  // And the screen shows the characters of code page 1252.
  ws->set(kForm, Prop::Caption, WidgetValue::str("caf\xE9 \x80 \x93x\x94"));
  EXPECT_NE(window("caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"), nullptr);
  setNum(Prop::Visible, -1);
  EXPECT_EQ(num(Prop::Visible), -1);
  setNum(Prop::Visible, 0);
  EXPECT_EQ(num(Prop::Visible), 0);
}

TEST_F(FormFixture, TheColourIsDrawnThroughTheSystemTable) {
  ws->set(kForm, Prop::Caption, WidgetValue::str("colours"));
  setNum(Prop::Color, static_cast<int32_t>(0x80000005u));  // the window colour: white
  ws->call(kForm, Method::Show);
  QImage shot = client("colours")->grab().toImage();
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(255, 255, 255));
  setNum(Prop::Color, 0x0000FF);  // red, as 0x00BBGGRR
  shot = client("colours")->grab().toImage();
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(255, 0, 0));
  ws->call(kForm, Method::Hide);
}

TEST_F(FormFixture, AClickHandlerSettingModalResultEndsTheModalShow) {
  connectAll();
  ws->set(kForm, Prop::Caption, WidgetValue::str("modal"));
  sink.reactions[WindowEvent::Click] = [&](bas::EventArgs&) { setNum(Prop::ModalResult, 6); };
  QTimer::singleShot(0, [&] { QTest::mouseClick(client("modal"), Qt::LeftButton, Qt::NoModifier, QPoint(10, 12)); });
  WidgetValue r = ws->call(kForm, Method::ShowModal);
  EXPECT_EQ(r.number, 6);
  EXPECT_EQ(num(Prop::Visible), 0);
  std::vector<std::string> expected = {"Show", "MouseDown 0 10 12 0", "Click", "MouseUp 0 10 12 0", "Close 1"};
  std::vector<std::string> got = sink.withoutMoves();
  got.erase(std::remove(got.begin(), got.end(), "Paint"), got.end());
  EXPECT_EQ(got, expected);
}

TEST_F(FormFixture, CtrlShiftAReachesTheKeyHandlers) {
  connectAll();
  ws->set(kForm, Prop::Caption, WidgetValue::str("keys"));
  sink.reactions[WindowEvent::KeyUp] = [&](bas::EventArgs&) { ws->call(kForm, Method::Close); };
  QTimer::singleShot(0, [&] {
    QTest::keyClick(client("keys"), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  });
  EXPECT_EQ(ws->call(kForm, Method::ShowModal).number, 2);  // closed: cancel
  std::vector<std::string> got;
  for (const std::string& l : sink.log)
    if (l.rfind("Key", 0) == 0) got.push_back(l);
  // The keyboard's own order: each modifier goes down with its own key.
  EXPECT_EQ(got, (std::vector<std::string>{"KeyDown 16 256", "KeyDown 17 257", "KeyDown 65 257", "KeyPress 1",
                                           "KeyUp 65 257", "KeyUp 17 256", "KeyUp 16 0"}));
}

TEST_F(FormFixture, TheCloseEventDecidesWhatClosingDoes) {
  ws->connect(kForm, WindowEvent::Close, true);
  int action = 0;
  sink.reactions[WindowEvent::Close] = [&](bas::EventArgs& a) { a.values[0] = action; };
  ws->call(kForm, Method::Show);
  ws->call(kForm, Method::Close);  // caNone: stays open
  EXPECT_NE(num(Prop::Visible), 0);
  action = 2;  // caFree: the form is kept, hidden
  ws->call(kForm, Method::Close);
  EXPECT_EQ(num(Prop::Visible), 0);
  EXPECT_TRUE(ws->exists(kForm));
  // A modal form that the Close event keeps open goes on waiting.
  int asked = 0;
  sink.reactions[WindowEvent::Close] = [&](bas::EventArgs& a) { a.values[0] = ++asked == 1 ? 0 : 1; };
  QTimer::singleShot(0, [&] { setNum(Prop::ModalResult, 4); });
  QTimer::singleShot(20, [&] { setNum(Prop::ModalResult, 5); });
  EXPECT_EQ(ws->call(kForm, Method::ShowModal).number, 5);
  EXPECT_EQ(asked, 2);
}

TEST_F(FormFixture, EndingTheProgramEndsItsModalWaits) {
  QTimer::singleShot(0, [&] { e.window.system->quitModalLoops(); });
  EXPECT_EQ(ws->call(kForm, Method::ShowModal).number, 0);
  EXPECT_EQ(num(Prop::Visible), 0);
}

TEST_F(FormFixture, ASandboxedModalShowReturnsAtOnce) {
  bas::EngineOptions options;
  options.sandbox = true;
  bas::Engine sandboxed(options);
  bas::Widgets& w = bas::widgets(sandboxed);
  ASSERT_TRUE(w.create(kForm, 30));
  EXPECT_EQ(w.call(kForm, Method::ShowModal).number, 0);
}

// Under a real X server without a window manager (tests/gui/xvfb_gui.sh):
// xdotool moves the real pointer, types Ctrl+Shift+A and clicks into a form
// shown modally; the events reach the sink with the key codes, shift states
// and client positions a program's handlers get, and the click's modal
// result ends the wait. With BASRT_SNAP set, a picture of the screen is
// saved there while the form is shown.
TEST_F(FormFixture, RealInputUnderX11) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the X11 platform";
  connectAll();
  ws->set(kForm, Prop::Caption, WidgetValue::str("Real input \x96 caf\xE9"));
  setNum(Prop::Left, 100);
  setNum(Prop::Top, 80);
  setNum(Prop::ClientWidth, 240);
  setNum(Prop::ClientHeight, 120);
  setNum(Prop::Color, 0x00C08040);  // a blue: 0x00BBGGRR
  sink.reactions[WindowEvent::Click] = [&](bas::EventArgs&) { setNum(Prop::ModalResult, 7); };
  const QByteArray snap = qgetenv("BASRT_SNAP");
  QTimer::singleShot(300, [&] {
    if (!snap.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0, 80, 60, 300, 200).save(QString(snap));
    // The client area starts at the border (4) and the caption (19).
    ASSERT_EQ(std::system("xdotool mousemove 154 143 sleep 0.2 key ctrl+shift+a sleep 0.2 click 1"), 0);
  });
  EXPECT_EQ(ws->call(kForm, Method::ShowModal).number, 7);
  std::vector<std::string> got;
  for (const std::string& l : sink.withoutMoves())
    if (l != "Paint" && l != "Resize") got.push_back(l);
  // xdotool lets the modifiers go first; each key-up has the shift state
  // of the keys still held.
  EXPECT_EQ(got, (std::vector<std::string>{"Show", "KeyDown 17 1", "KeyDown 16 257", "KeyDown 65 257", "KeyPress 1",
                                           "KeyUp 16 1", "KeyUp 17 0", "KeyUp 65 0", "MouseDown 0 50 40 0", "Click",
                                           "MouseUp 0 50 40 0", "Close 1"}));
}

TEST(Widgets, BelongToTheirEngine) {
  const int before = QApplication::topLevelWidgets().size();
  {
    bas::Engine a, b;
    bas::widgets(a).create(kForm, 30);
    bas::widgets(b).create(kForm, 30);
    bas::widgets(a).set(kForm, Prop::Width, WidgetValue::num(111));
    EXPECT_EQ(bas::widgets(b).get(kForm, Prop::Width).number, 320);
    EXPECT_FALSE(bas::widgets(a).create(kForm, 30));                 // one widget per object
    EXPECT_FALSE(bas::widgets(a).create(bas::objectId(99, 0), 99));  // no such class
    EXPECT_EQ(bas::widgets(a).get(bas::objectId(30, 7), Prop::Width).number, 0);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before + 2);
  }
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST(CodePage, TranslatesEveryByteAndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(bas::cp1252::fromUtf8(bas::cp1252::toUtf8(all)), all);
  EXPECT_EQ(bas::cp1252::toUtf8("\x80\xE9"), "\xE2\x82\xAC\xC3\xA9");
  EXPECT_EQ(bas::cp1252::fromUtf8("\xE2\x82\xAC \xE4\xB8\xAD \xFF"), "\x80 ? ?");
  EXPECT_FALSE(bas::cp1252::defined(0x81));
  EXPECT_TRUE(bas::cp1252::defined(0x80));
}

TEST(Colours, SystemColoursComeFromTheTable) {
  EXPECT_EQ(bas::color::toRgb(0x8000000F), 0xD4D0C8u);
  EXPECT_EQ(bas::color::toRgb(0x80000005), 0xFFFFFFu);
  EXPECT_EQ(bas::color::toRgb(0x800000FF), 0u);  // beyond the table
  EXPECT_EQ(bas::color::toRgb(0x00336699), 0x996633u);
  EXPECT_EQ(bas::color::fromRgb(0x996633), 0x336699u);
}

}  // namespace
