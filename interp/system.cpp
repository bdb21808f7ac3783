// System statements: the shared helpers and the registration of each family.
#include "interp/system.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "interp/sys_sound.h"

namespace bas {

SystemState::SystemState() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf)) sandboxRoot = buf;
}

SystemState::~SystemState() {
  // The end of the program prints a job still open.
  std::string error;
  if (!endPrintJob(*this, error)) std::fprintf(stderr, "%s\n", error.c_str());
  sound.reset();
}

std::string ioErrorText(int err) {
  switch (err) {
    case ENOENT: return "File not found";
    case ENOTDIR: return "Path not found";
    case EACCES: case EPERM: case EROFS: return "File access denied";
    case EMFILE: case ENFILE: return "Too many open files";
    case ENOSPC: case EDQUOT: return "Disk full";
    case ENAMETOOLONG: return "Invalid filename";
    default: return "I/O error " + std::to_string(err);
  }
}

bool sandboxAllows(Engine& e, const std::string& path) {
  if (!e.options.sandbox) return true;
  const std::string& root = e.system.sandboxRoot;
  if (root.empty() || path.empty()) return false;
  // The last component is the thing changed; its directory must resolve
  // (symbolic links followed) to the root or below it.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return false;
  char resolved[PATH_MAX];
  if (!realpath(dir.c_str(), resolved)) return false;
  std::string r = resolved;
  return r == root || (r.size() > root.size() && r.compare(0, root.size(), root) == 0 &&
                       (root == "/" || r[root.size()] == '/'));
}

void registerSystem(Dispatch& d) {
  registerSysFiles(d);
  registerSysProcess(d);
  registerSysPrinter(d);
  registerSysSound(d);
  registerSysMemory(d);
}

}  // namespace bas
