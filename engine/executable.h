// The executable files that carry program images: the original platform's
// PE files and our own ELF bundles. Only their headers are read, never the
// whole file: where the executable's own contents end (an image must start
// after them), and for PE files the subsystem and the resource section.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bas {

enum class FileKind { Pe, Elf, Other };

// A file starting with "MZ" is a PE file, one with the ELF magic an ELF
// file; anything else is no executable.
FileKind fileKindOf(const uint8_t* head, size_t n);

// PE optional header subsystems.
inline constexpr uint16_t kSubsystemWindowed = 2, kSubsystemConsole = 3;

struct ExecutableInfo {
  FileKind kind = FileKind::Other;
  bool headersRead = false;  // the PE or ELF headers were complete and consistent
  uint64_t contentsEnd = 0;  // end of the headers and sections (0 when unread)
  uint16_t subsystem = 0;    // PE only; 0 when unread
  // PE only: the resource directory, inside the section that holds it.
  uint32_t resourceRva = 0;     // its virtual address (0: no resources)
  uint64_t resourceOffset = 0;  // its file position
  uint64_t resourceSize = 0;    // raw bytes of the section from there on
};

// Reads the headers of the open file `fd` of `fileSize` bytes.
ExecutableInfo readExecutableInfo(int fd, uint64_t fileSize);

// Reads n bytes at a file position; false when the file holds fewer.
bool readAt(int fd, uint64_t at, void* out, size_t n);

// The first icon group resource of a PE file rebuilt as an icon file
// (.ico), every image of the group in it. Empty when the file has none.
// A damaged resource directory also gives an empty result and sets `damaged`.
std::vector<uint8_t> peIconFile(int fd, const ExecutableInfo& info, bool& damaged);

}  // namespace bas
