#include "numerics/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace varnik {
namespace {

// Every index runs once; finished() comes in index order, one at a time, each
// after its whole prefix of tasks, on one pool reused for loops of every size.
TEST(ThreadPoolParallel, RunsEachIndexOnceAndFinishesInOrderBehindThePrefix) {
  for (int threadCount : {1, 2, 3, 8}) {
    ThreadPool pool(threadCount);
    for (int count : {0, 1, 2, 7, 1000}) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
      std::vector<int> order;
      std::atomic<int> inFinished{0};
      bool prefixComplete = true;
      bool overlapped = false;
      pool.parallelFor(
          count,
          [&](int i) {
            // Uneven work, so later indices often end before earlier ones.
            volatile double sink = 0.0;
            for (int k = 0; k < (i % 7) * 500; ++k) sink = sink + k;
            runs[static_cast<std::size_t>(i)].fetch_add(1);
          },
          [&](int i) {
            if (inFinished.fetch_add(1) != 0) overlapped = true;
            for (int k = 0; k <= i; ++k) {
              if (runs[static_cast<std::size_t>(k)].load() != 1) prefixComplete = false;
            }
            order.push_back(i);
            inFinished.fetch_sub(1);
          });
      SCOPED_TRACE("threads " + std::to_string(threadCount) + ", count " + std::to_string(count));
      for (int i = 0; i < count; ++i) EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << i;
      ASSERT_EQ(order.size(), static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
      EXPECT_TRUE(prefixComplete);
      EXPECT_FALSE(overlapped);
    }
  }
}

// Four tasks that each wait until all four run at once can only end on four threads.
TEST(ThreadPoolParallel, SpreadsTheIndicesOverAllThreads) {
  ThreadPool pool(4);
  std::mutex mutex;
  std::condition_variable allIn;
  int running = 0;
  bool timedOut = false;
  std::set<std::thread::id> threads;
  pool.parallelFor(4, [&](int) {
    std::unique_lock<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
    ++running;
    allIn.notify_all();
    if (!allIn.wait_for(lock, std::chrono::seconds(30), [&] { return running == 4; })) {
      timedOut = true;
    }
  });
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(threads.size(), 4u);
}

struct IndexError : std::runtime_error {
  explicit IndexError(int i) : std::runtime_error("task"), index(i) {}
  int index;
};

// As a serial loop: the lowest failing index's exception, finished() for exactly
// the indices below it, the pool usable afterwards.
TEST(ThreadPoolParallel, RethrowsTheLowestFailureAfterFinishingThePrefixBelowIt) {
  struct Case {
    int failingTask1;
    int failingTask2;
    int failingFinished;  // -1: none
    int expectedIndex;
  };
  const Case cases[] = {{30, 12, -1, 12}, {12, 300, 5, 5}, {40, 41, 41, 40}};
  for (int threadCount : {1, 4}) {
    ThreadPool pool(threadCount);
    for (const Case& c : cases) {
      std::vector<int> finished;
      int caught = -1;
      try {
        pool.parallelFor(
            500,
            [&](int i) {
              if (i == c.failingTask1 || i == c.failingTask2) throw IndexError(i);
            },
            [&](int i) {
              if (i == c.failingFinished) throw IndexError(i);
              finished.push_back(i);
            });
      } catch (const IndexError& error) {
        caught = error.index;
      }
      SCOPED_TRACE("threads " + std::to_string(threadCount) + ", expected " +
                   std::to_string(c.expectedIndex));
      EXPECT_EQ(caught, c.expectedIndex);
      ASSERT_EQ(finished.size(), static_cast<std::size_t>(c.expectedIndex));
      for (int i = 0; i < c.expectedIndex; ++i) EXPECT_EQ(finished[static_cast<std::size_t>(i)], i);
    }
    std::atomic<int> after{0};
    pool.parallelFor(50, [&](int) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 50);
  }
}

// A loop inside a task runs serially on that thread instead of waiting for the pool.
TEST(ThreadPoolParallel, NestedLoopRunsSeriallyInsideTheTask) {
  ThreadPool pool(3);
  std::vector<long long> sums(20);
  pool.parallelFor(20, [&](int i) {
    const std::thread::id outer = std::this_thread::get_id();
    std::vector<int> inner(100);
    bool sameThread = true;
    pool.parallelFor(100, [&](int k) {
      if (std::this_thread::get_id() != outer) sameThread = false;
      inner[static_cast<std::size_t>(k)] = i * k;
    });
    long long sum = 0;
    for (int value : inner) sum += value;
    sums[static_cast<std::size_t>(i)] = sameThread ? sum : -1;
  });
  for (int i = 0; i < 20; ++i) EXPECT_EQ(sums[static_cast<std::size_t>(i)], i * 4950LL) << i;
}

// Memory that more threads cannot have: the pool halves its threads and goes on from the
// lowest failing index, each index's result set again, finished() still once each in
// order, and says so once; on one thread the failure is the caller's. Other failures
// keep every thread.
TEST(ThreadPoolParallel, GivesUpThreadsWhenTheirMemoryCannotBeHad) {
  ThreadPool pool(8);
  std::vector<std::pair<int, int>> notices;
  pool.onFewerThreads([&](int before, int after) { notices.emplace_back(before, after); });
  constexpr int kCount = 200;
  std::vector<long long> squares(kCount, -1);
  std::vector<int> order;
  pool.parallelFor(
      kCount,
      [&](int i) {
        // Too much for more than two threads, from index 50 on.
        if (i >= 50 && pool.threadCount() > 2) throw std::bad_alloc();
        squares[static_cast<std::size_t>(i)] = static_cast<long long>(i) * i;
      },
      [&](int i) { order.push_back(i); });
  EXPECT_EQ(pool.threadCount(), 2);
  EXPECT_EQ(notices, (std::vector<std::pair<int, int>>{{8, 2}}));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(squares[static_cast<std::size_t>(i)], static_cast<long long>(i) * i) << i;
    ASSERT_EQ(order.at(static_cast<std::size_t>(i)), i);
  }
  EXPECT_EQ(order.size(), static_cast<std::size_t>(kCount));

  // Not even one thread: the failure reaches the caller, finished() ran for the prefix.
  order.clear();
  EXPECT_THROW(pool.parallelFor(
                   kCount,
                   [&](int i) {
                     if (i == 30) throw std::bad_alloc();
                   },
                   [&](int i) { order.push_back(i); }),
               std::bad_alloc);
  EXPECT_EQ(pool.threadCount(), 1);
  EXPECT_EQ(order.size(), 30u);

  ThreadPool other(4);
  EXPECT_THROW(other.parallelFor(kCount,
                                 [&](int i) {
                                   if (i == 30) throw std::runtime_error("not memory");
                                 }),
               std::runtime_error);
  EXPECT_EQ(other.threadCount(), 4);
}

// What threadOwn() gives is the calling thread's own, and a pool's threads give theirs
// back when the pool ends.
struct Counted {
  static std::atomic<int> alive;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};
std::atomic<int> Counted::alive{0};

TEST(ThreadPoolParallel, ThreadsOwnObjectsUntilTheyEnd) {
  const int before = Counted::alive.load();
  {
    ThreadPool pool(4);
    std::mutex mutex;
    std::set<Counted*> seen;
    pool.parallelFor(400, [&](int) {
      Counted* own = &threadOwn<Counted>();
      EXPECT_EQ(own, &threadOwn<Counted>());
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      std::lock_guard<std::mutex> lock(mutex);
      seen.insert(own);
    });
    EXPECT_GE(seen.size(), 2u);  // one for each thread that ran a task
    EXPECT_LE(seen.size(), 4u);
  }
  // Only the calling thread's own stays, if it ran a task.
  EXPECT_LE(Counted::alive.load() - before, 1);
}

}  // namespace
}  // namespace varnik
