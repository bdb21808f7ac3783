// Opening the window system: finding and loading the Qt module on first
// use, and the engine-side state that needs no display (title, cursors).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classes/timer.h"
#include "engine/engine.h"
#include "interp/console.h"
#include "platform/window.h"

namespace bas {
namespace {

constexpr const char* kSandboxPlatform = "offscreen";

std::string executableDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, n);
  return p.substr(0, p.rfind('/'));
}

// The directories the loader searches for the executable's own libraries:
// LD_LIBRARY_PATH, the executable's run path (the build's directory in the
// build tree, the installed module directory once installed), the system's.
// Asked for explicitly because a dlopen by name searches the run path of its
// caller, and a sanitizer's interceptor stands in for that caller.
std::vector<std::string> executableSearchPath() {
  std::vector<std::string> dirs;
  void* self = dlopen(nullptr, RTLD_NOW);
  if (!self) return dirs;
  Dl_serinfo size;
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0) {
    auto* info = static_cast<Dl_serinfo*>(std::malloc(size.dls_size));
    if (info) {
      *info = size;
      if (dlinfo(self, RTLD_DI_SERINFO, info) == 0)
        for (unsigned i = 0; i < info->dls_cnt; ++i) dirs.emplace_back(info->dls_serpath[i].dls_name);
      std::free(info);
    }
  }
  dlclose(self);
  return dirs;
}

// The module is looked for next to the executable, then where an install
// puts it relative to the executable, then in the executable's search path,
// so bundled programs run from anywhere.
void* loadModule(std::string& error) {
  const std::string dir = executableDir();
  std::vector<std::string> candidates = {dir, dir + "/../lib/basrt"};
  for (std::string& d : executableSearchPath()) candidates.push_back(std::move(d));
  for (const std::string& d : candidates) {
    const std::string path = d + "/" + kWindowModuleName;
    if (access(path.c_str(), R_OK) != 0) continue;
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* why = dlerror();
    error = why ? why : path;
    return nullptr;
  }
  error = std::string(kWindowModuleName) + " not found next to " + dir;
  return nullptr;
}

// The one window system of the process: the module stays loaded and its
// application lives until the process ends, shared by every engine. Each
// opening names the platform it needs; the module refuses one other than
// the platform it opened on.
WindowSystem* openProcessWindowSystem(const char* platform, std::string& error) {
  static WindowEntry entry = nullptr;
  if (!entry) {
    void* module = loadModule(error);
    if (!module) {
      error = "Cannot load the window system: " + error;
      return nullptr;
    }
    entry = reinterpret_cast<WindowEntry>(dlsym(module, kWindowEntryName));
    if (!entry) {
      error = "Cannot load the window system: no entry point in the module";
      return nullptr;
    }
  }
  WindowSystem* system = entry(platform, &error);
  if (!system) error = "Cannot open the display: " + error;
  return system;
}

}  // namespace

WindowSystem& windowSystem(Engine& e) {
  WindowState& w = e.window;
  if (w.system) return *w.system;
  // Sandboxed runs (fuzzing, random images) show nothing on a real screen
  // and never wait for a user: the offscreen platform only.
  std::string error;
  WindowSystem* system = openProcessWindowSystem(e.options.sandbox ? kSandboxPlatform : nullptr, error);
  if (!system) fail(error);
  w.system = system;
  // The cursor chosen before the windows existed applies from now on.
  if (w.cursor != 0) system->setApplicationCursor(w.cursor, cursorHandle(e, w.cursor));
  // Timers tick inside the window system's waits from now on.
  scheduleTimerWake(e);
  // The icon the program's executable carries, for every window.
  if (!e.options.programIcon.empty()) system->setApplicationIcon(e.options.programIcon);
  return *system;
}

Widgets& widgets(Engine& e) {
  WindowState& w = e.window;
  if (!w.widgets) w.widgets = windowSystem(e).openWidgets(w.sink, e.options.sandbox);
  return *w.widgets;
}

WindowSystem* openedWindowSystem(const Engine& e) { return e.window.system; }

std::string applicationTitle(Engine& e) {
  if (!e.window.title.empty()) return e.window.title;
  const std::string& path = e.programPath;
  std::string name = path.substr(path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

int32_t cursorHandle(const Engine& e, int32_t n) {
  auto it = e.window.cursorTable.find(n);
  if (it != e.window.cursorTable.end()) return it->second;
  return cursor::standardHandle(cursor::isStandard(n) ? n : cursor::Default);
}

void afterWait(Engine& e) {
  WindowState& w = e.window;
  if (w.endPending) throw ProgramEnd{w.endCode};
}

void showNotice(Engine& e, const std::string& head, const std::string& name) {
  consoleFlush(e);
  std::fprintf(stderr, "%s%s\n", head.c_str(), name.c_str());
  std::fflush(stderr);
  if (!e.options.windowed || e.options.sandbox) return;
  std::string error;
  WindowSystem* system = e.window.system ? e.window.system : openProcessWindowSystem(nullptr, error);
  if (!system) return;
  e.window.system = system;
  system->showMessage(head + "\n" + name, applicationTitle(e));
  afterWait(e);
}

void showErrorBox(Engine& e, const std::string& message) {
  if (e.options.sandbox) return;
  std::string error;
  WindowSystem* system = e.window.system ? e.window.system : openProcessWindowSystem(nullptr, error);
  if (!system) return;  // no display: the message is on standard error already
  e.window.system = system;
  system->messageBox(message, applicationTitle(e), mb::Ok | mb::IconError);
}

}  // namespace bas

#if defined(__SANITIZE_ADDRESS__)
// The toolkit keeps caches (fonts, styles, the platform connection) for the
// life of the process; they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6\nleak:libfontconfig\nleak:libglib\nleak:libgobject\nleak:libdbus\n"
         "leak:libxcb\nleak:libX11\nleak:libxkbcommon\nleak:libEGL\nleak:libGLX\n";
}
// The list of suppressions used would land on a program's standard error.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
