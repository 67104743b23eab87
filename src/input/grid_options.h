// The ability-distribution options ND (New Form grid) and OD (Old Form grid).
#pragma once

#include <string>

#include "core/linking_problem.h"
#include "core/warning_log.h"
#include "input/input_reader.h"
#include "platform/platform.h"

namespace varnik {

// The data of option keyword (ND or OD) into grid; returns the grid's kind (GH ... SE).
std::string readGridOption(InputReader& reader, const char* keyword, AbilityGrid& grid);

// Once the grids are final, listing warnings for the grids a criterion of the run sums
// over: one whose weights sum to zero, or to less than 1e-6 of the sum of their sizes,
// while that criterion divides by the sum (FS DO), so its every value is not a number or
// rounding noise; else one with a weight below 0 that the criterion applies as such, which
// lets it fall below 0. At most one of each per grid, naming the criteria concerned.
void warnGridWeights(const LinkingProblem& problem, const CriteriaOptions& criteria,
                     TextOutput& listing, WarningLog& warnings);

}  // namespace varnik
