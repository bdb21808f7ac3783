#include "interp/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

namespace bas {
namespace {

uint64_t lookupReads = 0;

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The comparison value of the character at name[i], advancing i: code page
// letters folded, other characters as they are, a byte that is no UTF-8 a
// value of its own (as a lone surrogate).
char32_t foldedAt(std::string_view name, size_t& i) {
  const uint8_t b = static_cast<uint8_t>(name[i]);
  if (b < 0x80) {
    ++i;
    return foldCase(b);
  }
  const size_t at = i;
  long c = cp1252::readUtf8(name, i);
  if (c < 0) {
    i = at + 1;
    return static_cast<char32_t>(0xDC00 + b);
  }
  int cp = cp1252::fromUnicode(static_cast<char32_t>(c));
  return cp < 0 ? static_cast<char32_t>(c) : cp1252::toUnicode(foldCase(static_cast<uint8_t>(cp)));
}

// Folding the code page's letters keeps the length of their UTF-8 form, so
// names of other lengths never match.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (foldedAt(a, i) != foldedAt(b, j)) return false;
  return i == a.size() && j == b.size();
}

// The entry of `dir` that is `name` ignoring case, the first in byte order
// when several are; empty when there is none. One directory read.
std::string findIgnoringCase(const std::string& dir, std::string_view name) {
  ++lookupReads;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* ent = readdir(d)) {
    std::string_view entry = ent->d_name;
    if (!sameIgnoringCase(entry, name)) continue;
    if (best.empty() || entry < best) best = entry;
  }
  closedir(d);
  return best;
}

std::string joined(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  return dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

// Resolves each component that does not exist as spelt by the directory's
// entry that matches it ignoring case. Past a component found in no case the
// rest stays as spelt, so the caller gets the system's own error.
std::string resolveCase(const std::string& path) {
  if (path.empty() || exists(path)) return path;
  std::string out = path[0] == '/' ? "/" : "";
  bool lost = false;
  size_t i = 0;
  while (i < path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string_view part(path.data() + i, slash - i);
    i = slash + 1;
    if (part.empty()) continue;
    std::string spelt = joined(out, part);
    if (lost || part == "." || part == ".." || exists(spelt)) {
      out = std::move(spelt);
      continue;
    }
    std::string match = findIgnoringCase(out, part);
    if (match.empty()) {
      lost = true;
      out = std::move(spelt);
    } else {
      out = joined(out, match);
    }
  }
  if (path.back() == '/' && out.back() != '/') out += '/';
  return out;
}

}  // namespace

uint8_t foldCase(uint8_t b) {
  if (b >= 'a' && b <= 'z') return static_cast<uint8_t>(b - 32);
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<uint8_t>(b - 32);  // à..þ, not ÷
  switch (b) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
    default: return b;
  }
}

std::string hostText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const uint8_t b = static_cast<uint8_t>(text[at]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (cp1252::readUtf8(text, i) >= 0) {
      out.append(text, at, i - at);  // a well-formed UTF-8 character
    } else {
      cp1252::appendUtf8(out, cp1252::toUnicode(b));
      i = at + 1;
    }
  }
  return out;
}

std::string programText(const std::string& host) {
  std::string out;
  out.reserve(host.size());
  for (size_t i = 0; i < host.size();) {
    long c = cp1252::readUtf8(host, i);
    int b = c < 0 ? -1 : cp1252::fromUnicode(static_cast<char32_t>(c));
    if (b < 0) return host;  // no UTF-8, or a character the code page lacks
    out += static_cast<char>(b);
  }
  // "Ã©" in the code page would go out as the UTF-8 of "é": keep such names.
  return hostText(out) == host ? out : host;
}

std::string driveFolder(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  if (letter < 'A' || letter > 'Z') return {};
  const std::string var = std::string("BASRT_DRIVE_") + letter;
  const char* v = std::getenv(var.c_str());
  std::string folder = v ? v : "";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string hostPathAsSpelt(const std::string& name) {
  std::string p = hostText(name);
  for (char& c : p)
    if (c == '\\') c = '/';
  const bool drive = p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  if (!drive) return p;
  std::string folder = driveFolder(p[0]);
  p.erase(0, 2);
  if (folder.empty()) return p;
  if (folder == "/") folder.clear();
  // A mapped drive has no current directory of its own: its names start at
  // its root.
  return p.empty() || p[0] == '/' ? folder + p : folder + "/" + p;
}

std::string hostPath(const std::string& name, NameUse) { return resolveCase(hostPathAsSpelt(name)); }

uint64_t caseLookupReads() { return lookupReads; }

}  // namespace bas
