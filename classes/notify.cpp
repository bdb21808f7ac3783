#include "classes/notify.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "expr/numconv.h"
#include "objects/member_rows.h"
#include "objects/members.h"

namespace bas {
namespace {

constexpr uint32_t kTipOffset = 24, kTipSize = 64;

// The table, taken from the arena on first use so that record addresses
// fit the 32-bit pointers of library calls.
uint8_t* table(Engine& e) {
  uint8_t*& t = e.objects.notifyRecords;
  if (!t) t = e.stores.arena.take(size_t{kNotifyRecords} * kNotifyRecordSize);
  return t;
}

// The record of a member call; the object must have been made by DIM.
uint8_t* record(Engine& e, MemberCall& m) {
  m.instance(e);  // an empty slot or a number beyond the table ends here
  return table(e) + m.number * kNotifyRecordSize;
}

// The 32-bit fields are numbered as the member codes: field i at 4 * i.
void putField(uint8_t* r, int i, int32_t v) { std::memcpy(r + 4 * i, &v, 4); }
int32_t getField(const uint8_t* r, int i) {
  int32_t v;
  std::memcpy(&v, r + 4 * i, 4);
  return v;
}

void notifySetField(Engine& e, MemberCall& m) {
  int32_t v = truncInt(m.args.num[0]);
  putField(record(e, m), m.row.code, v);
}
void notifyField(Engine& e, MemberCall& m) { pushNumber(m, getField(record(e, m), m.row.code)); }

// The tip keeps its zero byte: a longer text is cut to 63 characters rather
// than run into the next record.
void notifySetTip(Engine& e, MemberCall& m) {
  const std::string& s = m.args.str[0];
  uint8_t* tip = record(e, m) + kTipOffset;
  size_t n = std::min<size_t>(s.size(), kTipSize - 1);
  std::memset(tip, 0, kTipSize);
  std::memcpy(tip, s.data(), n);
}
void notifyTip(Engine& e, MemberCall& m) {
  const uint8_t* tip = record(e, m) + kTipOffset;
  const void* zero = std::memchr(tip, 0, kTipSize);
  size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - tip) : kTipSize;
  pushText(m, std::string(reinterpret_cast<const char*>(tip), n));
}

}  // namespace

void initNotifyRecord(Engine& e, int64_t n) {
  uint8_t* r = table(e) + n * kNotifyRecordSize;
  putField(r, 0, static_cast<int32_t>(kNotifyRecordSize));
  putField(r, 2, static_cast<int32_t>(kProgramInstance));
}

uintptr_t notifyRecordAddress(Engine& e, int64_t n) {
  if (n < 0 || n >= kNotifyRecords) return 0;
  return reinterpret_cast<uintptr_t>(table(e) + n * kNotifyRecordSize);
}

void addNotifyMembers(std::vector<MemberRow>& rows) {
#include "objects/notify.def"
}

}  // namespace bas
