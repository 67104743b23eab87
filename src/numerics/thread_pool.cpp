#include "numerics/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace varnik {

namespace {

// True on the pool's threads, and on a caller while its loop runs: a loop begun
// there runs serially rather than wait for threads that are busy with the outer one.
thread_local bool insideLoop = false;

class InsideLoop {
public:
  InsideLoop() : saved_(insideLoop) { insideLoop = true; }
  ~InsideLoop() { insideLoop = saved_; }
  InsideLoop(const InsideLoop&) = delete;
  InsideLoop& operator=(const InsideLoop&) = delete;

private:
  bool saved_;
};

}  // namespace

// One call of parallelFor as the threads see it.
struct ThreadPool::Loop {
  // The indices from first to indexCount - 1; finished() has been called for those below.
  Loop(int first, int indexCount, const std::function<void(int)>& loopTask,
       const std::function<void(int)>& loopFinished)
      : task(loopTask),
        finished(loopFinished),
        next(first),
        limit(indexCount),
        done(loopFinished ? static_cast<std::size_t>(indexCount) : 0, 0),
        reported(first) {}

  const std::function<void(int)>& task;
  const std::function<void(int)>& finished;
  std::atomic<int> next;
  // No index at or above it is begun: the count, or the lowest index that threw.
  std::atomic<int> limit;

  std::mutex mutex;  // guards the members below
  std::vector<char> done;  // only when there is a finished()
  int reported;            // finished() has been called for 0..reported-1
  bool reporting = false;  // a thread is calling finished()
  std::exception_ptr error;

  void fail(int index, std::exception_ptr exception) {
    std::lock_guard<std::mutex> lock(mutex);
    if (index < limit.load()) {
      limit.store(index);
      error = std::move(exception);
    }
  }

  // Marks the index done and, unless another thread is at it, calls finished()
  // along the prefix of done indices.
  void complete(int index) {
    if (!finished) return;
    std::unique_lock<std::mutex> lock(mutex);
    done[static_cast<std::size_t>(index)] = 1;
    if (reporting) return;
    reporting = true;
    while (reported < limit.load() && done[static_cast<std::size_t>(reported)] != 0) {
      const int k = reported++;
      lock.unlock();
      try {
        finished(k);
      } catch (...) {
        lock.lock();
        if (k < limit.load()) {
          limit.store(k);
          error = std::current_exception();
        }
        break;
      }
      lock.lock();
    }
    reporting = false;
  }
};

namespace {

// What threadOwn() made, by thread.
struct OwnObject {
  std::thread::id thread;
  void* object;
  void (*destroy)(void*);
};

struct OwnObjects {
  std::mutex mutex;
  std::vector<OwnObject> objects;
  ~OwnObjects() {
    for (const OwnObject& own : objects) own.destroy(own.object);
  }
};

OwnObjects& ownObjects() {
  static OwnObjects all;
  return all;
}

// Destroys what the calling thread was given by threadOwn().
void releaseOwnObjects() {
  OwnObjects& all = ownObjects();
  std::lock_guard<std::mutex> lock(all.mutex);
  const std::thread::id self = std::this_thread::get_id();
  auto kept = all.objects.begin();
  for (const OwnObject& own : all.objects) {
    if (own.thread == self) {
      own.destroy(own.object);
    } else {
      *kept++ = own;
    }
  }
  all.objects.erase(kept, all.objects.end());
}

bool isMemoryFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

namespace detail {

void keepForThread(void* object, void (*destroy)(void*)) {
  OwnObjects& all = ownObjects();
  std::lock_guard<std::mutex> lock(all.mutex);
  try {
    all.objects.push_back(OwnObject{std::this_thread::get_id(), object, destroy});
  } catch (...) {
    destroy(object);
    throw std::bad_alloc();
  }
}

}  // namespace detail

ThreadPool::ThreadPool(int threadCount)
    : threadCount_(std::clamp(threadCount, 1, kMaxThreads)) {
  startWorkers();
}

ThreadPool::~ThreadPool() { stopWorkers(); }

void ThreadPool::startWorkers() {
  try {
    workers_.reserve(static_cast<std::size_t>(threadCount_ - 1));
    for (int t = 1; t < threadCount_; ++t) workers_.emplace_back([this] { workerMain(); });
  } catch (const std::system_error&) {
    // The system grants fewer threads than asked for: work with those it gave.
  } catch (const std::bad_alloc&) {
    // Likewise when the memory of one more thread cannot be had.
  }
  threadCount_ = static_cast<int>(workers_.size()) + 1;
}

void ThreadPool::stopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
}

void ThreadPool::runIndices(Loop& loop) {
  for (;;) {
    const int index = loop.next.fetch_add(1);
    if (index >= loop.limit.load()) return;
    try {
      loop.task(index);
    } catch (...) {
      loop.fail(index, std::current_exception());
      continue;
    }
    loop.complete(index);
  }
}

void ThreadPool::workerMain() {
  insideLoop = true;
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this, seen] { return stopping_ || generation_ != seen; });
    if (stopping_) {
      lock.unlock();
      releaseOwnObjects();
      return;
    }
    seen = generation_;
    Loop* loop = loop_;
    if (loop == nullptr) continue;
    ++inside_;
    lock.unlock();
    runIndices(*loop);
    lock.lock();
    if (--inside_ == 0) left_.notify_all();
  }
}

void ThreadPool::parallelFor(int count, const std::function<void(int)>& task,
                             const std::function<void(int)>& finished) {
  if (count <= 0) return;
  if (threadCount_ == 1 || count == 1 || insideLoop || !busy_.try_lock()) {
    for (int i = 0; i < count; ++i) {
      task(i);
      if (finished) finished(i);
    }
    return;
  }
  std::lock_guard<std::mutex> busy(busy_, std::adopt_lock);
  const int threadsBefore = threadCount_;
  int first = 0;
  std::exception_ptr error;
  while (first < count) {
    if (threadCount_ == 1) {
      // The rest serially: a failure here is the run's.
      InsideLoop inside;
      for (int i = first; i < count; ++i) {
        task(i);
        if (finished) finished(i);
      }
      break;
    }
    Loop loop(first, count, task, finished);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      loop_ = &loop;
      ++generation_;
    }
    wake_.notify_all();
    {
      InsideLoop inside;
      runIndices(loop);
    }
    {
      // Every index has been handed out; threads still inside finish theirs, and
      // none joins from now on.
      std::unique_lock<std::mutex> lock(mutex_);
      loop_ = nullptr;
      left_.wait(lock, [this] { return inside_ == 0; });
    }
    if (!loop.error) break;
    if (!isMemoryFailure(loop.error)) {
      error = loop.error;
      break;
    }
    // Half the threads give their memory back; the loop goes on where it failed.
    first = loop.limit.load();
    const int fewer = threadCount_ / 2;
    stopWorkers();
    threadCount_ = fewer;
    startWorkers();
  }
  if (threadCount_ != threadsBefore && fewerThreads_) fewerThreads_(threadsBefore, threadCount_);
  if (error) std::rethrow_exception(error);
}

}  // namespace varnik
