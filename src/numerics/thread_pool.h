// A fixed set of threads, started once per run and reused by every parallel loop,
// so a loop costs a wake-up, not a thread start. Results stay bit-identical to a
// serial run because each index writes only its own slot and callers combine the
// slots in index order (parallelFor never combines anything itself).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varnik {

// The object of type T that belongs to the calling thread, made on its first call and
// kept until that thread of a ThreadPool ends (a thread of no pool: until the program
// ends). Not a thread_local object: the system registers the destructor of one at its
// first use by an allocation whose failure ends the process, where this one throws
// std::bad_alloc, which a pool answers with fewer threads.
template <class T>
T& threadOwn();

namespace detail {
// Keeps object for the calling thread; destroys it and throws std::bad_alloc when that fails.
void keepForThread(void* object, void (*destroy)(void*));
}  // namespace detail

template <class T>
T& threadOwn() {
  thread_local T* own = nullptr;  // trivially destroyed: nothing registered
  if (own == nullptr) {
    T* made = new T();
    detail::keepForThread(made, [](void* object) { delete static_cast<T*>(object); });
    own = made;
  }
  return *own;
}

class ThreadPool {
public:
  // More threads than this are never started, whatever is asked for.
  static constexpr int kMaxThreads = 256;

  // threadCount computing threads, clamped to 1..kMaxThreads: the caller of
  // parallelFor is one of them, so threadCount - 1 threads are started (none for 1).
  explicit ThreadPool(int threadCount);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int threadCount() const { return threadCount_; }

  // Runs task(i) for every i in [0, count) and returns when all have ended.
  // Indices are handed out in increasing order to whichever thread is free.
  // finished(i), when given, is called for i = 0, 1, ... in order, each once tasks
  // 0..i have all ended, never two at a time, on any of the threads; a task must
  // not rely on finished() of an earlier index having run.
  // When a task (or finished) throws, the exception of the lowest such index is
  // rethrown after the tasks already begun have ended; finished() has then been
  // called exactly for the indices below it, as in a serial loop. Indices above it
  // that were not yet begun are skipped.
  // A call from inside a task, or while another thread's loop runs, or on a pool of
  // one thread, is the plain serial loop: task(0), finished(0), task(1), ...
  //
  // Memory: when the lowest failing index threw std::bad_alloc on more than one thread,
  // the pool keeps half of its threads (their stacks and scratch are given back) and
  // runs the loop on from that index, down to one thread, where a failure is rethrown.
  // A task therefore only sets what belongs to its index, so that it may run again and
  // give the same result; results stay those of any other thread count.
  void parallelFor(int count, const std::function<void(int)>& task,
                   const std::function<void(int)>& finished = nullptr);

  // Called, on the thread of parallelFor, after a loop that had to give up threads
  // for want of memory, with the thread counts before and after.
  void onFewerThreads(std::function<void(int before, int after)> notice) {
    fewerThreads_ = std::move(notice);
  }

private:
  struct Loop;

  void workerMain();
  static void runIndices(Loop& loop);
  // Starts threads until threadCount_ computing threads (the caller one of them) or
  // until the system refuses one.
  void startWorkers();
  // Ends every started thread.
  void stopWorkers();

  int threadCount_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;              // guards the five members below
  std::condition_variable wake_;  // a loop was posted, or the pool stops
  std::condition_variable left_;  // the last thread inside a loop left it
  Loop* loop_ = nullptr;          // the loop threads may join, if any
  std::uint64_t generation_ = 0;  // counts the loops posted
  int inside_ = 0;                // started threads inside loop_
  bool stopping_ = false;
  std::mutex busy_;  // held by the one thread whose loop uses the workers
  std::function<void(int, int)> fewerThreads_;
};

}  // namespace varnik
