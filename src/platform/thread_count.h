// How many threads a run uses: all processors the process may run on, unless
// VARNIK_THREADS says otherwise.
#pragma once

#include <string>

namespace varnik {

// The processors this process may run on (its affinity mask), lowered to the CPU
// quota of its control group when one is set; at least 1, at most the pool's cap.
int availableCores();

// Whole processors a cgroup quota grants: quota / period rounded up; 0 (no limit)
// for a quota that is not positive or a period that is not positive.
int coresFromQuota(long long quota, long long period);

// The quota of a cgroup v2 cpu.max text ("max 100000" or "150000 100000"), as
// coresFromQuota; 0 for no limit or a text that is not understood.
int coresFromCpuMax(const std::string& text);

// The thread count a VARNIK_THREADS text asks for: digits only, a whole number
// from 1 to the pool's cap; 0 for anything else.
int parseThreadCount(const std::string& text);

}  // namespace varnik
