// Plug-in criterion values at the moment solutions and the first
// characteristic-curve solutions from the start point.
#pragma once

#include "core/run_settings.h"

namespace varnik {

// criterion = the model's Haebara code (DR 10 ... MC 50); other models leave it.
void selectHaebaraCriterion(RunSettings& settings);
// criterion = the model's Stocking-Lord code; NR, MC and other models leave it.
void selectStockingLordCriterion(RunSettings& settings);
// DR, GR and PC have a Stocking-Lord criterion; NR and MC do not.
bool hasStockingLordCriterion(ModelKind model);

// True when the solution, its gradient and the criterion value are all finite.
bool isFinite(const SolutionRecord& record);

// The column heading of solution rows, and a row's columns after its number,
// method and mark: start point and outcome. First solutions and the search share both.
void putSolutionHeading(TextOutput& out);
void putSolutionColumns(TextOutput& out, const Vector2& start, const SolutionRecord& record);

// One minimization of a fixed criterion from x0 under the run's iteration
// limit and the standard tolerances; the record carries iterations and code.
SolutionRecord minimizeFromStart(const RunSettings& settings, CriterionCode code, const Vector2& x0,
                                 double maxStepLength);

// Lists both moment solutions with the criterion values at them; criterion is
// left at the Stocking-Lord code (NR, MC: the Haebara code).
void listMomentSolutions(RunSettings& settings);
// Minimizes each criterion from (startSlope, startIntercept) into haebaraFirst
// and stockingLordFirst (DR, GR, PC) and lists both rows.
void findFirstSolutions(RunSettings& settings);

}  // namespace varnik
