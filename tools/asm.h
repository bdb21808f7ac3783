// The assembly language of program images: an assembler and a disassembler
// whose output assembles back to the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/lines.h"

namespace bas {

struct AsmResult {
  bool ok = false;
  std::vector<uint8_t> image;
  std::string error;  // "file:line:column: message", one line per error, in line order
  std::vector<std::string> warnings;  // "file:line:column: warning: ..."
  // The source line of every statement written by name, by position.
  std::vector<LineEntry> lines;
};

// Assembles source text. `fileName` names the source in messages and is the
// base for relative resource file paths.
AsmResult assemble(const std::string& source, const std::string& fileName);

// Disassembles an image into source text that assembles to the same bytes.
std::string disassemble(const std::vector<uint8_t>& image);

// What a program file given to the tools is: a file starting with "MZ" or the
// ELF magic is an executable carrying an image, anything else an image.
FileKind programFileKind(const std::string& path);

// The image of a program file: an executable's is found and checked as the
// engine does (`where`, when given, gets a line saying where it was found);
// any other file is an image as it stands.
bool imageFromFile(const std::string& path, std::vector<uint8_t>& image, std::string& error,
                   std::string* where = nullptr);

}  // namespace bas
