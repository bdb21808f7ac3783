// File names between the program and Linux: the one path conversion every
// statement and function that takes a file name uses.
//
// Programs were written for a file system whose names ignore case and whose
// text is code page 1252; Linux names are case-sensitive bytes, UTF-8 by
// convention. Going out, a name becomes UTF-8 (well-formed UTF-8 passes
// unchanged, other bytes from 128 up are code page characters), its
// backslashes slashes, its drive letter is dropped or mapped to a folder
// (BASRT_DRIVE_C=/path), and a name that does not exist as spelt is looked
// up ignoring case, one component at a time. Coming back, a name the code
// page can hold is converted to it; any other keeps its UTF-8 bytes, so it
// goes out again unchanged. Contents of files and program text are never
// converted: only names, command lines and environment values.
#pragma once
#include <cstdint>
#include <string>

namespace bas {

// What the program means to do with a name. Both resolve case: a name to
// create that exists in another case is that existing file, as it was on
// the old system; one found in no case is created as spelt, inside its
// resolved directory.
enum class NameUse { Existing, Create };

// The Linux path of a name from the program.
std::string hostPath(const std::string& name, NameUse use = NameUse::Existing);

// The same conversion without looking at the disk: no case resolution.
std::string hostPathAsSpelt(const std::string& name);

// Text going out to Linux that is no path (arguments of started programs,
// environment values): code page 1252 to UTF-8, well-formed UTF-8 unchanged.
std::string hostText(const std::string& text);

// A name or text coming back from Linux in the program's form: code page
// 1252 when the code page holds every character (and the result goes out
// again as the same bytes), else unchanged.
std::string programText(const std::string& host);

// The folder a drive letter is mapped to by BASRT_DRIVE_<letter>, without a
// trailing slash; empty when the drive is not mapped.
std::string driveFolder(char letter);

// The code page's case folding of a byte: its letters (ASCII, accented
// letters, Š Œ Ž Ÿ) to upper case; every other byte unchanged.
uint8_t foldCase(uint8_t b);

// Directories read by the case-insensitive look-up since the process
// started (for tests and measurements of its cost).
uint64_t caseLookupReads();

}  // namespace bas
