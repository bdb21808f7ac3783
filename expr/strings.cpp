// Built-in string functions: slicing, searching, case, fields, base
// conversion. Strings hold arbitrary bytes (zero bytes included); positions
// are 1-based. Each handler works on its argument strings in place and
// pushes the result by move, so a call allocates at most its result.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/builtins.h"
#include "expr/compiled.h"
#include "expr/convert.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/stores.h"

namespace bas {

double argNum(Engine& e) {
  evaluate(e, e.numResult, e.strResult);
  return e.numResult;
}

std::string argStr(Engine& e) {
  evaluate(e, e.numResult, e.strResult);
  return std::move(e.strResult);
}

bool argAny(Engine& e, double& num, std::string& str) { return evaluate(e, num, str) == 1; }

void checkLength(const Engine& e, size_t n) {
  if (n > e.options.stringLimit) fail("Out of memory");
}

namespace {

// --- The string primitives (1-based positions) ---

// Copy(s, i, c): at most c bytes from position i (i < 1 counts as 1).
std::string_view copyOf(std::string_view s, int64_t i, int64_t c) {
  if (s.empty() || c < 0 || i > static_cast<int64_t>(s.size())) return {};
  if (i < 1) i = 1;
  s.remove_prefix(static_cast<size_t>(i - 1));
  if (static_cast<int64_t>(s.size()) > c) s = s.substr(0, static_cast<size_t>(c));
  return s;
}

void copyInPlace(std::string& s, int64_t i, int64_t c) {
  std::string_view kept = copyOf(s, i, c);
  size_t from = kept.empty() ? 0 : static_cast<size_t>(kept.data() - s.data());
  s.erase(0, from);
  s.resize(kept.size());
}

// A string variable read in place by a function whose other arguments
// cannot change it: the code position is past its argument expression.
// nullptr when the argument is anything else (or the variable is missing:
// the evaluator then raises the error).
const std::string* stringArgInPlace(Engine& e) {
  uint32_t end;
  const std::string* v = plainStringVariable(e, e.code.pos(), end);
  if (v) e.code.seek(end);
  return v;
}

// The compiled numeric argument at the code position, when it calls no
// procedure (so it cannot change any variable).
const CompiledExpr* pureNumberArg(Engine& e, uint32_t pos) {
  const CompiledExpr* x = compiledExprAt(e, pos);
  return x && x->calls.empty() ? x : nullptr;
}

// Delete(s, i, c): removes at most c bytes from position i.
void deleteInPlace(std::string& s, int64_t i, int64_t c) {
  if (i < 1 || i > static_cast<int64_t>(s.size()) || c <= 0) return;
  s.erase(static_cast<size_t>(i - 1), static_cast<size_t>(c));
}

// Insert(t, s, i): t goes before position i, clamped to 1 .. length + 1.
void insertInPlace(const Engine& e, const std::string& t, std::string& s, int64_t i) {
  int64_t last = static_cast<int64_t>(s.size()) + 1;
  i = std::clamp<int64_t>(i, 1, last);
  checkLength(e, s.size() + t.size());
  s.insert(static_cast<size_t>(i - 1), t);
}

// Pos(t, s): 1-based position of the first t in s; 0 when none or t empty.
int64_t pos(std::string_view t, std::string_view s) {
  if (t.empty()) return 0;
  size_t at = s.find(t);
  return at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}

// --- Conversions ---

void fnVal(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  ev.pushNum(valText(s));
}

void fnStr(Engine& e, Eval& ev) { ev.pushStr(generalText9(argNum(e))); }

void fnChr(Engine& e, Eval& ev) {
  ev.pushStr(std::string(1, static_cast<char>(roundInt(argNum(e)) & 0xFF)));
}

void fnAsc(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  ev.pushNum(s.empty() ? 0 : static_cast<uint8_t>(s[0]));  // empty: 0
}

void fnHex(Engine& e, Eval& ev) {
  uint32_t v = static_cast<uint32_t>(roundInt(argNum(e)));
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[i] = kDigits[v & 15];
  ev.pushStr(std::move(s));
}

// The base conversion: digits of s (0-9, A-Z; other characters count by
// their codes) in base `from`, written in base `to`. Totals wrap at 32 bits.
std::string baseConvert(std::string_view s, int32_t from, int32_t to) {
  uint32_t total = 0;
  size_t n = s.size();
  for (size_t k = 0; k < n; ++k) {
    int code = static_cast<uint8_t>(s[n - 1 - k]);
    int digit = code > '9' ? code - 55 : code - 48;
    total += static_cast<uint32_t>(roundInt(digit * std::pow(static_cast<double>(from), static_cast<double>(k))));
  }
  if (to == 0) fail(kDivByZero);
  // Base 1 or -1 never shrinks the total; it would run without end.
  if (to == 1 || to == -1) fail("Invalid base " + std::to_string(to) + " in base conversion");
  int32_t t = static_cast<int32_t>(total);
  char buf[40];
  int len = 0;
  while (t != 0) {
    int32_t digit = t % to;  // negative totals give characters below '0'
    t /= to;
    buf[len++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
  }
  std::reverse(buf, buf + len);
  return std::string(buf, len);
}

void fnBin(Engine& e, Eval& ev) {
  int32_t v = roundInt(argNum(e));
  ev.pushStr(baseConvert(std::to_string(v), 10, 2));
}

void fnBaseConvert(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  int32_t from = roundInt(argNum(e));
  int32_t to = roundInt(argNum(e));
  ev.pushStr(baseConvert(s, from, to));
}

// --- Slicing ---

void fnLeft(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  copyInPlace(s, 1, roundInt(argNum(e)));
  ev.pushStr(std::move(s));
}

void fnRight(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  int64_t n = roundInt(argNum(e));
  if (n <= 0)
    s.clear();
  else if (n < static_cast<int64_t>(s.size()))
    s.erase(0, s.size() - static_cast<size_t>(n));
  ev.pushStr(std::move(s));
}

void fnMid(Engine& e, Eval& ev) {
  // MID of a string variable reads the bytes it keeps in place, when the
  // start and count cannot change the variable.
  uint32_t at = e.code.pos(), end;
  if (const std::string* v = plainStringVariable(e, at, end)) {
    const CompiledExpr* start = pureNumberArg(e, end);
    const CompiledExpr* count = start ? pureNumberArg(e, start->end) : nullptr;
    if (count) {
      checkStack(e);
      int64_t i = roundInt(evalCompiled(e, *start));
      int64_t c = roundInt(evalCompiled(e, *count));
      e.code.seek(count->end);
      ev.pushStr(std::string(copyOf(*v, i, c)));
      return;
    }
  }
  std::string s = argStr(e);
  int64_t i = roundInt(argNum(e));
  int64_t c = roundInt(argNum(e));
  copyInPlace(s, i, c);
  ev.pushStr(std::move(s));
}

void fnLen(Engine& e, Eval& ev) {
  if (const std::string* v = stringArgInPlace(e)) {
    ev.pushNum(static_cast<double>(v->size()));
    return;
  }
  ev.pushNum(static_cast<double>(argStr(e).size()));
}

void fnDelete(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  int64_t i = roundInt(argNum(e));
  int64_t c = roundInt(argNum(e));
  deleteInPlace(s, i, c);
  ev.pushStr(std::move(s));
}

void fnInsert(Engine& e, Eval& ev) {
  std::string t = argStr(e);
  std::string s = argStr(e);
  insertInPlace(e, t, s, roundInt(argNum(e)));
  ev.pushStr(std::move(s));
}

void fnOverwrite(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  std::string t = argStr(e);
  int64_t i = roundInt(argNum(e));
  deleteInPlace(s, i, static_cast<int64_t>(t.size()));
  insertInPlace(e, t, s, i);
  ev.pushStr(std::move(s));
}

// --- Case, trimming, building ---

void fnUcase(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  ev.pushStr(std::move(s));
}

void fnLcase(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  ev.pushStr(std::move(s));
}

void fnLtrim(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  s.erase(0, n);
  ev.pushStr(std::move(s));
}

void fnRtrim(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  s.resize(n);
  ev.pushStr(std::move(s));
}

void fnReverse(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  std::reverse(s.begin(), s.end());
  ev.pushStr(std::move(s));
}

void fnSpace(Engine& e, Eval& ev) {
  int32_t n = truncInt(argNum(e));
  if (n < 0) n = 0;
  checkLength(e, static_cast<size_t>(n));
  ev.pushStr(std::string(static_cast<size_t>(n), ' '));
}

void fnString(Engine& e, Eval& ev) {
  int32_t count = roundInt(argNum(e));
  double cn;
  std::string cs;
  if (argAny(e, cn, cs)) {
    // A string gives its first character; the count is taken as 16 bits.
    int16_t n = static_cast<int16_t>(count);
    ev.pushStr(n > 0 && !cs.empty() ? std::string(static_cast<size_t>(n), cs[0]) : std::string());
  } else {
    // A character code: assembled in a 2048-byte buffer, so at most 2048.
    int32_t n = std::min<int32_t>(count, 2048);
    char c = static_cast<char>(roundInt(cn) & 0xFF);
    ev.pushStr(n > 0 ? std::string(static_cast<size_t>(n), c) : std::string());
  }
}

// --- Searching ---

void fnInstr(Engine& e, Eval& ev) {
  double n1, n2, n3;
  std::string s1, s2, s3;
  argAny(e, n1, s1);
  argAny(e, n2, s2);
  if (!argAny(e, n3, s3)) {
    ev.pushNum(static_cast<double>(pos(s2, s1)));
    return;
  }
  int64_t start = roundInt(n1);
  if (start < 1) start = 1;
  if (start > static_cast<int64_t>(s2.size()) || s3.empty()) {
    ev.pushNum(0);
    return;
  }
  int64_t p = pos(s3, std::string_view(s2).substr(static_cast<size_t>(start - 1)));
  ev.pushNum(p ? static_cast<double>(p + start - 1) : 0);
}

void fnLastInstr(Engine& e, Eval& ev) {
  double n1, n2, n3;
  std::string s1, s2, s3;
  argAny(e, n1, s1);
  argAny(e, n2, s2);
  std::string_view text, t;
  if (argAny(e, n3, s3)) {
    int64_t end = roundInt(n1);
    if (end == 0) end = 1;
    text = s2;
    if (end < 0)
      text = {};
    else if (end < static_cast<int64_t>(text.size()))
      text = text.substr(0, static_cast<size_t>(end));
    t = s3;
  } else {
    text = s1;
    t = s2;
  }
  size_t at = t.empty() ? std::string_view::npos : text.rfind(t);
  ev.pushNum(at == std::string_view::npos ? 0 : static_cast<double>(at + 1));
}

void fnStrCount(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  std::string t = argStr(e);
  double count = 0;
  if (!t.empty())
    for (size_t at = s.find(t); at != std::string::npos; at = s.find(t, at + t.size())) ++count;
  ev.pushNum(count);
}

void fnStrReplace(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  std::string t = argStr(e);
  std::string r = argStr(e);
  if (t.empty() || s.find(t) == std::string::npos) {
    ev.pushStr(std::move(s));
    return;
  }
  std::string out;
  size_t from = 0;
  for (size_t at = s.find(t); at != std::string::npos; at = s.find(t, from)) {
    checkLength(e, out.size() + (at - from) + r.size());
    out.append(s, from, at - from);
    out += r;
    from = at + t.size();
  }
  out.append(s, from, std::string::npos);
  ev.pushStr(std::move(out));
}

// NTHFIELD: field n of s between occurrences of sep; also left in the
// string result register.
void fnNthField(Engine& e, Eval& ev) {
  std::string s = argStr(e);
  std::string sep = argStr(e);
  int32_t n = roundInt(argNum(e));
  std::string field;
  if (n >= 1) {
    if (sep.empty()) {
      if (n == 1) field = std::move(s);
    } else {
      size_t start = 0;
      int32_t k = 1;
      while (k < n) {
        size_t at = s.find(sep, start);
        if (at == std::string::npos) break;
        start = at + sep.size();
        ++k;
      }
      if (k == n) {
        size_t end = s.find(sep, start);
        field.assign(s, start, end == std::string::npos ? std::string::npos : end - start);
      }
    }
  }
  e.strResult = field;
  ev.pushStr(std::move(field));
}

}  // namespace

void registerFormatFunctions(Dispatch& d);  // expr/format.cpp

void registerStringFunctions(Dispatch& d) {
  d.bind(fn::Val, fnVal);
  d.bind(fn::Str, fnStr);
  d.bind(fn::Left, fnLeft);
  d.bind(fn::Right, fnRight);
  d.bind(fn::Mid, fnMid);
  d.bind(fn::Chr, fnChr);
  d.bind(fn::Asc, fnAsc);
  d.bind(fn::Len, fnLen);
  d.bind(fn::Ucase, fnUcase);
  d.bind(fn::Lcase, fnLcase);
  d.bind(fn::Ltrim, fnLtrim);
  d.bind(fn::Rtrim, fnRtrim);
  d.bind(fn::Instr, fnInstr);
  d.bind(fn::String, fnString);
  d.bind(fn::Space, fnSpace);
  d.bind(fn::Hex, fnHex);
  d.bind(fn::Delete, fnDelete);
  d.bind(fn::Insert, fnInsert);
  d.bind(fn::Overwrite, fnOverwrite);
  d.bind(fn::Bin, fnBin);
  d.bind(fn::BaseConvert, fnBaseConvert);
  d.bind(fn::NthField, fnNthField);
  d.bind(fn::StrCount, fnStrCount);
  d.bind(fn::StrReplace, fnStrReplace);
  d.bind(fn::Reverse, fnReverse);
  d.bind(fn::LastInstr, fnLastInstr);
  registerFormatFunctions(d);
}

}  // namespace bas
