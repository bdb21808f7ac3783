/*
 * Decides how the launcher treats a file, and looks programs up on PATH.
 */
#include "engine/launcher.h"

#include <unistd.h>

#include <cstdlib>

#include "engine/image.h"

namespace bas {

Launch launchDecision(const std::string& path, bool wineInstalled) {
  CarriedImage carried;
  std::string error;
  if (readCarriedImage(path, carried, error)) return Launch::Image;
  // Any valid carried image wins. Only a PE file without one goes to Wine, and only when Wine is
  // installed.
  if (carried.executable.kind == FileKind::Pe && wineInstalled) return Launch::Wine;
  return Launch::Refuse;
}

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // Using <= lets a trailing colon give one last empty entry, which means the current directory:
  // "/bin:" tries /bin/name and then ./name.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace bas
