/*
 * Writes the line table as little-endian fields and reads it back from the gap before a bundle's
 * image. encodeLineTable appends the payload, its length and the magic. loadLineTable looks for
 * that 12-byte tail just before where the image begins, reads the payload in front of it, and
 * passes it to decode. decode rejects a table that is cut short or unsorted. lineAt and place
 * answer lookups on a loaded table.
 */
#include "engine/lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace bas {

uint32_t LineTable::lineAt(uint32_t position) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), position,
                             [](const LineEntry& e, uint32_t p) { return e.position < p; });
  // Only an exact match counts: a position inside a statement gives 0. lower_bound depends on the
  // ascending order that decode enforces.
  return it != entries.end() && it->position == position ? it->line : 0;
}

std::string LineTable::place(uint32_t position) const {
  uint32_t line = lineAt(position);
  return line ? file + ":" + std::to_string(line) : "";
}

namespace {

void put(std::vector<uint8_t>& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putText(std::vector<uint8_t>& out, const std::string& s) {
  // Text longer than 65535 bytes is cut to fit the 2-byte length.
  size_t n = std::min<size_t>(s.size(), 0xFFFF);
  put(out, n, 2);
  out.insert(out.end(), s.begin(), s.begin() + static_cast<ptrdiff_t>(n));
}

// Reads the payload with every length checked against what is left.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}
  bool get(uint64_t& v, int n) {
    // at_ never passes the buffer's size, so this subtraction cannot wrap.
    if (b_.size() - at_ < static_cast<size_t>(n)) return false;
    v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b_[at_++]) << (8 * i);
    return true;
  }
  bool text(std::string& s) {
    uint64_t n;
    if (!get(n, 2) || b_.size() - at_ < n) return false;
    s.assign(b_.begin() + static_cast<ptrdiff_t>(at_), b_.begin() + static_cast<ptrdiff_t>(at_ + n));
    at_ += n;
    return true;
  }
  size_t left() const { return b_.size() - at_; }

 private:
  const std::vector<uint8_t>& b_;
  size_t at_ = 0;
};

bool decode(const std::vector<uint8_t>& payload, LineTable& t) {
  Reader r(payload);
  uint64_t count, pos, line;
  // Each entry needs 8 bytes, so with 10 bytes left the count may be at most 1. This check comes
  // before the resize, so a bogus count cannot force a huge allocation.
  if (!r.get(count, 4) || count > r.left() / 8) return false;
  t.entries.resize(count);
  for (auto& e : t.entries) {
    if (!r.get(pos, 4) || !r.get(line, 4)) return false;
    e = {static_cast<uint32_t>(pos), static_cast<uint32_t>(line)};
  }
  if (!std::is_sorted(t.entries.begin(), t.entries.end(),
                      [](const LineEntry& a, const LineEntry& b) { return a.position < b.position; }))
    return false;
  // Each line needs at least its 2-byte length, which bounds the count the same way.
  if (!r.text(t.file) || !r.get(count, 4) || count > r.left() / 2) return false;
  t.text.resize(count);
  for (auto& s : t.text)
    if (!r.text(s)) return false;
  return true;
}

}  // namespace

std::vector<uint8_t> encodeLineTable(const LineTable& t) {
  std::vector<uint8_t> out;
  put(out, t.entries.size(), 4);
  for (const LineEntry& e : t.entries) {
    put(out, e.position, 4);
    put(out, e.line, 4);
  }
  putText(out, t.file);
  put(out, t.text.size(), 4);
  for (const std::string& s : t.text) putText(out, s);
  uint64_t n = out.size();
  // The length counts only the payload, not itself or the magic.
  put(out, n, 4);
  out.insert(out.end(), kLineTableMagic, kLineTableMagic + sizeof kLineTableMagic);
  return out;
}

bool loadLineTable(const std::string& path, uint32_t imageSize, LineTable& table) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = false;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // The block ends where the image starts.
  int64_t end = static_cast<int64_t>(size) - 4 - imageSize;
  uint8_t tail[12];
  if (end >= 12 && std::fseek(f, static_cast<long>(end - 12), SEEK_SET) == 0 && std::fread(tail, 1, 12, f) == 12 &&
      std::memcmp(tail + 4, kLineTableMagic, sizeof kLineTableMagic) == 0) {
    uint32_t n = tail[0] | tail[1] << 8 | tail[2] << 16 | static_cast<uint32_t>(tail[3]) << 24;
    // A payload over the limit, or longer than the bytes before the tail, becomes zero length and
    // is not read. An n of 0 also yields false.
    std::vector<uint8_t> payload(n <= kMaxLineTableBytes && n <= end - 12 ? n : 0);
    if (!payload.empty() && std::fseek(f, static_cast<long>(end - 12 - n), SEEK_SET) == 0 &&
        std::fread(payload.data(), 1, n, f) == n)
      ok = decode(payload, table);
  }
  std::fclose(f);
  return ok;
}

}  // namespace bas
