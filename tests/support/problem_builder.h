// Linking problems for tests, laid out exactly as a read control file leaves
// them: the item store comes from the program's own allocation, so a test cannot
// pass on a layout the reader never produces.
#pragma once

#include <vector>

#include "core/linking_problem.h"

namespace varnik::testing {

// A problem of the model with zero-filled forms, the default category weights
// (k for category k), D = 1.7 and the default 25-point grids from -3 to 3. DR
// takes itemCount items; the other models one category count per item in
// categoryCounts (for MC the number of observed categories), as NC gives them.
LinkingProblem makeProblem(ModelKind model, int itemCount,
                           const std::vector<int>& categoryCounts = {});

}  // namespace varnik::testing
