#include "engine/executable.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace bas {
namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t le64(const uint8_t* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

// Headers larger than this are not believed.
constexpr uint64_t kMaxHeaderBytes = 16u << 20;

// The PE layout: DOS header with the PE header's position at 0x3C, then
// "PE\0\0", the COFF header (20 bytes), the optional header and the section
// table (40 bytes a section).
void readPe(int fd, uint64_t size, ExecutableInfo& info) {
  uint8_t dos[64];
  if (!readAt(fd, 0, dos, sizeof dos)) return;
  uint64_t pe = le32(dos + 0x3C);
  uint8_t coff[24];
  if (pe > kMaxHeaderBytes || !readAt(fd, pe, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0)
    return;
  const unsigned sections = le16(coff + 6), optSize = le16(coff + 20);
  std::vector<uint8_t> opt(optSize);
  if (optSize < 70 || !readAt(fd, pe + 24, opt.data(), optSize)) return;
  const uint16_t magic = le16(opt.data());
  if (magic != 0x10B && magic != 0x20B) return;
  info.subsystem = le16(opt.data() + 68);
  // Data directory 2 is the resource directory.
  const size_t dirs = magic == 0x20B ? 112 : 96;
  uint32_t resourceRva = 0;
  if (optSize >= dirs + 24 && le32(opt.data() + dirs - 4) > 2) resourceRva = le32(opt.data() + dirs + 16);
  const uint64_t table = pe + 24 + optSize;
  std::vector<uint8_t> sec(static_cast<size_t>(sections) * 40);
  if (!readAt(fd, table, sec.data(), sec.size())) return;
  uint64_t end = table + sec.size();
  for (unsigned i = 0; i < sections; ++i) {
    const uint8_t* s = sec.data() + i * 40;
    const uint32_t virtualSize = le32(s + 8), va = le32(s + 12), rawSize = le32(s + 16), raw = le32(s + 20);
    if (rawSize == 0) continue;
    end = std::max<uint64_t>(end, static_cast<uint64_t>(raw) + rawSize);
    const uint64_t span = std::max(virtualSize, rawSize);
    if (resourceRva && resourceRva >= va && resourceRva - va < span && resourceRva - va < rawSize) {
      info.resourceRva = resourceRva;
      info.resourceOffset = static_cast<uint64_t>(raw) + (resourceRva - va);
      info.resourceSize = rawSize - (resourceRva - va);
    }
  }
  if (end > size) return;  // sections beyond the file: not a PE file we can trust
  info.contentsEnd = end;
  info.headersRead = true;
}

// The ELF layout: the file ends with whatever comes last of the program
// headers, the section headers and the sections' contents.
void readElf(int fd, uint64_t size, ExecutableInfo& info) {
  uint8_t h[64];
  if (!readAt(fd, 0, h, sizeof h) || h[5] != 1) return;  // little-endian only
  const bool wide = h[4] == 2;
  if (!wide && h[4] != 1) return;
  const uint64_t phoff = wide ? le64(h + 0x20) : le32(h + 0x1C);
  const uint64_t shoff = wide ? le64(h + 0x28) : le32(h + 0x20);
  const unsigned phentsize = le16(h + (wide ? 0x36 : 0x2A)), phnum = le16(h + (wide ? 0x38 : 0x2C));
  const unsigned shentsize = le16(h + (wide ? 0x3A : 0x2E)), shnum = le16(h + (wide ? 0x3C : 0x30));
  if (phoff > size || shoff > size) return;
  uint64_t end = std::max<uint64_t>(phoff + uint64_t{phentsize} * phnum, shoff + uint64_t{shentsize} * shnum);
  if (phnum && phentsize >= (wide ? 0x28u : 0x14u)) {
    std::vector<uint8_t> ph(static_cast<size_t>(phentsize) * phnum);
    if (!readAt(fd, phoff, ph.data(), ph.size())) return;
    for (unsigned i = 0; i < phnum; ++i) {
      const uint8_t* p = ph.data() + i * phentsize;
      end = std::max(end, wide ? le64(p + 8) + le64(p + 0x20) : uint64_t{le32(p + 4)} + le32(p + 0x10));
    }
  }
  if (shnum && shentsize >= (wide ? 0x28u : 0x18u)) {
    std::vector<uint8_t> sh(static_cast<size_t>(shentsize) * shnum);
    if (!readAt(fd, shoff, sh.data(), sh.size())) return;
    for (unsigned i = 0; i < shnum; ++i) {
      const uint8_t* s = sh.data() + i * shentsize;
      if (le32(s + 4) == 8) continue;  // SHT_NOBITS: no bytes in the file
      end = std::max(end, wide ? le64(s + 0x18) + le64(s + 0x20) : uint64_t{le32(s + 0x10)} + le32(s + 0x14));
    }
  }
  if (end > size) return;
  info.contentsEnd = end;
  info.headersRead = true;
}

// --- The resource directory ---
//
// A tree of three levels (type, name, language). A directory is 16 bytes
// ending with the counts of named and numbered entries; each entry is 8
// bytes: name or id, then the offset of a subdirectory (high bit set) or of
// a data entry (RVA and size), both relative to the directory's start.

constexpr uint32_t kIconType = 3, kIconGroupType = 14;
constexpr uint32_t kSubdirectory = 0x80000000u;

struct ResourceView {
  const std::vector<uint8_t>& bytes;
  uint32_t rva;  // virtual address of bytes[0]
  bool damaged = false;

  bool fits(uint64_t at, uint64_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }

  // The offset of entry `index` of the directory at `dir`, or none.
  bool entry(uint32_t dir, size_t index, uint32_t& id, uint32_t& target) {
    if (!fits(dir, 16)) return fail();
    const size_t count = size_t{le16(&bytes[dir + 12])} + le16(&bytes[dir + 14]);
    if (index >= count) return false;
    const uint64_t at = uint64_t{dir} + 16 + index * 8;
    if (!fits(at, 8)) return fail();
    id = le32(&bytes[at]);
    target = le32(&bytes[at + 4]);
    return true;
  }

  // The subdirectory of the entry with this id (or the first entry when
  // `first`), or 0.
  uint32_t find(uint32_t dir, uint32_t wanted, bool first) {
    uint32_t id, target;
    for (size_t i = 0; entry(dir, i, id, target); ++i) {
      if (!first && id != wanted) continue;
      return target;
    }
    return 0;
  }

  // Follows type, id (or the first name) and the first language to the data.
  bool data(uint32_t type, uint32_t id, bool firstName, std::vector<uint8_t>& out) {
    uint32_t names = find(0, type, false);
    if (!names) return false;
    if (!(names & kSubdirectory)) return fail();
    uint32_t langs = find(names & ~kSubdirectory, id, firstName);
    if (!langs) return false;
    if (!(langs & kSubdirectory)) return fail();
    uint32_t leaf = find(langs & ~kSubdirectory, 0, true);
    if (!leaf || (leaf & kSubdirectory) || !fits(leaf, 16)) return fail();
    const uint32_t at = le32(&bytes[leaf]), size = le32(&bytes[leaf + 4]);
    if (at < rva || !fits(uint64_t{at} - rva, size)) return fail();
    out.assign(bytes.begin() + (at - rva), bytes.begin() + (at - rva) + size);
    return true;
  }

  bool fail() {
    damaged = true;
    return false;
  }
};

// Resource sections larger than this are not read for an icon.
constexpr uint64_t kMaxResourceBytes = 64u << 20;

}  // namespace

FileKind fileKindOf(const uint8_t* head, size_t n) {
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z') return FileKind::Pe;
  if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return FileKind::Elf;
  return FileKind::Other;
}

bool readAt(int fd, uint64_t at, void* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, static_cast<uint8_t*>(out) + done, n - done, static_cast<off_t>(at + done));
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

ExecutableInfo readExecutableInfo(int fd, uint64_t fileSize) {
  ExecutableInfo info;
  uint8_t head[4] = {};
  size_t n = fileSize < 4 ? static_cast<size_t>(fileSize) : 4;
  if (!readAt(fd, 0, head, n)) return info;
  info.kind = fileKindOf(head, n);
  if (info.kind == FileKind::Pe) readPe(fd, fileSize, info);
  if (info.kind == FileKind::Elf) readElf(fd, fileSize, info);
  return info;
}

std::vector<uint8_t> peIconFile(int fd, const ExecutableInfo& info, bool& damaged) {
  damaged = false;
  if (info.kind != FileKind::Pe || !info.headersRead || info.resourceRva == 0) return {};
  std::vector<uint8_t> section(std::min(info.resourceSize, kMaxResourceBytes));
  if (!readAt(fd, info.resourceOffset, section.data(), section.size())) {
    damaged = true;
    return {};
  }
  ResourceView view{section, info.resourceRva};
  // The group: a 6-byte header (reserved, type 1, count), then 14 bytes an
  // image: width, height, colours, reserved, planes, bits, size, icon id.
  std::vector<uint8_t> group;
  if (!view.data(kIconGroupType, 0, true, group)) {
    damaged = view.damaged;
    return {};
  }
  if (group.size() < 6 || le16(&group[2]) != 1) {
    damaged = true;
    return {};
  }
  const size_t count = le16(&group[4]);
  if (group.size() < 6 + count * 14) {
    damaged = true;
    return {};
  }
  // The icon file: the same header, 16 bytes an image (the group's fields
  // with the image's file position instead of its id), then the images.
  std::vector<std::vector<uint8_t>> images;
  std::vector<const uint8_t*> entries;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* g = &group[6 + i * 14];
    std::vector<uint8_t> image;
    if (!view.data(kIconType, le16(g + 12), false, image)) continue;  // a missing image is left out
    images.push_back(std::move(image));
    entries.push_back(g);
  }
  if (view.damaged || images.empty()) {
    damaged = view.damaged;
    return {};
  }
  std::vector<uint8_t> ico = {0, 0, 1, 0, static_cast<uint8_t>(images.size()),
                              static_cast<uint8_t>(images.size() >> 8)};
  auto put32 = [&ico](uint32_t v) {
    for (int b = 0; b < 4; ++b) ico.push_back(static_cast<uint8_t>(v >> (8 * b)));
  };
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    ico.insert(ico.end(), entries[i], entries[i] + 8);  // width .. bit count
    put32(static_cast<uint32_t>(images[i].size()));
    put32(offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
  return ico;
}

}  // namespace bas
