// String lists: the list itself and the members of class 74
// (objects/stringlist.def).
#include "classes/stringlist.h"

#include <algorithm>
#include <cstring>

#include "classes/streams.h"
#include "engine/engine.h"
#include "engine/memory.h"
#include "expr/builtins.h"
#include "expr/numconv.h"
#include "interp/paths.h"
#include "interp/system.h"
#include "objects/member_rows.h"
#include "objects/members.h"

namespace bas {

// Gives the body of a file or memory stream object; slLoadFromStream reads through it.
Stream* streamAt(Engine& e, int cls, int64_t number);  // classes/stream_members.cpp

// Folds each byte with foldCase and compares the folded bytes as unsigned values; when one text is
// a prefix of the other, the shorter comes first, e.g. "ab" against "AbC" gives -1.
int compareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = foldCase(static_cast<uint8_t>(a[i])), y = foldCase(static_cast<uint8_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

namespace {
// A strict order for the standard algorithms: texts equal after folding are not less, so
// upper_bound lands after all of them.
bool lessText(const std::string& a, const std::string& b) { return compareText(a, b) < 0; }
// What one item costs the budget: its text and its entry.
uint64_t itemBytes(const std::string& s) { return sizeof(std::string) + s.size(); }
}  // namespace

// ---- The list ----

StringList::~StringList() = default;

// The message carries the rejected index, e.g. "List index out of bounds (5)"; since it never
// returns, the callers' checks fall through only for valid indexes.
void StringList::indexError(int64_t index) { fail("List index out of bounds (" + std::to_string(index) + ")"); }

// Nothing is counted until attach has set a budget; charged_ keeps the running total so clear can
// release it in one call.
void StringList::charge(const std::string& s) {
  if (!budget_) return;
  budget_->charge(itemBytes(s));
  charged_ += itemBytes(s);
}

void StringList::release(const std::string& s) {
  if (!budget_) return;
  budget_->release(itemBytes(s));
  // Clamped so the running total cannot wrap below zero.
  charged_ -= std::min(charged_, itemBytes(s));
}

void StringList::add(std::string text) {
  auto at = items_.end();
  if (sorted) {
    // upper_bound gives the place after every equal item, so only the item just before it can be a
    // duplicate. With "a", "B", "c" and text "b": the place is 2, item 1 "B" compares equal, and
    // duplicates decides whether to skip, fail or insert at 2.
    at = std::upper_bound(items_.begin(), items_.end(), text, lessText);
    bool duplicate = at != items_.begin() && compareText(*(at - 1), text) == 0;
    if (duplicate && duplicates == 0) return;
    if (duplicate && duplicates == 2) fail(kDuplicateError);
  }
  // The charge comes before the insertion, so if it throws, the list is unchanged.
  charge(text);
  items_.insert(at, std::move(text));
}

void StringList::insert(int64_t index, std::string text) {
  // An index equal to count appends at the end.
  if (sorted) fail(kSortedListError);
  if (index < 0 || index > count()) indexError(index);
  charge(text);
  items_.insert(items_.begin() + index, std::move(text));
}

void StringList::remove(int64_t index) {
  if (index < 0 || index >= count()) indexError(index);
  release(items_[index]);
  items_.erase(items_.begin() + index);
}

void StringList::put(int64_t index, std::string text) {
  if (sorted) fail(kSortedListError);
  if (index < 0 || index >= count()) indexError(index);
  // The new text is charged before the old one is released, so a charge that throws leaves the old
  // item in place and still charged.
  charge(text);
  release(items_[index]);
  items_[index] = std::move(text);
}

const std::string& StringList::get(int64_t index) const {
  if (index < 0 || index >= count()) indexError(index);
  return items_[index];
}

void StringList::exchange(int64_t i, int64_t j) {
  if (i < 0 || i >= count()) indexError(i);
  if (j < 0 || j >= count()) indexError(j);
  std::swap(items_[i], items_[j]);
}

void StringList::clear() {
  // Gives back the whole running total at once; shrink_to_fit returns the vector's capacity as
  // well.
  if (budget_) budget_->release(charged_);
  charged_ = 0;
  items_.clear();
  items_.shrink_to_fit();
}

// stable_sort keeps equal items in their current order.
void StringList::sort() { std::stable_sort(items_.begin(), items_.end(), lessText); }

void StringList::setSorted(int8_t value) {
  // Sorts only when the new value is non-zero and differs from the stored byte: going from 1 to 2
  // sorts again, setting 0 keeps the present order.
  if (value && value != sorted) sort();
  sorted = value;
}

// A sorted list is searched by binary search (lower_bound finds the first equal item); an unsorted
// one is scanned from the start. Both return the first match, or -1.
int64_t StringList::indexOf(std::string_view text) const {
  if (sorted) {
    auto at = std::lower_bound(items_.begin(), items_.end(), text,
                               [](const std::string& a, std::string_view b) { return compareText(a, b) < 0; });
    return at != items_.end() && compareText(*at, text) == 0 ? at - items_.begin() : -1;
  }
  for (size_t i = 0; i < items_.size(); ++i)
    if (compareText(items_[i], text) == 0) return static_cast<int64_t>(i);
  return -1;
}

std::string StringList::text() const {
  // Two bytes per item for CR LF: "ab" and "c" need 4 + 3 = 7 bytes.
  size_t n = 0;
  for (const std::string& s : items_) n += s.size() + 2;
  std::string t;
  t.reserve(n);
  for (const std::string& s : items_) {
    t += s;
    t += "\r\n";
  }
  return t;
}

void StringList::setText(std::string_view bytes) {
  clear();
  // find gives npos when there is no zero byte, and min then keeps the whole text.
  bytes = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
  // An unsorted list takes the lines in order: room for all at once.
  if (!sorted) items_.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  size_t i = 0;
  // A line ends at CR or LF, and a CR directly followed by LF counts as one end. "a\r\n\nb" gives
  // "a", "" and "b"; a final line ending adds no empty item; add applies sorting and the
  // duplicates rule.
  while (i < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = bytes.size();
    add(std::string(bytes.substr(i, end - i)));
    i = end;
    if (i < bytes.size() && bytes[i] == '\r') ++i;
    if (i < bytes.size() && bytes[i] == '\n') ++i;
  }
}

// ---- Members ----

namespace {

// Every access attaches the engine's memory budget; attach keeps the first one it was given.
StringList& list(Engine& e, int64_t number) {
  StringList& l = bodyOf<StringList>(objectAt(e, cls::StringList, number));
  l.attach(e.memory());
  return l;
}
StringList& list(Engine& e, MemberCall& m) { return list(e, m.number); }

int64_t truncArg(const MemberCall& m, int k) { return truncInt(m.args.num[k]); }

void slSetDuplicates(Engine& e, MemberCall& m) {
  // Truncated to a byte: -1 becomes 255, which counts as accept.
  uint8_t v = static_cast<uint8_t>(truncArg(m, 0));
  list(e, m).duplicates = v;
}
void slSetSorted(Engine& e, MemberCall& m) {
  // Truncated to a signed byte: 256 becomes 0 and turns sorting off.
  int8_t v = static_cast<int8_t>(truncArg(m, 0));
  list(e, m).setSorted(v);
}
void slClear(Engine& e, MemberCall& m) { list(e, m).clear(); }

void slAdd(Engine& e, MemberCall& m) {
  StringList& l = list(e, m);
  for (std::string& s : m.args.listText) l.add(std::move(s));
}

// Each index is a position in the list as it was before the statement
// (given in ascending order): later indexes move down by the items actually
// deleted, and an index naming no item is skipped.
void slDelete(Engine& e, MemberCall& m) {
  // Example: deleting 1 and 3 from a, b, c, d, e removes b at 1, then d at 3 - 1 = 2, leaving a,
  // c, e.
  std::vector<int64_t> indexes;
  for (double v : m.args.list) indexes.push_back(truncInt(v));
  StringList& l = list(e, m);
  int64_t deleted = 0;
  for (int64_t index : indexes) {
    int64_t at = index - deleted;
    if (at < 0 || at >= l.count()) continue;
    l.remove(at);
    ++deleted;
  }
}

void slExchange(Engine& e, MemberCall& m) {
  int64_t i = truncArg(m, 0), j = truncArg(m, 1);
  list(e, m).exchange(i, j);
}
void slInsert(Engine& e, MemberCall& m) {
  int64_t i = truncArg(m, 0);
  list(e, m).insert(i, std::move(m.args.str[1]));
}
void slSort(Engine& e, MemberCall& m) { list(e, m).sort(); }
void slPut(Engine& e, MemberCall& m) {
  int64_t i = truncArg(m, 0);
  list(e, m).put(i, std::move(m.args.str[1]));
}
void slSetText(Engine& e, MemberCall& m) { list(e, m).setText(m.args.str[0]); }

std::string readWholeFile(Engine& e, const std::string& name) {
  // Opened for reading (mode 0x40: the share bit, access 0). The length is checked before the
  // buffer is allocated, and resize trims it if the read returns fewer bytes.
  FileStream f(openStreamFile(name, 0x40));
  int64_t n = f.size();
  checkLength(e, static_cast<size_t>(n));
  std::string bytes(static_cast<size_t>(n), '\0');
  bytes.resize(f.read(bytes.data(), bytes.size()));
  return bytes;
}

void slLoadFromFile(Engine& e, MemberCall& m) {
  std::string bytes = readWholeFile(e, m.args.str[0]);
  list(e, m).setText(bytes);
}

void slSaveToFile(Engine& e, MemberCall& m) {
  const std::string& name = m.args.str[0];
  std::string t = list(e, m).text();
  std::string path = hostPath(name, NameUse::Create);
  // Checked before openStreamFile, because mode 0xFFFF empties an existing file.
  if (!sandboxAllows(e, path)) fail("Cannot create file " + name);
  FileStream f(openStreamFile(name, 0xFFFF));
  f.write(t.data(), t.size());
}

// The stream's bytes from its position to its end.
void slLoadFromStream(Engine& e, MemberCall& m) {
  const ObjectRef& from = m.args.object;
  // An object of any other class leaves the list untouched.
  if (from.cls != cls::FileStream && from.cls != cls::MemoryStream) return;
  Stream& s = *streamAt(e, from.cls, from.number);
  StringList& l = list(e, m);
  // A position at or past the end gives 0 bytes; the read moves the stream's position forward.
  int64_t n = std::max<int64_t>(0, s.size() - s.position());
  checkLength(e, static_cast<size_t>(n));
  std::string bytes(static_cast<size_t>(n), '\0');
  bytes.resize(s.read(bytes.data(), bytes.size()));
  l.setText(bytes);
}

void slAddStrings(Engine& e, MemberCall& m) {
  const ObjectRef& from = m.args.object;
  if (from.cls != cls::StringList) return;
  // A copy, so a list that adds itself reads a fixed set of items while it grows.
  std::vector<std::string> items = list(e, from.number).items();  // a list may add itself
  StringList& l = list(e, m);
  for (std::string& s : items) l.add(std::move(s));
}

// Appends the parts of the text between separators; an empty remainder
// after the last separator is no part. Returns the number of parts.
int64_t split(StringList& l, const std::string& text, const std::string& sep) {
  // An empty separator adds nothing and gives 0. With "," the text "a,,b," adds "a", "" and "b"
  // and gives 3.
  if (sep.empty()) return 0;
  int64_t parts = 0;
  size_t at = 0;
  for (size_t found; (found = text.find(sep, at)) != std::string::npos; at = found + sep.size()) {
    l.add(text.substr(at, found - at));
    ++parts;
  }
  if (at < text.size()) {
    l.add(text.substr(at));
    ++parts;
  }
  return parts;
}

void slSplit(Engine& e, MemberCall& m) { pushNumber(m, static_cast<double>(split(list(e, m), m.args.str[0], m.args.str[1]))); }

// Items a to b with the separator between them (b cut to the last item;
// a > b gives item b alone).
void slJoin(Engine& e, MemberCall& m) {
  // With items x, y, z, a = 0, b = 9 and separator "-": b becomes 2, giving "x-y-z". get checks
  // every index, so a negative a, or an empty list (b becomes -1), fails with the index error.
  int64_t a = truncArg(m, 0), b = truncArg(m, 1);
  const std::string& sep = m.args.str[2];
  StringList& l = list(e, m);
  if (b > l.count() - 1) b = l.count() - 1;
  std::string t;
  for (int64_t i = a; i < b; ++i) {
    const std::string& item = l.get(i);
    checkLength(e, t.size() + item.size() + sep.size());
    t += item;
    t += sep;
  }
  t += l.get(b);
  checkLength(e, t.size());
  pushText(m, std::move(t));
}

// Read back as a signed byte, so a stored 255 gives -1.
void slDuplicates(Engine& e, MemberCall& m) { pushNumber(m, static_cast<int8_t>(list(e, m).duplicates)); }
void slCount(Engine& e, MemberCall& m) { pushNumber(m, static_cast<double>(list(e, m).count())); }
void slSorted(Engine& e, MemberCall& m) { pushNumber(m, list(e, m).sorted); }
void slIndexOf(Engine& e, MemberCall& m) { pushNumber(m, static_cast<double>(list(e, m).indexOf(m.args.str[0]))); }
void slGet(Engine& e, MemberCall& m) {
  int64_t i = roundInt(m.args.num[0]);
  pushText(m, list(e, m).get(i));
}
void slText(Engine& e, MemberCall& m) {
  std::string t = list(e, m).text();
  checkLength(e, t.size());
  pushText(m, std::move(t));
}

}  // namespace

// The rows of objects/stringlist.def are expanded inside this function, with rows in scope.
void addStringListMembers(std::vector<MemberRow>& rows) {
#include "objects/stringlist.def"
}

}  // namespace bas
