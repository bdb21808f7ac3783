/*
 * Name look-ups over the code tables: each scans its table in code order and returns the first
 * code whose name matches the text exactly, or -1 when none does; rows with no name are skipped.
 */
#include "engine/codes.h"

namespace bas {

namespace {
template <size_t N>
int findName(const std::array<CodeInfo, N>& table, std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (table[i].name && name == table[i].name) return static_cast<int>(i);
  return -1;
}
}  // namespace

// The name of the Group opcode is refused, so it never resolves as an opcode.
int opcodeByName(std::string_view n) { return n == kOpcodes[op::Group].name ? -1 : findName(kOpcodes, n); }
int subOpcodeByName(std::string_view n) { return findName(kSubOpcodes, n); }
int tokenByName(std::string_view n) { return findName(kTokens, n); }
int tokenByAlias(std::string_view alias) {
  for (size_t i = 0; i < kTokens.size(); ++i)
    if (kTokens[i].alias[0] && alias == kTokens[i].alias) return static_cast<int>(i);
  return -1;
}
int functionByName(std::string_view n) { return findName(kFunctions, n); }

int typeByName(std::string_view name) {
  // The type code is the name's place among the ten type names, so "fix" gives 8.
  for (int i = 0; i < 10; ++i)
    if (name == kTypeNames[i]) return i;
  return -1;
}

}  // namespace bas
