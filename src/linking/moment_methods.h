// Parameter means and standard deviations, and the Mean/Mean and Mean/Sigma solutions.
#pragma once

#include <vector>

#include "core/linking_problem.h"
#include "core/run_results.h"
#include "core/warning_log.h"
#include "platform/platform.h"

namespace varnik {

// Lists the means and standard deviations of both forms' parameters and returns the
// two moment solutions, each empty (with a listing note) where its method cannot be
// applied; its warnings pass through the log. NR and MC use the categories
// momentCategorySelection marks.
MomentSolutions computeMomentSolutions(const LinkingProblem& problem,
                                       const std::vector<int>& momentCategorySelection,
                                       TextOutput& listing, WarningLog& warnings);

}  // namespace varnik
