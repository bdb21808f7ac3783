// Dialogs and the event bridge, driven in-process: an engine runs a program
// while Qt Test acts as the user on the modal dialog on screen (mouse
// clicks, keys, the close box), on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

#include "engine/engine.h"
#include "platform/event_bridge.h"
#include "tools/asm.h"

namespace {

using Step = std::function<void(QWidget& dialog)>;

// Acts on the modal dialogs of a running program, one step each time a
// dialog is on screen. The next look is scheduled before a step runs, so
// steps go on while an earlier step waits inside a nested modal loop.
class User {
 public:
  explicit User(std::deque<Step> steps) : steps_(std::move(steps)) { schedule(0); }
  User(const User&) = delete;
  User& operator=(const User&) = delete;
  bool done() const { return steps_.empty(); }

 private:
  // Timers belong to context_, so none outlives the user.
  void schedule(int ms) { QTimer::singleShot(ms, &context_, [this] { look(); }); }
  void look() {
    if (steps_.empty()) return;
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return schedule(5);
    Step step = std::move(steps_.front());
    steps_.pop_front();
    schedule(20);
    step(*w);
  }
  std::deque<Step> steps_;
  QObject context_;
};

struct Outcome {
  int exitCode;
  std::string out;
};

// Runs a program source in an engine of this process. `steps` may use the
// engine (to run program code as an event would).
Outcome runWithUser(const std::string& source, bas::Engine& e, std::deque<Step> steps) {
  bas::AsmResult a = bas::assemble(source, "test");
  EXPECT_TRUE(a.ok) << a.error;
  User user(std::move(steps));
  testing::internal::CaptureStdout();
  int code = e.runProgram(a.image, {"/tmp/prog"});
  std::string out = testing::internal::GetCapturedStdout();
  std::erase(out, '\r');
  EXPECT_TRUE(user.done()) << "the program ended before every step ran";
  return {code, out};
}

Outcome runWithUser(const std::string& source, std::deque<Step> steps) {
  bas::Engine e;
  return runWithUser(source, e, std::move(steps));
}

QList<QPushButton*> buttonsOf(QWidget& dialog) {
  return dialog.findChildren<QPushButton*>();
}

QPushButton* button(QWidget& dialog, const QString& text) {
  for (QPushButton* b : buttonsOf(dialog))
    if (b->text().remove('&') == text) return b;
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

Step click(const QString& text) {
  return [text](QWidget& d) {
    if (QPushButton* b = button(d, text)) QTest::mouseClick(b, Qt::LeftButton);
  };
}

// Types a key into the dialog once it has the keyboard.
Step key(Qt::Key k) {
  return [k](QWidget& d) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, k);
  };
}

// The position of the statement PRINT {"marker"} in an image.
uint32_t printStatementOf(const std::string& source, const std::string& marker) {
  bas::AsmResult a = bas::assemble(source, "test");
  std::string bytes(a.image.begin(), a.image.end());
  size_t at = bytes.find(marker);
  EXPECT_NE(at, std::string::npos);
  return static_cast<uint32_t>(at - 6);  // 00 02 | 02 00 len16 | text
}

struct ButtonCase {
  int bits;
  QStringList shown;
  QString press;
  const char* result;
};

TEST(MessageDialog, ShowsExactlyTheButtonsOfTheBitSet) {
  const ButtonCase cases[] = {
      {3, {"Yes", "No"}, "No", "7\n"},
      {48, {"Abort", "Help"}, "Abort", "3\n"},
      {0, {"OK"}, "OK", "1\n"},
      {8 + 256 + 1024, {"Cancel", "All"}, "All", "8\n"},
  };
  for (const ButtonCase& c : cases) {
    QStringList shown;
    bool helpKeptItOpen = true;
    Step look = [&](QWidget& d) {
      EXPECT_EQ(d.windowTitle(), "Confirm");
      for (QPushButton* b : buttonsOf(d)) shown << b->text().remove('&');
      if (QPushButton* help = shown.contains("Help") ? button(d, "Help") : nullptr) {
        QTest::mouseClick(help, Qt::LeftButton);
        helpKeptItOpen = d.isVisible();
      }
      QTest::mouseClick(button(d, c.press), Qt::LeftButton);
    };
    Outcome o = runWithUser(".main\n PRINT {DLGRESULT {\"q\"} {3} {" + std::to_string(c.bits) + "} {0}} 1\n",
                            {look});
    EXPECT_EQ(shown, c.shown) << c.bits;
    EXPECT_TRUE(helpKeptItOpen) << c.bits;
    EXPECT_EQ(o.out, c.result) << c.bits;
    EXPECT_EQ(o.exitCode, 0);
  }
}

TEST(MessageDialog, KeyboardAndCloseBox) {
  const char* yesNo = ".main\n PRINT {DLGRESULT {\"q\"} {3} {3} {0}} 1\n";
  EXPECT_EQ(runWithUser(yesNo, {key(Qt::Key_Return)}).out, "6\n");  // the default, Yes
  EXPECT_EQ(runWithUser(yesNo, {key(Qt::Key_Escape)}).out, "7\n");  // Escape chooses No
  EXPECT_EQ(runWithUser(yesNo, {[](QWidget& d) { d.close(); }}).out, "2\n");
  // Tab moves the focus to No, Space presses it.
  EXPECT_EQ(runWithUser(yesNo, {key(Qt::Key_Tab), key(Qt::Key_Space)}).out, "7\n");
  // A Yes/No message box can only be answered with a button.
  const char* box = ".main\n PRINT {MSGBOXRESULT {\"q\"} {\"c\"} {4}} 1\n";
  bool stayed = false;
  Step refuse = [&](QWidget& d) {
    QTest::keyClick(&d, Qt::Key_Escape);
    d.close();
    stayed = d.isVisible();
  };
  EXPECT_EQ(runWithUser(box, {refuse, click("No")}).out, "7\n");
  EXPECT_TRUE(stayed);
}

TEST(ApplicationCursor, FollowsScreenCursorWhileDialogsWait) {
  std::vector<int> shapes;
  Step record = [&](QWidget& d) {
    const QCursor* c = QApplication::overrideCursor();
    shapes.push_back(c ? c->shape() : -1);
    QTest::mouseClick(button(d, "OK"), Qt::LeftButton);
  };
  const char* src = R"(.main
    SCREENCURSOR {-11}
    SHOWMESSAGE {"wait"}
    SCREENCURSORS {3} {CURSORHANDLE {-21}}
    SCREENCURSOR {3}
    SHOWMESSAGE {"hand"}
    SCREENCURSOR {0}
    SHOWMESSAGE {"default"}
  )";
  runWithUser(src, {record, record, record});
  EXPECT_EQ(shapes, (std::vector<int>{Qt::WaitCursor, Qt::PointingHandCursor, -1}));
}

// Program code run from inside a modal loop, as a platform event runs a
// handler: the handler at "handler" shows a dialog of its own (a nested
// modal loop), and the outer dialog goes on waiting when it returns.
const char* kNested = R"(.main
  PRINT {DLGRESULT {"outer"} {3} {3} {0}} 1
  PRINT {"after"} 1
  LEAVE
  PRINT {"handler"} 1
  PRINT {MSGBOXRESULT {"inner"} {"c"} {1}} 1
  LEAVE
  PRINT {"failing"} 1
  SHOWMESSAGE {1 0 mod}
  PRINT {"not reached"} 1
  LEAVE
  PRINT {"ending"} 1
  END
)";

Step runHandler(bas::Engine& e, const char* marker) {
  uint32_t pos = printStatementOf(kNested, marker);
  return [&e, pos](QWidget&) {
    bas::runEventCode(e, [&] {
      e.code.seek(pos);
      bas::run(e);
    });
  };
}

TEST(EventBridge, NestedModalLoopRunsProgramCodeAndReturns) {
  bas::Engine e;
  Outcome o = runWithUser(kNested, e, {runHandler(e, "handler"), click("Cancel"), click("No")});
  EXPECT_EQ(o.out, "handler\n2\n7\nafter\n");
  EXPECT_EQ(o.exitCode, 0);
}

TEST(EventBridge, ErrorInHandlerEndsOnlyTheHandler) {
  bas::Engine e;
  Outcome o = runWithUser(kNested, e, {runHandler(e, "failing"), click("Yes")});
  EXPECT_EQ(o.out, "failing\n6\nafter\n");
  EXPECT_EQ(o.exitCode, 0);
}

TEST(EventBridge, EndInHandlerEndsTheProgramOnceTheLoopsReturn) {
  bas::Engine e;
  // The handler shows a dialog and ENDs inside a second, nested handler.
  Outcome o = runWithUser(kNested, e, {runHandler(e, "handler"), runHandler(e, "ending")});
  EXPECT_EQ(o.out, "handler\nending\n");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// DOEVENTS delivers the events pending at that moment, and the program code
// they run, inside the statement.
const char* kDoEvents = R"(.main
  PRINT {SCREENWIDTH} 1
  DOEVENTS
  PRINT {"after"} 1
  LEAVE
  PRINT {"event"} 1
  LEAVE
  PRINT {"ending"} 1
  END
)";

Outcome runWithPendingEvent(const char* marker) {
  bas::Engine e;
  uint32_t pos = printStatementOf(kDoEvents, marker);
  QObject context;
  QMetaObject::invokeMethod(
      &context,
      [&e, pos] {
        bas::runEventCode(e, [&] {
          e.code.seek(pos);
          bas::run(e);
        });
      },
      Qt::QueuedConnection);
  return runWithUser(kDoEvents, e, {});
}

TEST(DoEvents, RunsThePendingEventsHandlers) {
  Outcome o = runWithPendingEvent("event");
  EXPECT_EQ(o.out, "800\nevent\nafter\n");
  EXPECT_EQ(o.exitCode, 0);
}

TEST(DoEvents, EndInAHandlerEndsTheProgramAfterTheStatement) {
  Outcome o = runWithPendingEvent("ending");
  EXPECT_EQ(o.out, "800\nending\n");
  EXPECT_EQ(o.exitCode, 0);
}

TEST(Mouse, ScreenPositionAndTheLastPositionAnEventReported) {
  bas::Engine e;
  QCursor::setPos(123, 45);
  QObject context;
  const char* src = R"(.main
    PRINT {MOUSESCREENX} 1
    PRINT {MOUSESCREENY} 1
    PRINT {MOUSEX} 1
    DOEVENTS
    PRINT {MOUSEX} 1
    PRINT {MOUSEY} 1
  )";
  // A window's mouse-move event records the position it reports.
  QMetaObject::invokeMethod(&context, [&e] { bas::recordPointer(e, 17, -3); }, Qt::QueuedConnection);
  Outcome o = runWithUser(src, e, {});
  EXPECT_EQ(o.out, "123\n45\n0\n17\n-3\n");
}

TEST(Sandbox, ASandboxedRunNeverWaitsForAUser) {
  bas::EngineOptions options;
  options.sandbox = true;
  bas::Engine e(options);
  Outcome o = runWithUser(".main\n PRINT {DLGRESULT {\"q\"} {3} {3} {0}} 1\n PRINT {MSGBOXRESULT {\"q\"} {\"c\"} {4}} 1\n", e, {});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out, "0\n0\n");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Off screen, unless a test run under a real X server asks for it.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);  // the engine's window system uses this one
  return RUN_ALL_TESTS();
}
