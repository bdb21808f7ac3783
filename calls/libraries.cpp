#include "calls/libraries.h"

#include <dlfcn.h>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"

namespace bas {

std::string upperName(const std::string& name) {
  std::string up = name;
  for (char& ch : up)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return up;
}

LibraryState::~LibraryState() {
  for (void* h : handles)
    if (h) dlclose(h);
}

int LibraryState::find(const std::string& name) const {
  std::string up = upperName(name);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == up) return static_cast<int>(i);
  return -1;
}

void LibraryState::forget(const std::string& name) {
  int i = find(name);
  if (i < 0) return;
  // The handle is dropped from the list without being released: code of
  // the library may still be referenced (callbacks, stored addresses).
  names.erase(names.begin() + i);
  handles.erase(handles.begin() + i);
}

namespace {

void stmtForgetLib(Engine& e) { e.libraries.forget(evalStr(e)); }

}  // namespace

void registerLibraries(Dispatch& d) { d.bind(sub::ForgetLib, stmtForgetLib); }

}  // namespace bas
