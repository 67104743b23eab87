#include "platform/memory_budget.h"

#include <unistd.h>

#include <fstream>
#include <limits>
#include <sstream>

namespace varnik {

namespace {

// A cgroup memory limit in bytes: v2's memory.max ("max" for none), else v1's
// limit_in_bytes (a huge number for none); 0 when there is none or it cannot be read.
std::size_t cgroupMemory() {
  for (const char* path :
       {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text == "max") continue;
    std::istringstream number(text);
    unsigned long long bytes = 0;
    if (number >> bytes && number.eof() && bytes > 0 &&
        bytes < std::numeric_limits<std::size_t>::max() / 2) {
      return static_cast<std::size_t>(bytes);
    }
  }
  return 0;
}

}  // namespace

std::size_t physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  std::size_t physical = 0;
  if (pages > 0 && pageSize > 0 &&
      static_cast<unsigned long>(pages) <=
          std::numeric_limits<std::size_t>::max() / static_cast<unsigned long>(pageSize)) {
    physical = static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
  }
  const std::size_t limit = cgroupMemory();
  if (limit > 0 && (physical == 0 || limit < physical)) physical = limit;
  return physical;
}

std::size_t curveMemoryBudget(std::size_t physical) {
  if (physical == 0) return kCurveMemoryFallback;
  const std::size_t share = physical / kCurveMemoryShare;
  return share < kCurveMemoryCeiling ? share : kCurveMemoryCeiling;
}

long long parseCurveMemory(const std::string& text) {
  if (text.empty()) return -1;
  long long mib = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    mib = mib * 10 + (c - '0');
    if (mib > kMaxCurveMemoryMiB) return -1;  // and no overflow
  }
  return mib;
}

}  // namespace varnik
