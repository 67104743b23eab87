// How much memory a run may spend on curves it keeps for speed: a share of the
// machine's memory, at most a ceiling, unless VARNIK_CURVE_MEMORY says otherwise.
#pragma once

#include <cstddef>
#include <string>

namespace varnik {

// The share of physical memory the kept curves may take, and its ceiling: on a
// 16 GiB machine 1 GiB, enough for the target curves of 5000 graded items with
// 5 categories on two 1000-point grids (400 MB), while leaving room for other work.
constexpr std::size_t kCurveMemoryShare = 8;  // one eighth
constexpr std::size_t kCurveMemoryCeiling = std::size_t(1) << 30;
// Where the physical memory cannot be read.
constexpr std::size_t kCurveMemoryFallback = std::size_t(64) << 20;
// The largest VARNIK_CURVE_MEMORY, in MiB (1 TiB).
constexpr long long kMaxCurveMemoryMiB = 1048576;

// Physical memory of the machine in bytes, lowered to the control group's memory
// limit when one is set; 0 when neither can be read.
std::size_t physicalMemory();

// physical / kCurveMemoryShare, at most kCurveMemoryCeiling; kCurveMemoryFallback
// for a physical memory of 0 (unknown).
std::size_t curveMemoryBudget(std::size_t physical);

// The MiB a VARNIK_CURVE_MEMORY text asks for: digits only, a whole number from 0 to
// kMaxCurveMemoryMiB; -1 for anything else.
long long parseCurveMemory(const std::string& text);

}  // namespace varnik
