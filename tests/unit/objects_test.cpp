// The object runtime seen from inside the engine: creation rules per class
// (pre-fill, Tag, slot tables), the member tables as data, and errors for
// objects that do not exist.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/engine.h"
#include "objects/members.h"
#include "tools/asm.h"

namespace {

int runSource(bas::Engine& e, const std::string& source, std::string* err = nullptr) {
  bas::AsmResult r = bas::assemble(source, "test");
  EXPECT_TRUE(r.ok) << r.error;
  testing::internal::CaptureStderr();
  int code = e.runProgram(r.image, {"test"});
  std::string text = testing::internal::GetCapturedStderr();
  if (err) *err = text;
  return code;
}

int32_t tagAt(const bas::Engine& e, int cls, size_t position) {
  const auto& co = e.objects.classes[cls];
  return e.objects.records[co.pool[position]].tag;
}

TEST(Objects, ArraysPrefillAndTagEveryInstance) {
  struct Case {
    int cls;
    size_t prefill;
    bool ownTag;
  };
  const Case cases[] = {{30, 51, true}, {31, 51, true}, {37, 101, true}, {43, 51, true},
                        {79, 51, true}, {53, 51, false}, {60, 51, false}, {34, 51, false}};
  for (const Case& c : cases) {
    bas::Engine e;
    std::string src = ".main\n  DIM 0 3 {9} 0 11 t" + std::to_string(c.cls) + ":0\n";
    ASSERT_EQ(runSource(e, src), 0);
    const auto& co = e.objects.classes[c.cls];
    ASSERT_EQ(co.pool.size(), c.prefill + 11) << c.cls;
    EXPECT_EQ(co.arrays[0].base, static_cast<int32_t>(c.prefill)) << c.cls;
    for (size_t p = 0; p < co.pool.size(); ++p)
      EXPECT_EQ(tagAt(e, c.cls, p), c.ownTag ? static_cast<int32_t>(p) : 0) << c.cls << " at " << p;
  }
}

TEST(Objects, RedimKeepsInstancesAndTheirTags) {
  bas::Engine e;
  ASSERT_EQ(runSource(e, ".main\n  DIM 0 3 {9} 0 11 label:0\n  REDIM 0 {4} 0 11 1 label:0\n"
                         "  REDIM 0 {6} 0 11 1 label:0\n"), 0);
  const auto& co = e.objects.classes[31];
  ASSERT_EQ(co.pool.size(), 74u);
  EXPECT_EQ(co.arrays[0].base, 67);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(co.pool[62 + k], co.pool[51 + k]);  // the same instances again
    EXPECT_EQ(co.pool[67 + k], co.pool[51 + k]);
    EXPECT_EQ(tagAt(e, 31, 67 + k), 51 + k);      // events still name them by their first number
  }
  EXPECT_EQ(tagAt(e, 31, 72), 72);
  EXPECT_EQ(tagAt(e, 31, 73), 73);
}

TEST(Objects, SlotClassesFillOneSlot) {
  bas::Engine e;
  ASSERT_EQ(runSource(e, ".main\n  DIM 0 1 dirtree:3\n  DIM 0 1 filestream:2\n  DIM 0 1 dxtimer:50\n"), 0);
  EXPECT_EQ(e.objects.classes[55].slotTable.at(3), 1u);   // record 0 + 1
  EXPECT_TRUE(e.objects.classes[46].slotTable.empty());   // streams are made by Open
  EXPECT_NO_THROW(bas::objectAt(e, 55, 3));
  EXPECT_THROW(bas::objectAt(e, 55, 2), bas::BasError);   // an empty slot
  EXPECT_THROW(bas::objectAt(e, 55, 21), bas::BasError);  // beyond the table
  std::string err;
  EXPECT_EQ(runSource(e, ".main\n  DIM 0 1 dirtree:21\n", &err), 1);
  EXPECT_NE(err.find("class 55 (dirtree) number 21"), std::string::npos) << err;
}

TEST(Objects, TenThousandLabelsAreRecordsNotWindows) {
  bas::Engine e;
  ASSERT_EQ(runSource(e, ".main\n  DIM 0 3 {9999} 0 11 label:0\n"), 0);
  EXPECT_EQ(e.objects.classes[31].pool.size(), 51u + 10001u);
  for (const auto& r : e.objects.records) {
    EXPECT_EQ(r.widget, 0u);
    EXPECT_EQ(r.data, nullptr);
  }
}

TEST(Objects, EveryMemberRowHasAValidShapeAndAUniqueName) {
  std::set<std::string> names[2];
  for (const bas::MemberRow* r : bas::allMembers()) {
    EXPECT_TRUE(r->reader.valid) << r->name << " " << r->shape;
    EXPECT_TRUE(names[r->expr].insert(std::to_string(r->cls) + r->name).second) << r->name;
    if (r->action == bas::Action::Call) {
      EXPECT_NE(r->fn, nullptr) << r->name;
    }
    // a name means one code on both sides, so bas asm can write it context-free
    if (r->cls) {
      std::string q = std::string(bas::classInfo(r->cls).name) + "." + r->name;
      ASSERT_NE(bas::memberByName(q), nullptr) << q;
      EXPECT_EQ(bas::memberByName(q)->code, r->code) << q;
    }
  }
}

TEST(Objects, MembersTheClassLacksReadNothing) {
  EXPECT_EQ(bas::findMember(30, 99, false), nullptr);
  EXPECT_EQ(bas::findMember(44, 205, true), nullptr);  // dialogs have no font
  EXPECT_NE(bas::findMember(31, 210, false), nullptr); // labels have one
  EXPECT_EQ(bas::findMember(90, 0, false), nullptr);   // no class
}

}  // namespace
