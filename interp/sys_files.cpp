// Files and directories: CHDIR, CHDRIVE, MKDIR, RMDIR, KILL, RENAME, the
// existence tests, CURDIR, and the file search (FINDFIRST, FINDNEXT and the
// FOUND* functions reading the search record).
//
// Paths go through hostPath (interp/paths.h: code page, backslashes, drive
// letters, case). The file search follows the wildcard rules of drive-letter
// systems, on the code page form of the names: case-insensitive,
// `*` any run, `?` one character (or none at the end of a name or before a
// dot), `*.*` every name, a trailing `.*` also names without extension.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/system.h"

namespace bas {
namespace {

// File attribute bits of the language.
constexpr int kReadOnly = 1, kHidden = 2, kSystem = 4, kVolume = 8, kDirectory = 16, kArchive = 32;

// Names compare with the code page's letters folded.
uint8_t fold(char c) { return foldCase(static_cast<uint8_t>(c)); }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Wildcard match over the whole name (dynamic programming, so many stars
// cost no backtracking).
bool wildMatch(std::string_view pat, std::string_view name) {
  size_t P = pat.size(), N = name.size();
  std::vector<char> next(N + 1, 0), cur(N + 1, 0);
  next[N] = 1;  // empty pattern matches the empty rest only
  for (size_t i = P; i-- > 0;) {
    char c = pat[i];
    for (size_t j = N + 1; j-- > 0;) {
      bool m;
      if (c == '*')
        m = next[j] || (j < N && cur[j + 1]);
      else if (c == '?')
        m = (j < N && next[j + 1]) || ((j == N || name[j] == '.') && next[j]);
      else
        m = j < N && fold(c) == fold(name[j]) && next[j + 1];
      cur[j] = m;
    }
    std::swap(cur, next);
  }
  return next[0];
}

bool nameMatches(std::string_view pat, std::string_view name) {
  if (pat == "*" || pat == "*.*") return true;
  bool noDot = name.find('.') == std::string_view::npos || name == "." || name == "..";
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == ".*" && noDot &&
      wildMatch(pat.substr(0, pat.size() - 2), name))
    return true;
  if (pat.size() >= 2 && pat.back() == '.' && pat[pat.size() - 2] != '.' && noDot)
    return wildMatch(pat.substr(0, pat.size() - 1), name);
  return wildMatch(pat, name);
}

// --- Short (8.3) names ---

bool valid83Char(unsigned char c) {
  if (c >= 128) return false;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// A name that already is a valid 8.3 name has no separate short name.
bool fits83(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base)
    if (!valid83Char(c)) return false;
  for (char c : ext)
    if (!valid83Char(c)) return false;
  return true;
}

// The short-name stem and extension of a long name: upper case, without
// spaces and extra dots, other invalid characters replaced by '_'.
void shortParts(std::string_view name, std::string& base, std::string& ext) {
  std::string s;
  for (char c : name)
    if (c != ' ') s += c;
  size_t lead = s.find_first_not_of('.');
  s = lead == std::string::npos ? std::string() : s.substr(lead);
  size_t dot = s.rfind('.');
  std::string b = dot == std::string::npos ? s : s.substr(0, dot);
  std::string x = dot == std::string::npos ? std::string() : s.substr(dot + 1);
  auto clean = [](const std::string& in, size_t limit) {
    std::string out;
    for (char c : in) {
      if (out.size() >= limit) break;
      if (c == '.') continue;
      out += valid83Char(static_cast<unsigned char>(c)) ? upper(c) : '_';
    }
    return out;
  };
  base = clean(b, 6);
  ext = clean(x, 3);
}

// The short names of a directory's names (sorted): for each name that is no
// 8.3 name, the stem's first characters, "~" and the ordinal among the names
// of the same stem and extension. Made once per search.
std::unordered_map<std::string, std::string> shortNamesOf(const std::vector<std::string>& all) {
  std::unordered_map<std::string, std::string> out;
  std::unordered_map<std::string, int> used;
  for (const auto& name : all) {
    if (fits83(name) || name == "." || name == "..") continue;
    std::string base, ext;
    shortParts(name, base, ext);
    std::string tail = "~";
    tail += std::to_string(++used[base + "." + ext]);
    std::string s = base.substr(0, std::min(base.size(), 8 - std::min<size_t>(tail.size(), 7))) + tail;
    if (!ext.empty()) s += "." + ext;
    out.emplace(name, std::move(s));
  }
  return out;
}

// --- The file search ---

bool caseLess(const std::string& a, const std::string& b) {
  bool ad = a == "." || a == "..", bd = b == "." || b == "..";
  if (ad != bd) return ad;
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

int attributesOf(const std::string& name, const struct stat& st) {
  int a = 0;
  if (S_ISDIR(st.st_mode)) a |= kDirectory;
  else if (S_ISREG(st.st_mode)) a |= kArchive;
  else a |= kSystem;  // devices, pipes, sockets
  if (!(st.st_mode & S_IWUSR)) a |= kReadOnly;
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= kHidden;
  return a;
}

// Moves the search to its next match and fills the record; closes the
// search and returns false when there is none.
bool advance(FileSearch& s) {
  while (s.open && s.next < s.names.size()) {
    const std::string& name = s.names[s.next++];
    std::string full = (s.dir.empty() ? std::string() : s.dir) + name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
    int attrs = attributesOf(name, st);
    int excluded = ~s.includeAttrs & (kHidden | kSystem | kVolume | kDirectory);
    if (attrs & excluded) continue;
    s.name = programText(name);
    s.attrs = attrs;
    s.size = S_ISDIR(st.st_mode) ? 0 : static_cast<double>(st.st_size);
    s.mtime = st.st_mtime;
    s.shortName.clear();
    if (!fits83(name) && name != "." && name != "..") {
      if (s.shortNames.empty()) s.shortNames = shortNamesOf(s.all);
      s.shortName = s.shortNames[name];
    }
    return true;
  }
  s.open = false;
  s.names.clear();
  s.all.clear();
  s.shortNames.clear();
  return false;
}

bool findFirst(FileSearch& s, const std::string& pattern, int attrs) {
  s.open = false;
  s.names.clear();
  s.all.clear();
  s.shortNames.clear();
  s.next = 0;
  // The directory is a path; the wildcard is matched against the code page
  // form of each name.
  size_t slash = pattern.find_last_of("/\\");
  s.dir = slash == std::string::npos ? std::string() : hostPath(pattern.substr(0, slash + 1));
  if (!s.dir.empty() && s.dir.back() != '/') s.dir += '/';
  std::string pat = programText(hostText(slash == std::string::npos ? pattern : pattern.substr(slash + 1)));
  if (pat.empty()) return false;
  DIR* d = opendir(s.dir.empty() ? "." : s.dir.c_str());
  if (!d) return false;
  char resolved[PATH_MAX];
  bool isRoot = realpath(s.dir.empty() ? "." : s.dir.c_str(), resolved) && std::strcmp(resolved, "/") == 0;
  while (dirent* ent = readdir(d)) {
    std::string name = ent->d_name;
    if (isRoot && (name == "." || name == "..")) continue;
    if (nameMatches(pat, programText(name))) s.names.push_back(name);
    s.all.push_back(std::move(name));
  }
  closedir(d);
  std::sort(s.names.begin(), s.names.end(), caseLess);
  std::sort(s.all.begin(), s.all.end(), caseLess);
  s.includeAttrs = attrs;
  s.open = true;
  return advance(s);
}

// The packed date-time of file systems with drive letters: date in the
// upper 16 bits (years since 1980, month, day), time in the lower 16
// (hours, minutes, seconds / 2); 0 for times before 1980.
double packedStamp(int64_t t) {
  time_t tt = static_cast<time_t>(t);
  struct tm lt;
  if (!localtime_r(&tt, &lt) || lt.tm_year < 80 || lt.tm_year > 80 + 127) return 0;
  uint32_t date = ((lt.tm_year - 80) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday;
  uint32_t time = (lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2);
  return static_cast<double>((date << 16) | time);
}

struct tm localOf(int64_t t) {
  time_t tt = static_cast<time_t>(t);
  struct tm lt{};
  localtime_r(&tt, &lt);
  return lt;
}

// --- Statements ---

[[noreturn]] void ioFail(int err, bool directory) {
  fail(directory && err == ENOENT ? "Path not found" : ioErrorText(err));
}

void stmtChdir(Engine& e) {
  std::string p = hostPath(evalStr(e));
  if (chdir(p.c_str()) != 0) ioFail(errno, true);
}

// Without drive letters there is one tree: a drive ("C:") keeps the current
// directory, unless BASRT_DRIVE_C maps it to a folder, which it enters;
// anything else is taken as a directory, as the two characters would be on a
// system with drives.
void stmtChdrive(Engine& e) {
  std::string t = evalStr(e).substr(0, 2);
  if (t.size() == 2 && t[1] == ':' && ((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z'))) {
    std::string folder = driveFolder(t[0]);
    if (!folder.empty() && chdir(folder.c_str()) != 0) ioFail(errno, true);
    return;
  }
  std::string p = hostPath(t);
  if (chdir(p.c_str()) != 0) ioFail(errno, true);
}

void stmtMkdir(Engine& e) {
  std::string p = hostPath(evalStr(e), NameUse::Create);
  if (sandboxAllows(e, p)) mkdir(p.c_str(), 0777);
}

void stmtRmdir(Engine& e) {
  std::string p = hostPath(evalStr(e));
  if (sandboxAllows(e, p)) rmdir(p.c_str());
}

void stmtKill(Engine& e) {
  std::string p = hostPath(evalStr(e));
  struct stat st;
  if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  if (sandboxAllows(e, p)) unlink(p.c_str());
}

// Copies a regular file to a new name (which must not exist), keeping its
// permissions and times; used to move files between file systems.
bool copyFile(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return false;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    close(in);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n && ok;) {
      ssize_t w = write(out, buf + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  if (ok) {
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
  }
  ok = close(out) == 0 && ok;
  close(in);
  if (!ok) unlink(to.c_str());
  return ok;
}

// Renames or moves; an existing destination is never replaced, except by
// itself: a name renamed to itself in another case takes the new spelling.
void stmtRename(Engine& e) {
  std::string from = hostPath(evalStr(e));
  std::string newName = evalStr(e);
  std::string to = hostPath(newName, NameUse::Create);
  struct stat st, self;
  if (lstat(to.c_str(), &st) == 0) {
    if (lstat(from.c_str(), &self) != 0 || st.st_ino != self.st_ino || st.st_dev != self.st_dev) return;
    // The same file: the new name as spelt, in the directory it resolved to.
    std::string spelt = hostPathAsSpelt(newName);
    size_t cut = spelt.rfind('/'), at = to.rfind('/');
    to = (at == std::string::npos ? std::string() : to.substr(0, at + 1)) +
         (cut == std::string::npos ? spelt : spelt.substr(cut + 1));
    if (to == from || !sandboxAllows(e, from) || !sandboxAllows(e, to)) return;
    rename(from.c_str(), to.c_str());
    return;
  }
  if (!sandboxAllows(e, from) || !sandboxAllows(e, to)) return;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno == EINVAL || errno == ENOSYS) {
    if (rename(from.c_str(), to.c_str()) == 0) return;
  }
  if (errno == EXDEV && copyFile(from, to)) unlink(from.c_str());
}

// --- Functions ---

void fnFileExists(Engine& e, Eval& ev) {
  struct stat st;
  std::string p = hostPath(evalStr(e));
  ev.pushNum(!p.empty() && stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0);
}

void fnDirExists(Engine& e, Eval& ev) {
  struct stat st;
  std::string p = hostPath(evalStr(e));
  ev.pushNum(!p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0);
}

void fnCurdir(Engine&, Eval& ev) {
  char buf[PATH_MAX];
  ev.pushStr(getcwd(buf, sizeof buf) ? programText(buf) : "");
}

void fnFindFirst(Engine& e, Eval& ev) {
  std::string pattern = evalStr(e);
  int attrs = roundInt(evalNum(e)) & 255;
  FileSearch& s = e.system.search;
  ev.pushStr(findFirst(s, pattern, attrs) ? s.name : "");
}

void fnFindNext(Engine& e, Eval& ev) {
  FileSearch& s = e.system.search;
  ev.pushStr(advance(s) ? s.name : "");
}

void fnFoundName(Engine& e, Eval& ev) { ev.pushStr(e.system.search.name); }
void fnFoundShortName(Engine& e, Eval& ev) { ev.pushStr(e.system.search.shortName); }
void fnFoundSize(Engine& e, Eval& ev) { ev.pushNum(e.system.search.size); }
void fnFoundAttr(Engine& e, Eval& ev) { ev.pushNum(e.system.search.attrs); }
void fnFoundStamp(Engine& e, Eval& ev) {
  ev.pushNum(e.system.search.name.empty() ? 0 : packedStamp(e.system.search.mtime));
}

void fnFoundTime(Engine& e, Eval& ev) {
  if (e.system.search.name.empty()) return ev.pushStr("");
  struct tm t = localOf(e.system.search.mtime);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", t.tm_hour, t.tm_min);
  ev.pushStr(buf);
}

// The date in local time, like FOUNDTIME and FOUNDSTAMP, so the three
// always describe the same moment.
void fnFoundDate(Engine& e, Eval& ev) {
  if (e.system.search.name.empty()) return ev.pushStr("");
  struct tm t = localOf(e.system.search.mtime);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d-%d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  ev.pushStr(buf);
}

}  // namespace

void registerSysFiles(Dispatch& d) {
  d.bind(sub::Chdir, stmtChdir);
  d.bind(sub::Chdrive, stmtChdrive);
  d.bind(sub::Mkdir, stmtMkdir);
  d.bind(sub::Rmdir, stmtRmdir);
  d.bind(sub::Kill, stmtKill);
  d.bind(sub::Rename, stmtRename);
  d.bind(fn::FileExists, fnFileExists);
  d.bind(fn::DirExists, fnDirExists);
  d.bind(fn::CurDir, fnCurdir);
  d.bind(fn::FindFirst, fnFindFirst);
  d.bind(fn::FindNext, fnFindNext);
  d.bind(fn::FoundName, fnFoundName);
  d.bind(fn::FoundTime, fnFoundTime);
  d.bind(fn::FoundSize, fnFoundSize);
  d.bind(fn::FoundAttr, fnFoundAttr);
  d.bind(fn::FoundShortName, fnFoundShortName);
  d.bind(fn::FoundDate, fnFoundDate);
  d.bind(fn::FoundStamp, fnFoundStamp);
}

}  // namespace bas
