// The characteristic-curve criteria as pure functions of a linking problem, the
// options of one method and x = (A, B): which criterion applies follows from the
// problem's model and the method alone.
#pragma once

#include "core/linking_problem.h"
#include "numerics/minimizer.h"
#include "numerics/vector2.h"

namespace varnik {

class TargetCurves;
class ThreadPool;

// What a call may draw on besides its arguments: the target curves kept for the
// problem (ignored when they were computed from another problem) and threads for a
// call large enough to pay for them. Neither changes a bit of any result.
struct CriterionResources {
  const TargetCurves* targets = nullptr;
  ThreadPool* threads = nullptr;
};

// F(x) of the method for the problem's model. Stocking-Lord must be defined for the model.
double criterionValue(const LinkingProblem& problem, const CriterionOptions& options, Method method,
                      const Vector2& x, const CriterionResources& resources = {});
// The analytic gradient of F at x.
Vector2 criterionGradient(const LinkingProblem& problem, const CriterionOptions& options,
                          Method method, const Vector2& x, const CriterionResources& resources = {});
// Both from one pass over the grids, each bit for bit as the two calls above give it.
ValueAndGradient criterionValueAndGradient(const LinkingProblem& problem,
                                           const CriterionOptions& options, Method method,
                                           const Vector2& x,
                                           const CriterionResources& resources = {});

// The Haebara terms of one grid point (one per item or per category): a standardized
// Haebara criterion divides its sums by this count times the grid's weight sum.
long long haebaraTermCount(const LinkingProblem& problem);

// One criterion as the minimizer's objective; holds references to problem and options.
class CriterionObjective : public Objective {
public:
  CriterionObjective(const LinkingProblem& problem, const CriterionOptions& options, Method method,
                     const CriterionResources& resources = {})
      : problem_(problem), options_(options), method_(method), resources_(resources) {}
  double value(const Vector2& x) const override {
    return criterionValue(problem_, options_, method_, x, resources_);
  }
  Vector2 gradient(const Vector2& x) const override {
    return criterionGradient(problem_, options_, method_, x, resources_);
  }
  ValueAndGradient valueAndGradient(const Vector2& x) const override {
    return criterionValueAndGradient(problem_, options_, method_, x, resources_);
  }

private:
  const LinkingProblem& problem_;
  const CriterionOptions& options_;
  Method method_;
  CriterionResources resources_;
};

}  // namespace varnik
