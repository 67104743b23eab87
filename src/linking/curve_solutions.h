// Plug-in criterion values at the moment solutions and the first
// characteristic-curve solutions from the start point.
#pragma once

#include <string>

#include "core/linking_problem.h"
#include "core/run_options.h"
#include "core/run_results.h"
#include "core/warning_log.h"
#include "criteria/criterion.h"
#include "numerics/vector2.h"
#include "platform/platform.h"

namespace varnik {

// True when the solution, its gradient and the criterion value are all finite.
bool isFinite(const SolutionRecord& record);

// The warning for a solution after 0 iterations at a criterion that is flat: a gradient of
// exactly 0 at the start and the same value at points around it. It says why (grid
// weights, category weights or the slopes); "" otherwise.
std::string flatCriterionWarning(const LinkingProblem& problem, const CriteriaOptions& criteria,
                                 Method method, const char* criterionName, const Vector2& start,
                                 const SolutionRecord& record, const CriterionResources& resources);

// The warning after a characteristic-curve solution that is no minimum: its criterion
// value is below 0 (a negative grid weight), its slope is not above 1e-6, or its criterion
// value lies above the lower value at an applied moment solution by more than 1% and more
// than 1e-10. Empty for a solution that is not finite.
// fromSearch words it for the lowest solution of the local-minima search.
std::string noMinimumWarning(const LinkingProblem& problem, const CriteriaOptions& criteria,
                             const MomentSolutions& moments, Method method,
                             const char* criterionName, bool fromSearch,
                             const SolutionRecord& record,
                             const CriterionResources& resources = {});

// The column heading of solution rows, and a row's columns after its number,
// method and mark: start point and outcome. First solutions and the search share both.
void putSolutionHeading(TextOutput& out);
void putSolutionColumns(TextOutput& out, const Vector2& start, const SolutionRecord& record);

// One minimization of the method's criterion from x0 under the iteration limit and the
// standard tolerances; the record carries iterations and code.
// Here and below, resources are the problem's kept target curves and threads for large
// criterion calls; neither changes a bit of any result.
SolutionRecord minimizeFromStart(const LinkingProblem& problem, const CriteriaOptions& criteria,
                                 Method method, int maxIterations, const Vector2& x0,
                                 double maxStepLength, const CriterionResources& resources = {});

// Lists both moment solutions with the criterion values at them.
void listMomentSolutions(const LinkingProblem& problem, const CriteriaOptions& criteria,
                         const MomentSolutions& moments, TextOutput& listing,
                         WarningLog& warnings, const CriterionResources& resources = {});
// Minimizes each criterion (Stocking-Lord only where the model defines it) from the start
// point of the options under their iteration limit, lists both rows and returns them.
FirstSolutions findFirstSolutions(const LinkingProblem& problem, const CriteriaOptions& criteria,
                                  const RunOptions& options, const MomentSolutions& moments,
                                  TextOutput& listing, WarningLog& warnings,
                                  const CriterionResources& resources = {});

}  // namespace varnik
