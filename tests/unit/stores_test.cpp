// The memory under the numeric stores: the arena below 2 GiB and the
// chunked byte stores of numeric arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "engine/engine.h"
#include "interp/stores.h"

namespace {

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(Arena, BlocksAreZeroedAlignedAndBelow2GiB) {
  bas::Arena a;
  uint8_t* p = a.take(100);
  uint8_t* q = a.take(3);
  EXPECT_EQ(addr(p) % 16, 0u);
  EXPECT_EQ(addr(q) % 16, 0u);
  EXPECT_GE(q, p + 100);
  EXPECT_LT(addr(q) + 3, uintptr_t{1} << 31);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
}

TEST(Arena, GrowsOnlyTheLastBlockInPlace) {
  bas::Arena a;
  uint8_t* p = a.take(64);
  EXPECT_TRUE(a.growLast(p, 4096));
  uint8_t* q = a.take(16);
  EXPECT_GE(q, p + 4096);
  EXPECT_FALSE(a.growLast(p, 8192));
}

TEST(Arena, NeverPlacesMemoryAboveTheLimit) {
  bas::Arena a;
  // More than the window below 2 GiB can hold: "Out of memory", no fallback.
  EXPECT_THROW(a.take(size_t{3} << 30), bas::BasError);
  // Large blocks are fine while they fit; pages are only committed when touched.
  uint8_t* big = a.take(size_t{200} << 20);
  big[0] = 1;
  big[(size_t{200} << 20) - 1] = 2;
  EXPECT_TRUE(a.holds(big));
  EXPECT_LT(addr(big) + (size_t{200} << 20), bas::kArenaLimit);
  uint8_t* small = a.take(32);
  EXPECT_TRUE(a.holds(small));
}

TEST(Arena, BlocksGivenBackAreTakenAgainZeroed) {
  bas::Arena a;
  uint8_t* p = a.take(96);
  uint8_t* q = a.take(96);
  uint8_t* big = a.take(1 << 20);
  a.take(16);  // keeps the blocks away from the end of the bump area
  std::memset(p, 7, 96);
  std::memset(q, 7, 96);
  std::memset(big, 7, 1 << 20);
  size_t used = a.inUse();
  a.give(p, 96);
  a.give(q, 96);  // merges with p
  EXPECT_LT(a.inUse(), used);
  uint8_t* both = a.take(192);
  EXPECT_EQ(both, p);
  for (int i = 0; i < 192; ++i) ASSERT_EQ(both[i], 0) << i;
  a.give(big, 1 << 20);
  uint8_t* again = a.take(4096);
  EXPECT_EQ(again, big);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(again[i], 0) << i;
}

TEST(Arena, TakesUntilTheWindowIsFullThenFails) {
  bas::Arena a;
  std::vector<uint8_t*> blocks;
  try {
    for (;;) blocks.push_back(a.take(size_t{256} << 20));
  } catch (const bas::BasError& err) {
    EXPECT_STREQ(err.what(), "Out of memory");
  }
  EXPECT_GE(blocks.size(), 2u);
  for (uint8_t* b : blocks) EXPECT_LT(addr(b), bas::kArenaLimit);
  // What is given back can be taken again.
  a.give(blocks.back(), size_t{256} << 20);
  EXPECT_EQ(a.take(size_t{256} << 20), blocks.back());
}

TEST(ByteStore, RunsStayInOneChunkAndNeverMove) {
  bas::Arena a;
  bas::ByteStore s;
  std::vector<std::pair<int64_t, uint8_t*>> runs;
  for (int i = 0; i < 50; ++i) {
    int64_t n = 1000 + i * 7919;
    int64_t at = s.append(a, n);
    a.take(16);
    uint8_t* p = s.find(at, static_cast<int>(n));
    ASSERT_NE(p, nullptr) << i;
    std::memset(p, i + 1, n);
    runs.emplace_back(at, p);
  }
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(s.find(runs[i].first, 1), runs[i].second);
    EXPECT_EQ(*s.find(runs[i].first, 1), i + 1);
  }
}

TEST(ByteStore, ReadsAndWritesAcrossChunks) {
  bas::Arena a;
  bas::ByteStore s;
  s.append(a, 10);
  a.take(16);  // the next run cannot extend the first chunk
  s.append(a, 1 << 20);
  std::vector<uint8_t> in(100), out(100);
  std::iota(in.begin(), in.end(), 1);
  s.write(0, in.data(), 100);  // 10 bytes in the first chunk, 90 in the next
  s.read(0, out.data(), 100);
  EXPECT_EQ(in, out);
  // a copy from both chunks to a place further on
  std::vector<uint8_t> copied(100);
  s.copy(0, 5000, 100);
  s.read(5000, copied.data(), 100);
  EXPECT_EQ(in, copied);
}

TEST(ByteStore, GrowsOnWritesBeyondItsEndAndRefusesImpossiblePositions) {
  bas::Arena a;
  bas::ByteStore s;
  EXPECT_EQ(s.find(0, 4), nullptr);
  uint8_t* p = s.findOrGrow(a, 4000, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(s.size(), 4004);
  EXPECT_EQ(s.find(4000, 4), p);
  EXPECT_THROW(s.findOrGrow(a, -4, 4), bas::BasError);
  EXPECT_THROW(s.findOrGrow(a, int64_t{1} << 40, 4), bas::BasError);
  EXPECT_THROW(s.append(a, int64_t{1} << 40), bas::BasError);
}

TEST(Stores, ManyEnginesInOneProcess) {
  // Each engine has its own arena; they come and go without exhausting the
  // region below 2 GiB.
  for (int i = 0; i < 20; ++i) {
    bas::Engine e;
    uint8_t* p = e.stores.arena.take(1 << 20);
    EXPECT_LT(addr(p), uintptr_t{1} << 31);
  }
}

}  // namespace
