// How a criterion call splits its grid points over threads: only when the call is
// large enough to pay for waking them, in contiguous ranges of points.
#pragma once

#include <functional>

#include "numerics/thread_pool.h"

namespace varnik::criteria {

// Terms (grid points times the terms of one point) a direction must hold before
// its points are split. Measured: a direction costs about 6 ns per term and waking
// the pool about 10 us on 2 threads, 40 us on 4 and 110 us on 15 (a busy machine);
// from 65536 terms (some 400 us) the split gains about 3x on 4 threads and on 15.
constexpr double kSplitWork = 65536.0;
// Ranges per thread, so that a thread slowed by other work holds up little.
constexpr int kChunksPerThread = 4;
// Fewest points in one range.
constexpr int kMinimumChunkPoints = 4;

// How many ranges the points of a call go to: 1 (serial) without threads, on one
// thread, or below kSplitWork.
inline int splitChunks(ThreadPool* threads, int points, double work) {
  if (threads == nullptr || threads->threadCount() <= 1 || work < kSplitWork) return 1;
  const int byThreads = threads->threadCount() * kChunksPerThread;
  const int bySize = points / kMinimumChunkPoints;
  return byThreads < bySize ? byThreads : bySize;
}

// range(begin, end) for chunks contiguous ranges covering [0, points), in any order
// and on any thread; returns when all have run.
inline void runChunks(ThreadPool& threads, int chunks, int points,
                      const std::function<void(int, int)>& range) {
  threads.parallelFor(chunks, [&](int chunk) {
    const long long begin = static_cast<long long>(points) * chunk / chunks;
    const long long end = static_cast<long long>(points) * (chunk + 1) / chunks;
    range(static_cast<int>(begin), static_cast<int>(end));
  });
}

// range(begin, end) over [0, points): in one call when splitChunks gives 1, else split
// over the threads.
template <class Range>
void forPointRanges(ThreadPool* threads, int points, double work, const Range& range) {
  const int chunks = splitChunks(threads, points, work);
  if (chunks <= 1) {
    range(0, points);
  } else {
    runChunks(*threads, chunks, points, range);
  }
}

}  // namespace varnik::criteria
