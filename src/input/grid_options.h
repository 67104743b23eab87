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

// Once the grids are final: a listing warning for each grid whose weights sum to zero, or
// to less than 1e-6 of the sum of their sizes, while a criterion of the run divides by
// that sum (FS DO): every value of that criterion is then not a number, or rounding noise.
void warnZeroWeightGrids(const LinkingProblem& problem, const CriteriaOptions& criteria,
                         TextOutput& listing, WarningLog& warnings);

}  // namespace varnik
