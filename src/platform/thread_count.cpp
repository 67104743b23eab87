#include "platform/thread_count.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "numerics/thread_pool.h"

namespace varnik {

namespace {

// The first line of a small system file; empty when it cannot be read.
std::string firstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A cgroup v1 number file ("-1" for no limit); 0 when it cannot be read.
long long numberIn(const char* path) {
  std::istringstream in(firstLine(path));
  long long value = 0;
  if (!(in >> value)) return 0;
  return value;
}

// The container's CPU limit in whole processors, 0 when there is none: cgroup v2
// first, then the v1 controller.
int cgroupCores() {
  const int v2 = coresFromCpuMax(firstLine("/sys/fs/cgroup/cpu.max"));
  if (v2 > 0) return v2;
  return coresFromQuota(numberIn("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"),
                        numberIn("/sys/fs/cgroup/cpu/cpu.cfs_period_us"));
}

}  // namespace

int coresFromQuota(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  const long long cores = quota / period + (quota % period != 0 ? 1 : 0);
  return static_cast<int>(std::min<long long>(cores, ThreadPool::kMaxThreads));
}

int coresFromCpuMax(const std::string& text) {
  std::istringstream in(text);
  std::string quota;
  long long period = 0;
  if (!(in >> quota >> period) || quota == "max") return 0;
  std::istringstream quotaIn(quota);
  long long quotaValue = 0;
  if (!(quotaIn >> quotaValue) || !quotaIn.eof()) return 0;
  return coresFromQuota(quotaValue, period);
}

int availableCores() {
  int cores = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  const int quota = cgroupCores();
  if (quota > 0 && (cores <= 0 || quota < cores)) cores = quota;
  return std::clamp(cores, 1, ThreadPool::kMaxThreads);
}

int parseThreadCount(const std::string& text) {
  if (text.empty()) return 0;
  int count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    count = count * 10 + (c - '0');
    if (count > ThreadPool::kMaxThreads) return 0;  // and no overflow
  }
  return count >= 1 && count <= ThreadPool::kMaxThreads ? count : 0;
}

}  // namespace varnik
