// kernel32's INI files: GetPrivateProfileStringA, GetPrivateProfileIntA and
// WritePrivateProfileStringA.
//
// An INI file is lines of "[section]" and "key=value"; sections and keys
// compare ignoring case and surrounding blanks. The file's name goes through
// the path conversion (case, code page, drives); a name without a folder is
// looked for in the current directory (the platform looked in its own
// system folder, which does not exist here). Reading keeps the file as it
// is; writing changes only the line concerned and keeps every other line,
// comment and line end as it was (new lines end with CR LF, as the files of
// the platform do).
#include <strings.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "calls/compat/compat.h"
#include "calls/compat/handlers.h"
#include "engine/engine.h"
#include "interp/paths.h"

namespace bas {
namespace {

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

bool same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

struct IniLine {
  std::string text;  // as in the file, without its line end
  std::string ending;
};

std::vector<IniLine> readLines(const std::string& path) {
  std::vector<IniLine> lines;
  std::ifstream f(path, std::ios::binary);
  std::stringstream all;
  all << f.rdbuf();
  std::string s = all.str();
  size_t at = 0;
  while (at < s.size()) {
    size_t nl = s.find('\n', at);
    std::string line = s.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    IniLine l;
    l.ending = nl == std::string::npos ? "" : "\n";
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      l.ending = "\r" + l.ending;
    }
    l.text = line;
    lines.push_back(l);
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return lines;
}

// The section a line opens ("[name]"), or false.
bool sectionOf(const std::string& line, std::string& name) {
  std::string t = trim(line);
  if (t.size() < 2 || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = trim(t.substr(1, close - 1));
  return true;
}

// The key and value of a "key=value" line, or false.
bool entryOf(const std::string& line, std::string& key, std::string& value) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = trim(line.substr(0, eq));
  value = trim(line.substr(eq + 1));
  return !key.empty();
}

// A value in matching quotes loses them when read.
std::string unquote(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

std::vector<std::string> sectionNames(const std::vector<IniLine>& lines) {
  std::vector<std::string> out;
  std::string name;
  for (const IniLine& l : lines)
    if (sectionOf(l.text, name)) out.push_back(name);
  return out;
}

// Calls visit(key, value) for each entry of a section.
template <class Visit>
void eachEntry(const std::vector<IniLine>& lines, const std::string& section, Visit visit) {
  bool in = false;
  std::string name, key, value;
  for (const IniLine& l : lines) {
    if (sectionOf(l.text, name)) {
      in = same(name, section);
      continue;
    }
    if (in && entryOf(l.text, key, value)) visit(key, value);
  }
}

bool findValue(const std::vector<IniLine>& lines, const std::string& section, const std::string& key,
               std::string& value) {
  bool found = false;
  eachEntry(lines, section, [&](const std::string& k, const std::string& v) {
    if (!found && same(k, key)) {
      value = unquote(v);
      found = true;
    }
  });
  return found;
}

// A list of names, each terminated, with a closing terminator, cut to the
// room the platform's way: the last name cut, two terminators, size - 2.
uint32_t writeList(CompatCall& c, uint32_t buffer, uint32_t size, const std::vector<std::string>& names) {
  if (size == 0) return 0;
  std::string all;
  for (const std::string& n : names) all += n + '\0';
  if (all.size() + 1 <= size) {
    all += '\0';
    c.write(buffer, all.data(), all.size());
    return static_cast<uint32_t>(all.size() - 1);
  }
  if (size < 2) {
    c.write(buffer, "", 1);
    return 0;
  }
  all.resize(size - 2);
  all += std::string(2, '\0');
  c.write(buffer, all.data(), all.size());
  return size - 2;
}

// The file named by the program, for reading or for writing.
std::string iniPath(const std::string& name, NameUse use) { return hostPath(name, use); }

}  // namespace

// GetPrivateProfileStringA(section, key, default, buffer, size, file): the
// value; with no key, the section's keys; with no section, the file's
// sections (lists of terminated names). A missing key gives the default
// without its trailing blanks. Returns the bytes written without the
// terminator; a value cut to the room gives size - 1.
uint32_t compat_GetPrivateProfileStringA(Engine&, CompatCall& c) {
  uint32_t buffer = c.u32(3), size = c.u32(4);
  std::string file = c.readText(c.u32(5), 4096);
  std::vector<IniLine> lines = readLines(iniPath(file, NameUse::Existing));
  if (c.u32(0) == 0) return writeList(c, buffer, size, sectionNames(lines));
  std::string section = trim(c.readText(c.u32(0)));
  if (c.u32(1) == 0) {
    std::vector<std::string> keys;
    eachEntry(lines, section, [&](const std::string& k, const std::string&) { keys.push_back(k); });
    return writeList(c, buffer, size, keys);
  }
  std::string key = trim(c.readText(c.u32(1))), value;
  if (!findValue(lines, section, key, value)) {
    value = c.readText(c.u32(2));
    while (!value.empty() && value.back() == ' ') value.pop_back();
  }
  return c.writeText(buffer, size, value);
}

// GetPrivateProfileIntA(section, key, default, file): the value's leading
// number (decimal, or hexadecimal after 0x), else the default.
uint32_t compat_GetPrivateProfileIntA(Engine&, CompatCall& c) {
  std::string section = trim(c.readText(c.u32(0))), key = trim(c.readText(c.u32(1)));
  std::string file = c.readText(c.u32(3), 4096);
  std::string value;
  if (!findValue(readLines(iniPath(file, NameUse::Existing)), section, key, value)) return c.u32(2);
  bool negative = !value.empty() && value[0] == '-';
  size_t at = negative ? 1 : 0;
  int base = 10;
  if (value.compare(at, 2, "0x") == 0 || value.compare(at, 2, "0X") == 0) {
    base = 16;
    at += 2;
  }
  uint32_t n = 0;
  for (; at < value.size(); ++at) {
    int d = value[at] >= '0' && value[at] <= '9' ? value[at] - '0'
            : base == 16 && (value[at] | 0x20) >= 'a' && (value[at] | 0x20) <= 'f' ? (value[at] | 0x20) - 'a' + 10
            : -1;
    if (d < 0) break;
    n = n * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
  }
  return negative ? 0u - n : n;
}

// WritePrivateProfileStringA(section, key, value, file): sets a value,
// adding the key (and the section, and the file) when missing; a null value
// removes the key, a null key the whole section.
uint32_t compat_WritePrivateProfileStringA(Engine& e, CompatCall& c) {
  if (c.u32(0) == 0) return 1;  // the platform flushes its cache; there is none
  std::string section = trim(c.readText(c.u32(0)));
  bool removeSection = c.u32(1) == 0, removeKey = !removeSection && c.u32(2) == 0;
  std::string key = removeSection ? "" : trim(c.readText(c.u32(1)));
  std::string value = removeSection || removeKey ? "" : c.readText(c.u32(2));
  std::string file = c.readText(c.u32(3), 4096);
  if (file.empty()) return setError(e, winerr::InvalidParameter);
  std::string path = iniPath(file, NameUse::Create);
  std::vector<IniLine> lines = readLines(path);
  std::string newline = "\r\n";
  for (const IniLine& l : lines)
    if (!l.ending.empty()) {
      newline = l.ending;
      break;
    }

  // Where the section starts and ends (the line after its last entry).
  int start = -1, end = -1, keyLine = -1;
  std::string name, k, v;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (sectionOf(lines[i].text, name)) {
      if (start >= 0 && end < 0) end = static_cast<int>(i);
      if (start < 0 && same(name, section)) start = static_cast<int>(i);
      continue;
    }
    if (start >= 0 && end < 0 && keyLine < 0 && entryOf(lines[i].text, k, v) && same(k, key)) keyLine = static_cast<int>(i);
  }
  if (start >= 0 && end < 0) end = static_cast<int>(lines.size());

  if (removeSection) {
    if (start < 0) return 1;
    lines.erase(lines.begin() + start, lines.begin() + end);
  } else if (removeKey) {
    if (keyLine < 0) return 1;
    lines.erase(lines.begin() + keyLine);
  } else if (keyLine >= 0) {
    lines[keyLine].text = k + "=" + value;
  } else {
    if (start < 0) {
      if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = newline;
      lines.push_back({"[" + section + "]", newline});
      end = static_cast<int>(lines.size());
    }
    // After the section's last non-blank line.
    int at = end;
    while (at > start + 1 && trim(lines[at - 1].text).empty()) --at;
    if (at > 0 && lines[at - 1].ending.empty()) lines[at - 1].ending = newline;
    lines.insert(lines.begin() + at, {key + "=" + value, newline});
  }

  std::string out;
  for (const IniLine& l : lines) out += l.text + l.ending;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return setError(e, errno == EACCES ? winerr::AccessDenied : winerr::PathNotFound);
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? 1 : setError(e, winerr::GenFailure);
}

}  // namespace bas
