// The loaded-library lists of external calls: library names (upper case)
// and their handles, entry i of one belonging to entry i of the other. A
// library is loaded at most once per name; a failed load is kept too (handle
// null), so later calls naming it fail at once. The handles are released
// when the engine ends.
#pragma once
#include <string>
#include <vector>

namespace bas {

class Engine;

struct LibraryState {
  std::vector<std::string> names;
  std::vector<void*> handles;

  LibraryState() = default;
  LibraryState(const LibraryState&) = delete;
  LibraryState& operator=(const LibraryState&) = delete;
  ~LibraryState();

  // The entry of a name (compared in upper case), or -1.
  int find(const std::string& name) const;
  // Removes the entry of a name, leaving the library itself loaded (a later
  // call loads it again as new); a name never loaded changes nothing.
  void forget(const std::string& name);
};

std::string upperName(const std::string& name);

}  // namespace bas
