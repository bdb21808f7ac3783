// The engine's memory budget: charges, releases, strings stored into
// variables, list growth, and the sizes read from the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/engine.h"
#include "engine/memory.h"

namespace {

using bas::MemoryBudget;

TEST(MemoryBudget, ChargesUpToTheLimitAndRefusesBeyond) {
  MemoryBudget m(1000);
  m.charge(600);
  m.charge(400);
  EXPECT_EQ(m.used(), 1000u);
  EXPECT_THROW(m.charge(1), bas::BasError);
  EXPECT_EQ(m.used(), 1000u);  // a refused charge takes nothing
  m.release(300);
  // After release(300) leaves 700 in use, resize(100, 350) charges only the difference of 250,
  // giving 950; resize(350, 0) then gives 350 back, leaving 600.
  m.resize(100, 350);
  EXPECT_EQ(m.used(), 950u);
  m.resize(350, 0);
  EXPECT_EQ(m.used(), 600u);
}

TEST(MemoryBudget, StringsAreChargedByTheChangeInWhatTheyHold) {
  MemoryBudget m(1 << 20);
  std::string var;
  // Each store charges or releases the change in heapBytes of the variable, so the budget always
  // equals what the string holds on the heap.
  bas::storeString(m, var, std::string(100000, 'x'));
  EXPECT_EQ(m.used(), bas::heapBytes(var));
  EXPECT_GE(m.used(), 100000u);
  bas::storeString(m, var, std::string("short"));
  EXPECT_EQ(m.used(), bas::heapBytes(var));
  bas::storeString(m, var, std::string());
  // The swap frees the buffer outside storeString, so the next line brings the budget back in line
  // with the now empty variable.
  std::string().swap(var);
  m.resize(m.used(), bas::heapBytes(var));
  EXPECT_EQ(m.used(), 0u);
  // Past the budget the variable keeps its old value.
  bas::storeString(m, var, std::string("kept"));
  // Two mebibytes against a one-mebibyte budget, so the charge is refused.
  EXPECT_THROW(bas::storeString(m, var, std::string(2 << 20, 'y')), bas::BasError);
  EXPECT_EQ(var, "kept");
}

TEST(MemoryBudget, ListsAreChargedForTheCapacityTheyAdd) {
  MemoryBudget m(1 << 20);
  std::vector<double> list;
  bas::reserveEntries(m, list, 1000);
  EXPECT_EQ(m.used(), list.capacity() * sizeof(double));
  bas::reserveEntries(m, list, 10);  // room already there: no charge
  EXPECT_EQ(m.used(), list.capacity() * sizeof(double));
  // 1 << 20 doubles need eight mebibytes, far past the budget, so the capacity is not grown.
  EXPECT_THROW(bas::reserveEntries(m, list, 1 << 20), bas::BasError);
  EXPECT_LT(list.capacity(), size_t{1} << 20);
}

TEST(MemoryBudget, SizesFromTheEnvironment) {
  struct Case {
    const char* text;
    uint64_t bytes;
  };
  // Suffixes k, M and G count in powers of 1024 in either case; empty text, an unknown suffix, a
  // sign or an overflowing number all give 0.
  const Case cases[] = {
      {"64M", uint64_t{64} << 20}, {"2G", uint64_t{2} << 30}, {"512k", 512 << 10},
      {"1000000", 1000000},        {"", 0},                   {"12X", 0},
      {"-5", 0},                   {"99999999999999999999G", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(bas::parseMemorySize(c.text), c.bytes) << c.text;

  bas::EngineOptions opts;
  setenv("BASRT_MEMORY_LIMIT", "64M", 1);
  setenv("BASRT_STRING_LIMIT", "1K", 1);
  bas::applyEnvironment(opts);
  EXPECT_EQ(opts.memoryLimit, uint64_t{64} << 20);
  EXPECT_EQ(opts.stringLimit, 1024u);
  setenv("BASRT_MEMORY_LIMIT", "1000G", 1);  // only ever lowered
  bas::applyEnvironment(opts);
  EXPECT_EQ(opts.memoryLimit, uint64_t{64} << 20);
  // Unset so that later tests in the same process do not see these limits.
  unsetenv("BASRT_MEMORY_LIMIT");
  unsetenv("BASRT_STRING_LIMIT");
}

}  // namespace
