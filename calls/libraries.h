// External libraries: the loaded-library lists, the library-name rule, and
// the state of external calls and callbacks.
//
// The lists hold library names and their handles, entry i of one belonging
// to entry i of the other. A library is loaded at most once per name; a
// failed load is kept too (handle null), so later calls naming it fail at
// once without a new attempt. The function form of the external call
// (tokExtCall, LIBCALLB) keeps names in upper case, LIBCALL keeps them as
// written. The handles are released when the engine ends.
#pragma once
#include <ffi.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "calls/callbacks.h"

namespace bas {

class Engine;
struct CompatFunction;

// The call interface for one list of argument types, prepared once and
// again only when the types change.
struct PreparedCall {
  std::vector<ffi_type*> types;
  ffi_type* result = nullptr;
  ffi_cif cif;
  bool ready = false;
};

// What one external call at one code position found, so that a call in a
// loop does not look its names up again. Valid while the lists have not
// lost an entry since (`generation`).
struct CallSite {
  uint64_t generation = 0;
  std::string library, name;  // as written
  void* handle = nullptr;     // null: the library could not be loaded
  void* function = nullptr;   // null: no such function
  const CompatFunction* builtin = nullptr;  // a function of the built-in system libraries
  uint32_t argsPos = 0;       // code position after the names
  PreparedCall prepared;
};

struct LibraryState {
  std::vector<std::string> names;
  std::vector<void*> handles;
  // Raised whenever an entry is removed; call-site caches older than it
  // look their names up again.
  uint64_t generation = 1;
  std::unordered_map<uint32_t, CallSite> sites;  // by the position of the call's operands
  CallbackState callbacks;

  LibraryState() = default;
  LibraryState(const LibraryState&) = delete;
  LibraryState& operator=(const LibraryState&) = delete;
  ~LibraryState();

  // The entry of a name compared exactly, or -1.
  int find(const std::string& name) const;
  // The handle of the entry `key`; when there is none, loads the library
  // named `name` and appends it under `key` (a failed load as null).
  void* acquire(Engine& e, const std::string& key, const std::string& name);
  // Removes the entry of a name (compared in upper case), leaving the
  // library itself loaded (a later call loads it again as new); a name never
  // loaded changes nothing.
  void forget(const std::string& name);
};

std::string upperName(const std::string& name);

// Loads a library by the library-name rule (docs/external-calls.md):
// a name with a slash is a path; otherwise the system libraries of the
// compatibility layer, then a shared library of that base name (with and
// without "lib", with ".so") found case-insensitively next to the program,
// then in the current directory, then through the dynamic loader's own
// search. Returns null when nothing loads.
void* loadLibrary(const std::string& name);

// The library's path found by the rule in one directory, or "" (exposed for
// tests).
std::string findLibraryIn(const std::string& dir, const std::string& name);

}  // namespace bas
