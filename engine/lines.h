// The line table: which source line each statement of an image came from.
// bas writes it into the gap between the engine and the image of a bundle
// (the engine never reads that gap otherwise), so located errors and
// statement traces can name source lines. Layout, just before the image:
//
//   payload                 the table, see encodeLineTable
//   u32 payload length
//   8 bytes kLineTableMagic
//
// Payload: u32 entry count, entries of (u32 code position, u32 line) in
// ascending position order; u16 length and bytes of the source file's name;
// u32 line count and per source line a u16 length and its text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bas {

inline constexpr char kLineTableMagic[8] = {'b', 'a', 's', 'L', 'I', 'N', 'E', 'S'};
inline constexpr uint32_t kMaxLineTableBytes = 64u << 20;

struct LineEntry {
  uint32_t position;  // code position of a statement's first byte
  uint32_t line;      // 1-based source line
};

struct LineTable {
  std::string file;
  std::vector<LineEntry> entries;  // ascending positions
  std::vector<std::string> text;   // text[line - 1]

  // The line of the statement at `position`, 0 when it has none.
  uint32_t lineAt(uint32_t position) const;
  // "file:line" for a position, "" when unknown.
  std::string place(uint32_t position) const;
};

// The block as it goes between the engine and the image.
std::vector<uint8_t> encodeLineTable(const LineTable& table);

// Reads the block in front of the image of the bundled file at `path`
// (whose image is `imageSize` bytes). False when there is none or it does
// not hold together.
bool loadLineTable(const std::string& path, uint32_t imageSize, LineTable& table);

}  // namespace bas
