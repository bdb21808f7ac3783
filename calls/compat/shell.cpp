// shell32's ShellExecuteA: the "open" verb. A program (a file that carries a
// program image, a Linux executable, a name ending in .exe) is started as
// RUN starts it; any other file or a URL is handed to the desktop's opener,
// xdg-open. Other verbs (print, edit, explore...) have no Linux meaning: they
// take the "Can't find function" path with a hint.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "calls/compat/compat.h"
#include "calls/compat/handlers.h"
#include "engine/engine.h"
#include "interp/paths.h"
#include "interp/system.h"
#include "platform/window.h"

namespace bas {
namespace {

// ShellExecuteA's results: above 32 for success, else an error number.
constexpr uint32_t kStarted = 42, kFileNotFound = 2, kNoAssociation = 31;

bool isUrl(const std::string& s) {
  return s.find("://") != std::string::npos || strncasecmp(s.c_str(), "mailto:", 7) == 0;
}

bool endsWithNoCase(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// ShellExecuteA(window, verb, file, parameters, directory, show).
uint32_t compat_ShellExecuteA(Engine& e, CompatCall& c) {
  std::string verb = c.u32(1) ? c.readText(c.u32(1)) : "";
  if (!verb.empty() && strcasecmp(verb.c_str(), "open") != 0) {
    showNotice(e, "Can't find function ", "ShellExecuteA");
    std::fprintf(stderr, "basrt: ShellExecuteA of SHELL32 with the verb \"%s\" is not provided on Linux (only \"open\")\n",
                 verb.c_str());
    return 0;
  }
  std::string file = c.readText(c.u32(2), 32768);
  std::string parameters = c.u32(3) ? c.readText(c.u32(3), 32768) : "";
  if (file.empty()) return setError(e, kFileNotFound, kFileNotFound);
  if (isUrl(file)) return startDetached(e, "xdg-open " + quoted(file)) ? kStarted : kNoAssociation;
  std::string path = hostPath(file);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return setError(e, kFileNotFound, kFileNotFound);
  bool program = S_ISREG(st.st_mode) && (access(path.c_str(), X_OK) == 0 || endsWithNoCase(path, ".exe"));
  if (program) {
    std::string line = quoted(file);
    if (!parameters.empty()) line += " " + parameters;
    return startDetached(e, line) ? kStarted : setError(e, kFileNotFound, kFileNotFound);
  }
  return startDetached(e, "xdg-open " + quoted(programText(path))) ? kStarted : kNoAssociation;
}

}  // namespace bas
