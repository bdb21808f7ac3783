// A small writer of the public PE/COFF layout, for tests of programs that
// come as executables of the original platform: a DOS header, the PE and
// optional headers with a chosen subsystem, a code section of filler bytes
// and a resource section with one icon group of two sizes (16 and 32 pixels,
// 32-bit images). The program image and its trailer are appended by the
// caller (withImage).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace pefixture {

inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
inline void append32(std::vector<uint8_t>& b, uint32_t v) {
  b.resize(b.size() + 4);
  put32(b, b.size() - 4, v);
}

// A 32-bit icon image as the resource holds it: a bitmap header with the
// height doubled, the colour rows (bottom up) and the transparency mask.
inline std::vector<uint8_t> iconImage(int size, uint32_t argb) {
  std::vector<uint8_t> b(40);
  put32(b, 0, 40);
  put32(b, 4, size);
  put32(b, 8, size * 2);
  put16(b, 12, 1);
  put16(b, 14, 32);
  for (int i = 0; i < size * size; ++i) append32(b, argb);
  b.resize(b.size() + static_cast<size_t>((size + 31) / 32 * 4) * size, 0);
  return b;
}

struct Options {
  uint16_t subsystem = 3;
  bool icon = true;
  bool damagedResources = false;  // the icon groups' directory lies outside the section
  uint32_t fillerBytes = 0x200;   // raw size of the code section
};

constexpr uint32_t kFileAlign = 0x200, kTextRva = 0x1000, kRsrcRva = 0x2000;

inline uint32_t alignUp(uint32_t v) { return (v + kFileAlign - 1) / kFileAlign * kFileAlign; }

// The resource section: the type directory (icons 3, groups 14), a name
// directory per type, a language directory per name, the data entries, then
// the data. Offsets are from the section's start; data entries hold RVAs.
inline std::vector<uint8_t> resourceSection(bool damaged) {
  const std::vector<uint8_t> small = iconImage(16, 0xFF0000FF), large = iconImage(32, 0xFF00FF00);
  std::vector<uint8_t> group(6 + 2 * 14, 0);
  put16(group, 2, 1);
  put16(group, 4, 2);
  const std::vector<uint8_t>* images[2] = {&small, &large};
  for (int i = 0; i < 2; ++i) {
    size_t g = 6 + i * 14;
    int px = i == 0 ? 16 : 32;
    group[g] = static_cast<uint8_t>(px);
    group[g + 1] = static_cast<uint8_t>(px);
    put16(group, g + 4, 1);
    put16(group, g + 6, 32);
    put32(group, g + 8, static_cast<uint32_t>(images[i]->size()));
    put16(group, g + 12, i + 1);  // icon ids 1 and 2
  }
  // Layout: root (16 + 2*8) at 0; icon names (16 + 2*8) at 32; group names
  // (16 + 8) at 64; three language directories (16 + 8 each) at 88, 112,
  // 136; three data entries (16 each) at 160, 176, 192; data from 208.
  std::vector<uint8_t> s(208, 0);
  auto dir = [&](size_t at, int entries) { put16(s, at + 14, entries); };
  auto entry = [&](size_t at, uint32_t id, uint32_t target) {
    put32(s, at, id);
    put32(s, at + 4, target);
  };
  const uint32_t sub = 0x80000000u;
  dir(0, 2);
  entry(16, 3, sub | 32);
  entry(24, 14, sub | 64);
  dir(32, 2);
  entry(48, 1, sub | 88);
  entry(56, 2, sub | 112);
  dir(64, 1);
  entry(80, 1, sub | 136);
  dir(88, 1);
  entry(104, 1033, 160);
  dir(112, 1);
  entry(128, 1033, 176);
  dir(136, 1);
  entry(152, 1033, 192);
  const std::vector<uint8_t>* data[3] = {&small, &large, &group};
  for (int i = 0; i < 3; ++i) {
    put32(s, 160 + i * 16, kRsrcRva + static_cast<uint32_t>(s.size()));
    put32(s, 164 + i * 16, static_cast<uint32_t>(data[i]->size()));
    s.insert(s.end(), data[i]->begin(), data[i]->end());
  }
  if (damaged) put32(s, 28, sub | 0xFFFFF0);  // the groups' directory far past the section
  return s;
}

// A PE32 file: headers, a code section of filler and, with an icon, a
// resource section. Sections are padded to the file alignment.
inline std::vector<uint8_t> peFile(const Options& o = {}) {
  const bool rsrc = o.icon || o.damagedResources;
  const std::vector<uint8_t> resources = rsrc ? resourceSection(o.damagedResources) : std::vector<uint8_t>();
  const uint16_t sections = rsrc ? 2 : 1;
  const uint32_t peAt = 0x80, optSize = 224, tableAt = peAt + 24 + optSize;
  const uint32_t headers = alignUp(tableAt + sections * 40);
  const uint32_t textAt = headers, textSize = alignUp(o.fillerBytes);
  const uint32_t rsrcAt = textAt + textSize, rsrcSize = alignUp(static_cast<uint32_t>(resources.size()));
  std::vector<uint8_t> f(rsrcAt + (rsrc ? rsrcSize : 0), 0);
  f[0] = 'M';
  f[1] = 'Z';
  put32(f, 0x3C, peAt);
  std::memcpy(&f[peAt], "PE\0\0", 4);
  put16(f, peAt + 4, 0x14C);  // i386
  put16(f, peAt + 6, sections);
  put16(f, peAt + 20, optSize);
  put16(f, peAt + 22, 0x0102);  // executable, 32-bit
  const uint32_t opt = peAt + 24;
  put16(f, opt, 0x10B);  // PE32
  put32(f, opt + 16, kTextRva);  // entry point
  put32(f, opt + 28, 0x400000);  // image base
  put32(f, opt + 32, 0x1000);    // section alignment
  put32(f, opt + 36, kFileAlign);
  put32(f, opt + 56, 0x3000);    // size of image
  put32(f, opt + 60, headers);
  put16(f, opt + 68, o.subsystem);
  put32(f, opt + 92, 16);  // data directories
  if (rsrc) {
    put32(f, opt + 96 + 16, kRsrcRva);
    put32(f, opt + 96 + 20, static_cast<uint32_t>(resources.size()));
  }
  auto section = [&](int i, const char* name, uint32_t rva, uint32_t at, uint32_t raw, uint32_t virt) {
    size_t s = tableAt + i * 40;
    std::memcpy(&f[s], name, std::strlen(name));
    put32(f, s + 8, virt);
    put32(f, s + 12, rva);
    put32(f, s + 16, raw);
    put32(f, s + 20, at);
  };
  section(0, ".text", kTextRva, textAt, textSize, o.fillerBytes);
  for (uint32_t i = 0; i < textSize; ++i) f[textAt + i] = static_cast<uint8_t>(i * 7 + 3);
  if (rsrc) {
    section(1, ".rsrc", kRsrcRva, rsrcAt, rsrcSize, static_cast<uint32_t>(resources.size()));
    std::memcpy(&f[rsrcAt], resources.data(), resources.size());
  }
  return f;
}

// The file with a program image and its 4-byte length appended.
inline std::vector<uint8_t> withImage(std::vector<uint8_t> f, const std::vector<uint8_t>& image) {
  f.insert(f.end(), image.begin(), image.end());
  append32(f, static_cast<uint32_t>(image.size()));
  return f;
}

}  // namespace pefixture
