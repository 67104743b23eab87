/*
 * Checks the memory budget against its divisor, floor case and ceiling, and the parsing of its
 * setting.
 */
#include "platform/memory_budget.h"

#include <gtest/gtest.h>

namespace varnik {
namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

TEST(MemoryBudget, AnEighthOfTheMachineAtMostOneGiB) {
  // The eighth is cut off at 1024 MiB: 24576 MiB would give 3072 but yields 1024. It is not
  // rounded to whole MiB, as the 7 MiB row shows.
  const struct {
    std::size_t physical;
    std::size_t budget;
  } cases[] = {
      {0, 64 * kMiB},              // unknown: the fixed size of earlier runs
      {512 * kMiB, 64 * kMiB},     {2048 * kMiB, 256 * kMiB},
      {8192 * kMiB, 1024 * kMiB},  // the ceiling reached
      {24576 * kMiB, 1024 * kMiB}, {7 * kMiB, 7 * kMiB / 8},
  };
  for (const auto& c : cases) EXPECT_EQ(curveMemoryBudget(c.physical), c.budget) << c.physical;
}

TEST(MemoryBudget, SettingIsAWholeNumberOfMiBInDigits) {
  // Rejected text gives -1, so 0 stays a valid setting; 1048576 is the largest value accepted.
  const struct {
    const char* text;
    long long mib;
  } cases[] = {
      {"0", 0},     {"64", 64},   {"0100", 100}, {"1048576", 1048576}, {"1048577", -1},
      {"", -1},     {"-1", -1},   {"+5", -1},    {" 5", -1},           {"5 ", -1},
      {"1.5", -1},  {"64M", -1},  {"lots", -1},  {"99999999999999999999999", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCurveMemory(c.text), c.mib) << c.text;
}

TEST(MemoryBudget, ThisMachineHasSomeMemory) { EXPECT_GT(physicalMemory(), 0u); }

}  // namespace
}  // namespace varnik
