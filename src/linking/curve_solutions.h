// Plug-in criterion values at the moment solutions and the first
// characteristic-curve solutions from the start point.
#pragma once

#include <string>

#include "core/run_settings.h"

namespace varnik {

// True when the solution, its gradient and the criterion value are all finite.
bool isFinite(const SolutionRecord& record);

// The warning after a characteristic-curve solution that is no minimum: its slope is not
// above 1e-6, or its criterion value lies above the lower value at an applied moment
// solution by more than 1% and more than 1e-10. Empty for a solution that is not finite.
// fromSearch words it for the lowest solution of the local-minima search.
std::string noMinimumWarning(const RunSettings& settings, Method method,
                             const char* criterionName, bool fromSearch,
                             const SolutionRecord& record);

// The column heading of solution rows, and a row's columns after its number,
// method and mark: start point and outcome. First solutions and the search share both.
void putSolutionHeading(TextOutput& out);
void putSolutionColumns(TextOutput& out, const Vector2& start, const SolutionRecord& record);

// The run's options of the method's criterion.
const CriterionOptions& criterionOptions(const RunSettings& settings, Method method);

// One minimization of the method's criterion from x0 under the run's iteration
// limit and the standard tolerances; the record carries iterations and code.
SolutionRecord minimizeFromStart(const RunSettings& settings, Method method, const Vector2& x0,
                                 double maxStepLength);

// Lists both moment solutions with the criterion values at them.
void listMomentSolutions(RunSettings& settings);
// Minimizes each criterion from (startSlope, startIntercept) into haebaraFirst
// and stockingLordFirst (DR, GR, PC) and lists both rows.
void findFirstSolutions(RunSettings& settings);

}  // namespace varnik
