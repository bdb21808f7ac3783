// The generator of docs/reference.md (bas reference NOTES).
#pragma once
#include <ostream>
#include <string>

namespace bas {

// Writes the reference to `out` from the code tables and the notes file;
// problems (an entry without a note, an example that does not assemble) go
// to `err`. Returns 0 when there were none.
int writeReference(const std::string& notesPath, std::ostream& out, std::ostream& err);

}  // namespace bas
