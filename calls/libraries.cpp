#include "calls/libraries.h"

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include "calls/compat/compat.h"
#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/builtins.h"
#include "expr/eval.h"

namespace bas {

std::string upperName(const std::string& name) {
  std::string up = name;
  for (char& ch : up)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return up;
}

LibraryState::~LibraryState() {
  callbacks.detach();  // a library's finalisers must not run program code
  for (void* h : handles)
    if (h && !isCompatModule(h)) dlclose(h);
}

int LibraryState::find(const std::string& name) const {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

void* LibraryState::acquire(Engine& e, const std::string& key, const std::string& name) {
  int i = find(key);
  if (i >= 0) return handles[i];
  // Sandboxed runs load nothing: the call fails as for a missing library.
  void* h = e.options.sandbox ? nullptr : loadLibrary(name);
  names.push_back(key);
  handles.push_back(h);
  return h;
}

void LibraryState::forget(const std::string& name) {
  int i = find(upperName(name));
  if (i < 0) return;
  // The handle is dropped from the list without being released: code of
  // the library may still be referenced (callbacks, stored addresses).
  names.erase(names.begin() + i);
  handles.erase(handles.begin() + i);
  ++generation;
}

// ---- The library-name rule ----

namespace {

bool endsWithNoCase(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// The file names a library name stands for: the name itself when it is a
// shared library's name already ("libc.so.6", "libfoo.so"), else its base
// name (without ".dll") with ".so", with and without "lib" in front.
std::vector<std::string> candidateNames(const std::string& name) {
  if (strcasestr(name.c_str(), ".so")) return {name};
  std::string base = name;
  if (endsWithNoCase(base, ".dll")) base.resize(base.size() - 4);
  if (base.empty()) return {};
  std::vector<std::string> out = {"lib" + base + ".so", base + ".so"};
  if (strncasecmp(base.c_str(), "lib", 3) == 0) std::swap(out[0], out[1]);
  return out;
}

std::string programDirectory() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

void* openPath(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

// The system libraries of the platform the programs were written for
// ("kernel32", "user32", ...) are built in (calls/compat/): the handle is
// the module's descriptor, never given to the dynamic loader.
void* systemLibrary(const std::string& name) {
  return const_cast<CompatModule*>(compatModule(name));
}

}  // namespace

std::string findLibraryIn(const std::string& dir, const std::string& name) {
  std::vector<std::string> wanted = candidateNames(name);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::string found;
  size_t rank = wanted.size();
  while (dirent* ent = readdir(d)) {
    for (size_t i = 0; i < rank; ++i)
      if (strcasecmp(ent->d_name, wanted[i].c_str()) == 0) {
        found = ent->d_name;
        rank = i;
        break;
      }
  }
  closedir(d);
  if (found.empty()) return "";
  std::string prefix = dir.empty() ? "./" : dir;
  if (prefix.back() != '/') prefix += '/';
  return prefix + found;
}

void* loadLibrary(const std::string& name) {
  if (name.empty()) return nullptr;
  if (name.find('/') != std::string::npos) return openPath(name);
  if (void* h = systemLibrary(name)) return h;
  for (const std::string& dir : {programDirectory(), std::string()}) {
    std::string path = findLibraryIn(dir, name);
    if (!path.empty())
      if (void* h = openPath(path)) return h;
  }
  for (const std::string& file : candidateNames(name)) {
    if (void* h = openPath(file)) return h;
    std::string lower = file;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (lower != file)
      if (void* h = openPath(lower)) return h;
  }
  return nullptr;
}

namespace {

void stmtForgetLib(Engine& e) { e.libraries.forget(evalStr(e)); }

// The handle of a library loaded by an external call (its name compared in
// upper case), 0 for any other. Handles are the dynamic loader's: full
// addresses, not below 2 GiB.
void fnLibHandle(Engine& e, Eval& ev) {
  int i = e.libraries.find(upperName(argStr(e)));
  void* h = i >= 0 ? e.libraries.handles[i] : nullptr;
  ev.pushNum(static_cast<double>(reinterpret_cast<uintptr_t>(h)));
}

}  // namespace

void registerLibraries(Dispatch& d) {
  d.bind(sub::ForgetLib, stmtForgetLib);
  d.bind(fn::LibHandle, fnLibHandle);
}

}  // namespace bas
