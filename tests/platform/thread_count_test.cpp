/*
 * Checks how a thread count is read from text, how a quota and its period become a whole number of
 * processors, and that the detected count stays in range; in the first two, 0 means no usable
 * value.
 */
#include "platform/thread_count.h"

#include <gtest/gtest.h>

#include <thread>

#include "numerics/thread_pool.h"

namespace varnik {
namespace {

TEST(ThreadCount, SettingIsAWholeNumberInDigitsFromOneToTheCap) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"1", 1},      {"3", 3},    {"256", 256}, {"007", 7},  {"0", 0},
      {"257", 0},    {"-2", 0},   {"+2", 0},    {" 2", 0},   {"2 ", 0},
      {"2.0", 0},    {"two", 0},  {"", 0},      {"99999999999999999999999", 0},
  };
  static_assert(ThreadPool::kMaxThreads == 256, "cases above assume the cap");
  for (const auto& c : cases) EXPECT_EQ(parseThreadCount(c.text), c.expected) << c.text;
}

// The quota is divided by the period and rounded up: 150000 / 100000 is 1.5 and gives 2. A quota
// too large for a 32-bit int must end at the cap, not wrap.
TEST(ThreadCount, CgroupQuotaRoundsUpToWholeProcessors) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"max 100000", 0},      {"100000 100000", 1}, {"150000 100000", 2},
      {"50000 100000", 1},    {"1500000 100000\n", 15}, {"0 100000", 0},
      {"-1 100000", 0},       {"100000 0", 0},      {"", 0},
      {"12x 100000", 0},      {"100000000000 1", ThreadPool::kMaxThreads},
  };
  for (const auto& c : cases) EXPECT_EQ(coresFromCpuMax(c.text), c.expected) << c.text;
  // cgroup v1 gives the two numbers apart, -1 for no limit.
  EXPECT_EQ(coresFromQuota(-1, 100000), 0);
  EXPECT_EQ(coresFromQuota(250000, 100000), 3);
}

TEST(ThreadCount, AvailableCoresIsWithinTheMachineAndTheCap) {
  const int cores = availableCores();
  EXPECT_GE(cores, 1);
  EXPECT_LE(cores, ThreadPool::kMaxThreads);
  const unsigned machine = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is unknown, which gives no upper bound to
  // compare with.
  if (machine > 0) {
    EXPECT_LE(cores, static_cast<int>(machine));
  }
}

}  // namespace
}  // namespace varnik
