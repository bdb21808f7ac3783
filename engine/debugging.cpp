/*
 * Turns the BASRT_DEBUG list into engine options, loads the source line table for a run, and
 * serves located errors, statement traces and checked runs through the state kept in e.debug.
 * startDebugging needs the attached image, whose size the table is loaded against. The check
 * functions work in pairs: checkNoteArray and checkNoteString record what was declared, and
 * checkSubscripts and checkString fail on uses that record does not cover.
 */
#include "engine/debugging.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/codes.h"
#include "engine/engine.h"
#include "interp/stores.h"

namespace bas {

void debugFromEnvironment(EngineOptions& options) {
  const char* value = std::getenv(kDebugVariable);
  if (!value) return;
  std::string list = value;
  unsetenv(kDebugVariable);
  size_t at = 0;
  // Items are split at commas and unknown items are ignored. A later item overrides an earlier
  // one, so "trace,trace=5" ends with a limit of 5, and "trace=" with no digits parses to 0, which
  // turns tracing off.
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    std::string_view item(list.data() + at, (comma == std::string::npos ? list.size() : comma) - at);
    if (item == "lines") options.locate = true;
    else if (item == "check") options.check = true;
    else if (item == "trace") options.traceLimit = UINT64_MAX;
    else if (item.substr(0, 6) == "trace=") options.traceLimit = std::strtoull(std::string(item.substr(6)).c_str(), nullptr, 10);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (options.check || options.traceLimit) {
    options.compile = false;  // the checks and the trace live in the token reader's paths
    // Traces and checked errors need the line table, which startDebugging loads only when locate
    // is set.
    options.locate = true;
  }
  // Traced statements pass through the statement counter.
  if (options.traceLimit && !options.statementBudget) options.statementBudget = UINT64_MAX;
}

void startDebugging(Engine& e) {
  // The trace count is set even when no table loads; without a table, traceStatement prints
  // nothing.
  e.debug.traceLeft = e.options.traceLimit;
  // The table is read from commandLine[0], the executable's path, and is kept only when
  // loadLineTable succeeds.
  if (!e.options.locate || e.commandLine.empty()) return;
  auto table = std::make_unique<LineTable>();
  if (loadLineTable(e.commandLine[0], static_cast<uint32_t>(e.image.size()), *table)) e.debug.lines = std::move(table);
}

void traceStatement(Engine& e, uint32_t position) {
  DebugState& d = e.debug;
  if (!d.traceLeft) return;
  const LineTable* t = d.lines.get();
  uint32_t line = t ? t->lineAt(position) : 0;
  if (!line) return;  // raw bytes and statements of no source line
  // Counted only for statements with a source line, so the limit counts printed lines.
  --d.traceLeft;
  // A line number beyond the stored text prints an empty text instead of reading out of range;
  // leading blanks and tabs are then trimmed.
  std::string_view text = line <= t->text.size() ? std::string_view(t->text[line - 1]) : "";
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::fprintf(stderr, "%s:%u: %.*s\n", t->file.c_str(), line, static_cast<int>(text.size()), text.data());
  // Printed once: every later call returns early at the zero count.
  if (!d.traceLeft) std::fprintf(stderr, "(trace limit reached)\n");
}

std::string locatedMessage(const Engine& e, const BasError& error) {
  const LineTable* t = e.debug.lines.get();
  // A negative position means the error never passed a statement loop, so there is no place to
  // name.
  if (!t || error.position < 0) return error.what();
  std::string place = t->place(static_cast<uint32_t>(error.position));
  return place.empty() ? error.what() : place + ": " + error.what();
}

namespace {

std::string arrayName(int type, int arrayIndex) {
  return std::string(kTypeNames[type]) + ":" + std::to_string(arrayIndex);
}

}  // namespace

void checkNoteArray(Engine& e, int type, int arrayIndex, int dims) {
  // The ten types match the ten vectors in DebugState. A count of 0 or less is stored as 1, so a
  // noted array never reads as undeclared (0).
  if (type < 0 || type > 9 || arrayIndex < 0) return;
  auto& v = e.debug.arrayDims[type];
  if (static_cast<size_t>(arrayIndex) >= v.size()) v.resize(arrayIndex + 1, 0);
  v[arrayIndex] = static_cast<uint8_t>(dims > 0 ? dims : 1);
}

void checkSubscripts(Engine& e, int type, int arrayIndex, int count, const int32_t* sub, const ArrayDesc& d) {
  if (type < 0 || type > 9) return;
  const auto& v = e.debug.arrayDims[type];
  int dims = arrayIndex >= 0 && static_cast<size_t>(arrayIndex) < v.size() ? v[arrayIndex] : 0;
  std::string name = arrayName(type, arrayIndex);
  // An index out of the noted range, or never noted, fails here before the count check.
  if (!dims) fail("Array " + name + " was never dimensioned");
  if (count != dims)
    fail("Array " + name + " has " + std::to_string(dims) + " dimension(s), " + std::to_string(count) +
         " subscript(s) given");
  for (int k = 0; k < count; ++k) {
    // The multipliers are the products of the extents from each dimension
    // on (1 beyond the last).
    int64_t extent = d.mult[k];
    // For extents 3 and 4, mult is 12, 4, 1: extent 0 is 12/4 = 3 and extent 1 is 4/1 = 4. The
    // fifth dimension has no next multiplier and takes mult[4] itself.
    if (k < 4) extent = d.mult[k + 1] != 0 ? extent / d.mult[k + 1] : 0;
    // With an extent of 4 and an adjust of -1, the range is 1 to 4.
    int64_t lo = -int64_t{d.adjust[k]}, hi = extent - 1 - d.adjust[k];
    if (sub[k] < lo || sub[k] > hi)
      fail("Subscript out of range: " + std::to_string(sub[k]) + " outside " + std::to_string(lo) + " to " +
           std::to_string(hi) + " (subscript " + std::to_string(k + 1) + " of array " + name + ")");
  }
}

void checkNoteString(Engine& e, int index) {
  auto& v = e.debug.stringDeclared;
  if (index < 0) return;
  // Growing fills with 0, so indexes never noted read as undeclared in checkString.
  if (static_cast<size_t>(index) >= v.size()) v.resize(index + 1, 0);
  v[index] = 1;
}

void checkString(Engine& e, int index) {
  const auto& v = e.debug.stringDeclared;
  if (index < 0 || static_cast<size_t>(index) >= v.size() || !v[index])
    fail("String variable str:" + std::to_string(index) + " was never dimensioned");
}

}  // namespace bas
