// Labels (31), bitmap buttons (32), panels (33), check boxes (40), radio
// buttons (41) and speed buttons (51): their member rows and what their own
// members do. The members they share with every control are in
// objects/control.cpp.
#include <string>

#include "engine/engine.h"
#include "expr/numconv.h"
#include "objects/control.h"
#include "objects/events.h"
#include "objects/members.h"
#include "objects/member_rows.h"
#include "objects/windows.h"

namespace bas {

namespace {

Instance& rec(Engine& e, uint32_t record) { return e.objects.records[record]; }

void setAndPush(Engine& e, uint32_t record, uint16_t id, int32_t v) {
  setPropNumber(rec(e, record), id, v);
  pushProperty(e, record, id);
}

// What a bitmap button's Kind makes of it: its caption, its modal result,
// and whether Return or Escape on its form presses it.
struct ButtonKind {
  const char* caption;
  int32_t modalResult;
  bool isDefault, isCancel;
};
constexpr ButtonKind kKinds[] = {
    {nullptr, 0, false, false},  // bkCustom: the button is left as it is
    {"OK", 1, true, false},      {"Cancel", 2, false, true}, {"&Help", 0, false, false},
    {"&Yes", 6, true, false},    {"&No", 7, false, true},    {"&Close", 0, false, false},
    {"Abort", 3, false, false},  {"&Retry", 4, false, false}, {"&Ignore", 5, false, false},
    {"&All", 8, false, false},
};

void btnSetKind(Engine& e, MemberCall& m) {
  const uint8_t kind = static_cast<uint8_t>(truncInt(m.args.num[0]));
  const uint32_t record = m.record(e);
  setPropNumber(rec(e, record), prop::Kind, kind);
  if (kind == 0 || kind >= std::size(kKinds)) return;
  const ButtonKind& k = kKinds[kind];
  setPropText(rec(e, record), prop::Caption, k.caption);
  pushProperty(e, record, prop::Caption);
  setAndPush(e, record, prop::ModalResult, k.modalResult);
  setAndPush(e, record, prop::Default, k.isDefault);
  setAndPush(e, record, prop::Cancel, k.isCancel);
  setAndPush(e, record, prop::NumGlyphs, 2);
}

// Copies another bitmap button's caption; nothing else of this one changes.
void btnCopyCaption(Engine& e, MemberCall& m) {
  std::string caption = propText(objectAt(e, m.args.object.cls, m.args.object.number), prop::Caption);
  const uint32_t record = m.record(e);
  setPropText(rec(e, record), prop::Caption, std::move(caption));
  pushProperty(e, record, prop::Caption);
}

// The siblings of a control (itself included).
std::vector<uint32_t> siblingsOf(Engine& e, uint32_t record) {
  const int64_t parent = parentRecord(rec(e, record));
  if (parent < 0) return {record};
  return childrenOf(rec(e, static_cast<uint32_t>(parent)));
}

// A speed button goes down only in a group (GroupIndex above 0), and then
// the others of its group come up; the one down comes up only when the group
// allows all up.
void speedSetDown(Engine& e, MemberCall& m) {
  const uint8_t v = static_cast<uint8_t>(truncInt(m.args.num[0]));
  const uint32_t record = m.record(e);
  const Instance& i = rec(e, record);
  const int32_t group = propNumber(i, prop::GroupIndex);
  if (group == 0) return;
  const bool down = propNumber(i, prop::Down) != 0;
  if (!v && down && !propNumber(i, prop::AllowAllUp)) return;
  setAndPush(e, record, prop::Down, v);
  if (!v) return;
  for (uint32_t k : siblingsOf(e, record)) {
    const Instance& c = rec(e, k);
    if (k != record && c.cls == cls::CoolBtn && propNumber(c, prop::GroupIndex) == group && propNumber(c, prop::Down))
      setAndPush(e, k, prop::Down, 0);
  }
}

// Leaving every group lets the button up.
void speedSetGroup(Engine& e, MemberCall& m) {
  const int32_t group = truncInt(m.args.num[0]);
  const uint32_t record = m.record(e);
  setPropNumber(rec(e, record), prop::GroupIndex, group);
  if (group == 0 && propNumber(rec(e, record), prop::Down)) setAndPush(e, record, prop::Down, 0);
}

// A check box keeps the byte and shows it checked when it is not 0; a
// radio button checked clears the radio buttons beside it.
void checkSetChecked(Engine& e, MemberCall& m) {
  const uint8_t v = static_cast<uint8_t>(truncInt(m.args.num[0]));
  const uint32_t record = m.record(e);
  setAndPush(e, record, prop::Checked, v);
  if (rec(e, record).cls != cls::RadioButton || !v) return;
  for (uint32_t k : siblingsOf(e, record)) {
    const Instance& c = rec(e, k);
    if (k != record && c.cls == cls::RadioButton && propNumber(c, prop::Checked)) setAndPush(e, k, prop::Checked, 0);
  }
}

// The picture members read nothing of their own here.
void ctlNoValue(Engine& e, MemberCall& m) {
  m.instance(e);
  pushNumber(m, 0);
}

}  // namespace

void addLabelMembers(std::vector<MemberRow>& rows) {
#include "objects/label.def"
}
void addBitBtnMembers(std::vector<MemberRow>& rows) {
#include "objects/bitbtn.def"
}
void addCoolBtnMembers(std::vector<MemberRow>& rows) {
#include "objects/coolbtn.def"
}
void addPanelMembers(std::vector<MemberRow>& rows) {
#include "objects/panel.def"
}
void addCheckBoxMembers(std::vector<MemberRow>& rows) {
#include "objects/checkbox.def"
}

}  // namespace bas
