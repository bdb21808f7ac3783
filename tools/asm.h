// The assembly language of program images: an assembler and a disassembler
// whose output assembles back to the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bas {

struct AsmResult {
  bool ok = false;
  std::vector<uint8_t> image;
  std::string error;  // "file:line:column: message"
};

// Assembles source text. `fileName` names the source in messages and is the
// base for relative resource file paths.
AsmResult assemble(const std::string& source, const std::string& fileName);

// Disassembles an image into source text that assembles to the same bytes.
std::string disassemble(const std::vector<uint8_t>& image);

// Splits an engine executable with an appended image into the image; returns
// false when the file has no valid trailer. A file that is no executable is
// taken as an image as it stands.
bool imageFromFile(const std::string& path, std::vector<uint8_t>& image, std::string& error);

}  // namespace bas
