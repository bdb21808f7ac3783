// The window system module: the Qt application, created when the engine
// first needs a window, and the WindowSystem the engine calls.
//
// Nothing here may abort the process: before the application is created we
// find out which platform Qt would use and whether it can work here (its
// plugin is installed, the display answers), and report what is missing
// instead.
#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef BASRT_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "platform/qt/canvas.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/message_dialog.h"
#include "platform/qt/test_responder.h"
#include "platform/qt/widget_set.h"
#include "platform/window.h"

namespace bas::qt {

Qt::CursorShape cursorShape(int standard) {
  switch (standard) {
    case cursor::None: return Qt::BlankCursor;
    case cursor::Cross: return Qt::CrossCursor;
    case cursor::IBeam: return Qt::IBeamCursor;
    case cursor::Size: case cursor::SizeAll: return Qt::SizeAllCursor;
    case cursor::SizeNESW: return Qt::SizeBDiagCursor;
    case cursor::SizeNS: return Qt::SizeVerCursor;
    case cursor::SizeNWSE: return Qt::SizeFDiagCursor;
    case cursor::SizeWE: return Qt::SizeHorCursor;
    case cursor::UpArrow: return Qt::UpArrowCursor;
    case cursor::HourGlass: case cursor::SqlWait: return Qt::WaitCursor;
    case cursor::Drag: return Qt::DragMoveCursor;
    case cursor::MultiDrag: return Qt::DragCopyCursor;
    case cursor::NoDrop: case cursor::No: return Qt::ForbiddenCursor;
    case cursor::HSplit: return Qt::SplitHCursor;
    case cursor::VSplit: return Qt::SplitVCursor;
    case cursor::AppStart: return Qt::BusyCursor;
    case cursor::Help: return Qt::WhatsThisCursor;
    case cursor::HandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;  // the arrows, and cursors we cannot show
  }
}

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool platformPluginInstalled(const QString& name) {
  for (const QString& dir : QCoreApplication::libraryPaths())
    if (QFileInfo::exists(dir + "/platforms/libq" + name + ".so")) return true;
  return false;
}

// The platform Qt would choose, with its options: the first one
// QT_QPA_PLATFORM names, else Wayland in a Wayland session that has its
// plugin, else X11.
QString choosePlatform() {
  QString named = QString::fromLocal8Bit(env("QT_QPA_PLATFORM")).section(';', 0, 0);
  if (!named.isEmpty()) return named;
  if (env("XDG_SESSION_TYPE") == "wayland" && !env("WAYLAND_DISPLAY").empty() &&
      platformPluginInstalled("wayland"))
    return "wayland";
  return "xcb";
}

// Empty when the platform can start here, else what is missing.
std::string platformProblem(const QString& platform) {
  if (!platformPluginInstalled(platform))
    return "the Qt platform plugin \"" + platform.toStdString() + "\" is not installed";
  if (platform == "xcb") {
    std::string display = env("DISPLAY");
    if (display.empty())
      return env("WAYLAND_DISPLAY").empty() ? "no display (DISPLAY and WAYLAND_DISPLAY are not set)"
                                            : "DISPLAY is not set";
#ifdef BASRT_HAVE_XCB
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool failed = xcb_connection_has_error(c) != 0;
    xcb_disconnect(c);
    if (failed) return "cannot connect to the X display " + display;
#endif
  } else if (platform.startsWith("wayland")) {
    std::string name = env("WAYLAND_DISPLAY");
    if (name.empty()) return "WAYLAND_DISPLAY is not set";
    std::string path = name[0] == '/' ? name : env("XDG_RUNTIME_DIR") + "/" + name;
    if (!QFileInfo::exists(QString::fromStdString(path))) return "no Wayland display at " + path;
  }
  return "";
}

// Qt's messages: its warnings and notes are about Qt, not about the
// program, and stay quiet; critical ones go to standard error. A fatal one
// while the application starts ends the process with our message and exit
// code 1 instead of an abort.
bool starting = false;
void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  std::fprintf(stderr, "%s%s\n", type == QtFatalMsg && starting ? "Cannot open the display: " : "",
               msg.toLocal8Bit().constData());
  std::fflush(stderr);
  if (type == QtFatalMsg && starting) std::_Exit(1);
}

QApplication* createApplication(const char* platform, std::string& error) {
  const QString chosen = platform ? QString::fromLatin1(platform) : choosePlatform();
  error = platformProblem(chosen.section(':', 0, 0));
  if (!error.empty()) return nullptr;
  static std::string platformArg = chosen.toStdString();
  static char arg0[] = "basrt", arg1[] = "-platform";
  static char* argv[] = {arg0, arg1, platformArg.data(), nullptr};
  static int argc = 3;
  qInstallMessageHandler(messageHandler);
  starting = true;
  auto* app = new QApplication(argc, argv);
  starting = false;
  // The application lives until the process ends, shared by every engine
  // of the process; windows go with the process.
  return app;
}

// Every image of an icon file, smallest first, as one icon.
QIcon iconFromFile(const std::vector<uint8_t>& file) {
  QByteArray bytes(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  std::vector<QImage> images;
  for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
    QImage image = reader.read();
    if (!image.isNull()) images.push_back(image);
  }
  std::sort(images.begin(), images.end(), [](const QImage& a, const QImage& b) { return a.width() < b.width(); });
  QIcon icon;
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

class QtWindowSystem final : public WindowSystem {
 public:
  void showMessage(const std::string& text, const std::string& caption) override {
    run(simpleMessageRequest(fromProgramText(text), fromProgramText(caption)));
  }
  int messageBox(const std::string& text, const std::string& caption, uint32_t style) override {
    return run(messageBoxRequest(fromProgramText(text), fromProgramText(caption), style));
  }
  int messageDialog(const std::string& text, int kind, uint32_t buttons, int /*helpContext*/,
                    const std::string& title) override {
    return run(messageDialogRequest(fromProgramText(text), kind, buttons, fromProgramText(title)));
  }
  bool fileDialog(FileDialogRequest& request) override { return runFileDialog(request, responder_); }
  void processEvents() override { QApplication::processEvents(QEventLoop::AllEvents); }
  void quitModalLoops() override { ModalWaits::instance().quitAll(); }
  void setApplicationCursor(int number, int32_t handle) override {
    if (number == cursor::Default) {
      if (overriding_) QApplication::restoreOverrideCursor();
      overriding_ = false;
      return;
    }
    QCursor shape(cursorShape(cursor::standardOf(handle)));
    if (overriding_) QApplication::changeOverrideCursor(shape);
    else QApplication::setOverrideCursor(shape);
    overriding_ = true;
  }
  int screenWidth() override { return screenGeometry().width(); }
  int screenHeight() override { return screenGeometry().height(); }
  int mouseScreenX() override { return QCursor::pos().x(); }
  int mouseScreenY() override { return QCursor::pos().y(); }
  void setApplicationIcon(const std::vector<uint8_t>& iconFile) override {
    QIcon icon = iconFromFile(iconFile);
    if (icon.isNull()) return;  // unreadable: the default icon stays
    QApplication::setWindowIcon(icon);
    describeApplicationIcon(icon);
  }
  std::unique_ptr<Widgets> openWidgets(EventSink* sink, bool waitless) override {
    return std::make_unique<WidgetSet>(sink, waitless);
  }
  void drawText(PixelImage& pixels, int x, int y, const CanvasText& text, int clipLeft, int clipTop, int clipRight,
                int clipBottom) override {
    drawCanvasText(pixels, x, y, text, QRect(QPoint(clipLeft, clipTop), QPoint(clipRight - 1, clipBottom - 1)));
  }
  TextExtent measureText(const CanvasText& text) override { return measureCanvasText(text); }
  bool decodePicture(const std::string& bytes, const char* format, PixelImage& out, std::string& error) override {
    return decodeCanvasPicture(bytes, format, out, error);
  }

 private:
  // Shows a modal dialog and waits, events going on, until it is answered.
  int run(const DialogRequest& request) {
    MessageDialog dialog(request);
    ModalWaits::instance().push([&dialog] { dialog.done(kResultNone); });
    responder_.attach(dialog);
    int result = dialog.exec();
    ModalWaits::instance().pop();
    return result;
  }
  static QRect screenGeometry() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect();
  }

  bool overriding_ = false;
  TestResponder responder_;
};

}  // namespace
}  // namespace bas::qt

// The module's entry point (see platform/window.h).
extern "C" bas::WindowSystem* basrt_window_system_v2(const char* platform, std::string* error) {
  static bas::qt::QtWindowSystem* system = nullptr;
  if (QApplication::instance() && platform && QGuiApplication::platformName() != QLatin1String(platform)) {
    *error = "the window system is open on the platform \"" + QGuiApplication::platformName().toStdString() + "\"";
    return nullptr;
  }
  if (system) return system;
  if (!QApplication::instance() && !bas::qt::createApplication(platform, *error)) return nullptr;
  qInstallMessageHandler(bas::qt::messageHandler);
  system = new bas::qt::QtWindowSystem;
  return system;
}
