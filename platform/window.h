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
#include <string>

#include "engine/errors.h"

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
};

// The module's entry point, looked up by this name. Returns the process-wide
// window system, or nullptr with a message in `error` when no display can be
// opened.
inline constexpr const char* kWindowEntryName = "basrt_window_system_v1";
using WindowEntry = WindowSystem* (*)(std::string* error);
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
};

// Opens the window system on first use: checks that a display can be
// opened, loads the module and creates the application. Raises "Cannot open
// the display: ..." when there is none, "Cannot load the window system: ..."
// when the module is missing.
WindowSystem& windowSystem(Engine& e);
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

// The windowed engine's report of an uncaught error: a message box with the
// error icon and the application title, when a display can be opened.
void showErrorBox(Engine& e, const std::string& message);

}  // namespace bas
