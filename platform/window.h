// The window system as the engine sees it: message boxes and dialogs,
// message processing, the application cursor, the screen and the mouse.
//
// The engine core never links a GUI toolkit. The window system lives in a
// shared module (libbasrt_qt.so, built next to the engine) that is loaded
// with dlopen by the first statement that needs it, so a console program
// that never shows a window starts without loading Qt and runs without a
// display. This header is Qt-free: the core uses `WindowSystem`, the module
// implements it and hands it out through its entry point.
//
// Program state that belongs to the window system but needs no display (the
// cursor number and cursor table, the last pointer position, the
// application title) is kept engine-side in `WindowState`, so it works the
// same with or without a window system, and many engines can share the one
// process-wide module.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "platform/pixel_image.h"

namespace bas {

class Engine;

// Message dialog kinds (the dialog type operand of MESSAGEDLG and DLGRESULT).
enum DialogKind { kDlgWarning = 0, kDlgError = 1, kDlgInformation = 2, kDlgConfirmation = 3, kDlgCustom = 4 };

// Button bits of MESSAGEDLG and DLGRESULT; 0 means OK alone.
enum DialogButton : uint32_t {
  kBtnYes = 1, kBtnNo = 2, kBtnOk = 4, kBtnCancel = 8, kBtnHelp = 16,
  kBtnAbort = 32, kBtnRetry = 64, kBtnIgnore = 128, kBtnAll = 256,
};

// Results of dialogs and message boxes: the button chosen.
enum DialogResult {
  kResultNone = 0, kResultOk = 1, kResultCancel = 2, kResultAbort = 3, kResultRetry = 4,
  kResultIgnore = 5, kResultYes = 6, kResultNo = 7, kResultAll = 8,
  kResultTryAgain = 10, kResultContinue = 11,
};

// Message box style bits (MESSAGEBOX, MSGBOXRESULT and the error box).
namespace mb {
enum : uint32_t {
  ButtonMask = 0x0F, Ok = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4,
  RetryCancel = 5, CancelTryContinue = 6,
  IconMask = 0xF0, IconError = 0x10, IconQuestion = 0x20, IconWarning = 0x30, IconInformation = 0x40,
  DefaultMask = 0xF00, DefaultShift = 8,  // 0x000 first button .. 0x300 fourth
  HelpButton = 0x4000,
};
}

// Application cursor numbers: 0 the default (each window's own cursor), the
// standard shapes below 0, and numbers above 0 for cursors that the program
// registers in the cursor table.
namespace cursor {
enum : int {
  Default = 0, None = -1, Arrow = -2, Cross = -3, IBeam = -4, Size = -5, SizeNESW = -6,
  SizeNS = -7, SizeNWSE = -8, SizeWE = -9, UpArrow = -10, HourGlass = -11, Drag = -12,
  NoDrop = -13, HSplit = -14, VSplit = -15, MultiDrag = -16, SqlWait = -17, No = -18,
  AppStart = -19, Help = -20, HandPoint = -21, SizeAll = -22,
  Lowest = -22,
};
// Handles of the standard cursors: kStandardHandleBase - number, so the
// default (0) and arrow (-2) differ only in their number, as the platform's
// two arrow entries do.
inline constexpr int32_t kStandardHandleBase = 0x7F00;
inline constexpr bool isStandard(int n) { return n <= 0 && n >= Lowest; }
inline constexpr int32_t standardHandle(int n) { return kStandardHandleBase - n; }
// The standard cursor a handle stands for, or 1 for a handle we did not
// issue (shown as the arrow).
inline constexpr int standardOf(int32_t handle) {
  return handle >= kStandardHandleBase && handle <= kStandardHandleBase - Lowest
             ? kStandardHandleBase - handle
             : 1;
}
}  // namespace cursor

// ---------------------------------------------------------------------------
// Widgets: the program's objects that have a window.
//
// The object runtime (objects/) owns every object: its record, its stored
// values, its handler positions, its number. The module owns only widgets,
// made when a member first needs a window, and knows them by the engine's
// ObjectId. The vocabulary is the row list platform/window_ids.def: a
// property id, a method id or an event id means the same for every class,
// so the interface does not grow with the members; a class adds rows.

enum class Prop : uint8_t {
#define WINDOW_PROPERTY(name, kind) name,
#include "platform/window_ids.def"
};
enum class Method : uint8_t {
#define WINDOW_METHOD(name) name,
#include "platform/window_ids.def"
};
enum class WindowEvent : uint8_t {
#define WINDOW_EVENT(name) name,
#include "platform/window_ids.def"
};
enum class ValueKind : uint8_t { Number, Text, Object };

inline constexpr ValueKind kPropKind[] = {
#define WINDOW_PROPERTY(name, kind) ValueKind::kind,
#include "platform/window_ids.def"
};
inline constexpr const char* kPropName[] = {
#define WINDOW_PROPERTY(name, kind) #name,
#include "platform/window_ids.def"
};
inline constexpr const char* kMethodName[] = {
#define WINDOW_METHOD(name) #name,
#include "platform/window_ids.def"
};
inline constexpr const char* kEventName[] = {
#define WINDOW_EVENT(name) #name,
#include "platform/window_ids.def"
};
inline constexpr int kPropCount = sizeof kPropKind / sizeof kPropKind[0];
inline constexpr int kEventCount = sizeof kEventName / sizeof kEventName[0];

// An object as both sides name it: its class code and a number the engine
// chose for the instance (its record, which stays the same when a REDIM
// makes the object reachable at a second position). Never 0, since class
// codes start at 30.
using ObjectId = uint64_t;
inline constexpr ObjectId objectId(int classCode, int32_t number) {
  return (static_cast<uint64_t>(static_cast<uint8_t>(classCode)) << 32) | static_cast<uint32_t>(number);
}
inline constexpr int objectClass(ObjectId id) { return static_cast<int>(id >> 32); }
inline constexpr int32_t objectNumber(ObjectId id) { return static_cast<int32_t>(id & 0xFFFFFFFFu); }

// A property's value or a method's operand; which field counts is the
// property's kind (kPropKind). Text is the program's bytes (code page 1252):
// the module decodes it for the screen and encodes what it hands back.
struct WidgetValue {
  double number = 0;
  std::string text;
  ObjectId object = 0;  // 0: none

  static WidgetValue num(double n) { WidgetValue v; v.number = n; return v; }
  // The number as a 32-bit integer: truncated, and taken modulo 2^32 so that
  // colour numbers pass as signed (-2147483633) or unsigned (0x8000000F).
  // The module reads numbers back as signed 32-bit values.
  int32_t int32() const {
    if (!(number > -9.2e18 && number < 9.2e18)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(number)));
  }
  static WidgetValue str(std::string s) { WidgetValue v; v.text = std::move(s); return v; }
  static WidgetValue obj(ObjectId id) { WidgetValue v; v.object = id; return v; }
};

// The values of one event, as its row in window_ids.def lists them. The
// sink may change values marked "back"; the module reads them afterwards.
struct EventArgs {
  int32_t values[6] = {};
  int count = 0;
  std::string text;
};

// The engine's side of events, handed to the module when the engine opens
// its widgets (the module is loaded privately and cannot call into the
// engine). The module calls it on the main thread, inside a wait, for
// connected events only; it must not throw.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void event(ObjectId id, WindowEvent ev, EventArgs& args) = 0;
  // Messages wait in the engine's own queue (POSTMESSAGE): delivers those
  // waiting now. Called from the event loop after Widgets::wake().
  virtual void pending() {}
};

// One rectangle of a window shape.
struct ShapeRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// One engine's widgets. Destroying it destroys every widget of the engine
// and ends its modal waits. Calls on an id that has no widget do nothing
// and read a zero value. Nothing here throws.
class Widgets {
 public:
  virtual ~Widgets() = default;
  // Makes the widget of a class (30: a top-level form), hidden. Returns false
  // for a class the module does not know (the object then has no widget) or
  // an id that has one already.
  virtual bool create(ObjectId id, int classCode) = 0;
  virtual bool exists(ObjectId id) = 0;
  virtual void set(ObjectId id, Prop p, const WidgetValue& v) = 0;
  virtual WidgetValue get(ObjectId id, Prop p) = 0;
  virtual WidgetValue call(ObjectId id, Method m, const WidgetValue* args = nullptr, int count = 0) = 0;
  // Connected events reach the sink; others are handled by the widget alone.
  virtual void connect(ObjectId id, WindowEvent ev, bool on) = 0;
  // Asks for one call of the sink's pending() from the event loop's next
  // round (a modal wait, DOEVENTS, a dialog), not from inside this call.
  virtual void wake() = 0;
  // Asks for a call of the sink's pending() once `ms` milliseconds have
  // passed, replacing the previous such request (the engine's timers).
  virtual void wakeAfter(int ms) = 0;
  // The object's canvas (a form's client area, an image's picture) is
  // `pixels`, owned by the engine: shown at the widget's next paint, read
  // only while painting. Called again whenever the pixels change, and with
  // nullptr before they go away.
  virtual void showCanvas(ObjectId, const PixelImage*) {}
  // A form's window takes the shape of the union of the rectangles (window
  // coordinates); an empty list gives it back its whole rectangle.
  virtual void setWindowShape(ObjectId, const std::vector<ShapeRect>&) {}
  // Watches a descriptor of the engine's (a socket that notifies): once it
  // is readable (`read`) or writable (`write`), the sink's pending() runs
  // as after wake(), and that side is no longer watched until asked again.
  // Asking for neither forgets the descriptor (before it is closed).
  virtual void watch(int /*fd*/, bool /*read*/, bool /*write*/) {}
};

// Text on a canvas, as the canvas family gives it: the font of the canvas,
// the colours as the program's colour numbers.
struct CanvasText {
  std::string text;  // program bytes, code page 1252
  std::string fontName;
  int fontSize = 8;   // points, at 96 pixels per inch
  int fontStyle = 0;  // bits: 1 bold, 2 italic, 4 underline, 8 strike-out
  uint32_t color = 0;
  bool opaque = false;  // the text's cell is filled with `background` first
  uint32_t background = 0;
};
struct TextExtent {
  int width = 0, height = 0;
};

// The non-client area of a top-level window, from fixed metrics per border
// style so that Width/Height and ClientWidth/ClientHeight relate the same
// way under any window manager and off screen (forms draw their own frame
// and caption):
//   ClientWidth  = Width  - 2 * border
//   ClientHeight = Height - 2 * border - caption - menu
struct FrameMetrics {
  int border = 0;   // each side
  int caption = 0;  // title bar (0 when hidden or for no border)
  int menu = 0;     // menu bar
};
namespace frame {
inline constexpr int kSizeableBorder = 4;  // bsSizeable, bsSizeToolWin
inline constexpr int kFixedBorder = 3;     // bsSingle, bsDialog, bsToolWindow
inline constexpr int kCaption = 19;        // bsSingle, bsSizeable, bsDialog
inline constexpr int kToolCaption = 15;    // bsToolWindow, bsSizeToolWin
inline constexpr int kMenuBar = 19;
enum BorderStyle { None = 0, Single = 1, Sizeable = 2, Dialog = 3, ToolWindow = 4, SizeToolWin = 5 };
}  // namespace frame
inline constexpr FrameMetrics frameMetrics(int borderStyle, bool titleBar, bool hasMenu) {
  FrameMetrics m;
  m.menu = hasMenu ? frame::kMenuBar : 0;
  switch (borderStyle) {
    case frame::Single: case frame::Dialog: m.border = frame::kFixedBorder; m.caption = frame::kCaption; break;
    case frame::Sizeable: m.border = frame::kSizeableBorder; m.caption = frame::kCaption; break;
    case frame::ToolWindow: m.border = frame::kFixedBorder; m.caption = frame::kToolCaption; break;
    case frame::SizeToolWin: m.border = frame::kSizeableBorder; m.caption = frame::kToolCaption; break;
    default: return m;  // bsNone: no frame, no caption
  }
  if (!titleBar) m.caption = 0;
  return m;
}

// What a new form is, before any member sets it.
namespace form_default {
inline constexpr int kLeft = 0, kTop = 0, kWidth = 320, kHeight = 240;
inline constexpr uint32_t kColor = 0x8000000F;      // the button face
inline constexpr uint32_t kFontColor = 0x80000008;  // window text
inline constexpr int kBorderStyle = frame::Sizeable;
inline constexpr int kBorderIcons = 7;  // system menu, minimise, maximise
inline constexpr const char* kFontName = "MS Sans Serif";
inline constexpr int kFontSize = 8;
inline constexpr int kFontCharset = 1;  // the default character set
}  // namespace form_default

// An open or save dialog's settings and, after it, the user's answer.
struct FileDialogRequest {
  bool save = false;
  std::string title;       // program bytes, code page 1252
  std::string filter;      // program bytes: "Text files|*.txt|All|*.*"
  int filterIndex = 1;     // the pair shown first, from 1; after: the one chosen
  std::string initialDir;  // Linux path (UTF-8); empty: the current directory
  std::string fileName;    // Linux path; after: the chosen file's absolute path
};

// The window system, implemented by the module. Every call runs on the main
// (window) thread. Calls that wait (dialogs, processEvents) run the
// platform's event loop meanwhile, so program code may run inside them
// through runEventCode() below; they return normally even when that code
// asked to end the program (see WindowState::endPending).
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Simple message box: the text, `caption` as the caption, an OK button.
  virtual void showMessage(const std::string& text, const std::string& caption) = 0;
  // Message box with the style bits of `mb`; returns a DialogResult.
  virtual int messageBox(const std::string& text, const std::string& caption, uint32_t style) = 0;
  // Message dialog of a DialogKind with DialogButton bits. `title` is the
  // caption of custom dialogs. Returns a DialogResult.
  virtual int messageDialog(const std::string& text, int kind, uint32_t buttons, int helpContext,
                            const std::string& title) = 0;
  // Runs an open or save dialog (every file shown, names that do not exist
  // accepted); true when the user confirmed a file name.
  virtual bool fileDialog(FileDialogRequest& request) = 0;
  // Processes the pending events once, running what they trigger.
  virtual void processEvents() = 0;
  // Makes every modal loop that is waiting return at once (END inside an event).
  virtual void quitModalLoops() = 0;
  // The application-wide cursor: 0 restores the windows' own cursors;
  // otherwise `handle` (a standard handle or one we did not issue) is shown.
  virtual void setApplicationCursor(int number, int32_t handle) = 0;
  virtual int screenWidth() = 0;
  virtual int screenHeight() = 0;
  virtual int mouseScreenX() = 0;
  virtual int mouseScreenY() = 0;
  // The application's icon and every window's default one, from the bytes
  // of an icon file (.ico) holding one or more sizes. Wayland compositors
  // show the icon of the desktop entry instead.
  virtual void setApplicationIcon(const std::vector<uint8_t>& iconFile) = 0;
  // A new, empty set of widgets for one engine; its events go to `sink`
  // (nullptr: events are handled by the widgets alone).
  // With `waitless`, modal shows return at once instead of waiting for
  // input (sandboxed runs).
  virtual std::unique_ptr<Widgets> openWidgets(EventSink* sink, bool waitless) = 0;
  // Canvas text: draws the text with its cell's top-left corner at (x, y),
  // clipped to [clipLeft, clipRight) x [clipTop, clipBottom) and to the
  // picture, without antialiasing; and the size of its cell.
  virtual void drawText(PixelImage& pixels, int x, int y, const CanvasText& text, int clipLeft, int clipTop,
                        int clipRight, int clipBottom) = 0;
  virtual TextExtent measureText(const CanvasText& text) = 0;
  // Decodes a picture file's bytes of the given format ("BMP", "ICO") into
  // opaque pixels (an icon's transparent pixels keep alpha 0); false with a
  // reason in `error` when they do not decode.
  virtual bool decodePicture(const std::string& bytes, const char* format, PixelImage& out,
                             std::string& error) = 0;
};

// The module's entry point, looked up by this name. Returns the process-wide
// window system, or nullptr with a message in `error` when no display can be
// opened. `platform` names the Qt platform to use (nullptr: the one the
// environment chooses); a process opens one platform only, and asking for
// another once it is open fails.
inline constexpr const char* kWindowEntryName = "basrt_window_system_v2";
using WindowEntry = WindowSystem* (*)(const char* platform, std::string* error);
inline constexpr const char* kWindowModuleName = "libbasrt_qt.so";

// Window system state of one program.
struct WindowState {
  // The application cursor number (SCREENCURSOR, CURRENTCURSOR).
  int16_t cursor = 0;
  // Cursors the program registered (SCREENCURSORS); other numbers have the
  // standard handles.
  std::map<int32_t, int32_t> cursorTable;
  // Last pointer position, recorded by the mouse callbacks of the objects.
  int32_t pointerX = 0, pointerY = 0;
  // The application title; empty until the program sets one, then the
  // executable's name without extension is used.
  std::string title;
  // END ran inside an event while a statement waited: the waiting statement
  // ends the program with this code once its loop has returned.
  bool endPending = false;
  int endCode = 0;
  // The module, once this program opened it (process-wide, never unloaded).
  WindowSystem* system = nullptr;
  // Where this program's events go; set by the object runtime before its
  // first widget is made.
  EventSink* sink = nullptr;
  // This program's widgets, opened with the first one and destroyed with
  // the engine.
  std::unique_ptr<Widgets> widgets;
};

// Opens the window system on first use: checks that a display can be
// opened, loads the module and creates the application. Raises "Cannot open
// the display: ..." when there is none, "Cannot load the window system: ..."
// when the module is missing.
WindowSystem& windowSystem(Engine& e);
// This program's widgets, opening the window system on first use (errors as
// windowSystem()).
Widgets& widgets(Engine& e);
// The window system if this program has opened it, else nullptr (statements
// that have nothing to do without windows, such as DOEVENTS, use it).
WindowSystem* openedWindowSystem(const Engine& e);
// The application title: the one the program set, else the executable's name
// without extension.
std::string applicationTitle(Engine& e);
// The handle of cursor number n: the registered one, else the standard one
// (the default cursor's for numbers that name no cursor).
int32_t cursorHandle(const Engine& e, int32_t n);

// Ends the program if END ran inside an event while the last statement
// waited. Every statement that waits in the window system calls it after the
// wait.
void afterWait(Engine& e);

// A notice that does not stop the program (the failed look-ups of external
// calls): `head` followed by `name`. The console engine writes it on
// standard error; the windowed engine also shows it in a simple message box
// (the name on a second line) when a display can be opened, and never fails
// for want of one.
void showNotice(Engine& e, const std::string& head, const std::string& name);

// The windowed engine's report of an uncaught error: a message box with the
// error icon and the application title, when a display can be opened.
void showErrorBox(Engine& e, const std::string& message);

}  // namespace bas
