// The characteristic-curve criteria as pure functions of a linking problem, the
// options of one method and x = (A, B): which criterion applies follows from the
// problem's model and the method alone.
#pragma once

#include "core/linking_problem.h"
#include "numerics/minimizer.h"
#include "numerics/vector2.h"

namespace varnik {

// F(x) of the method for the problem's model. Stocking-Lord must be defined for the model.
double criterionValue(const LinkingProblem& problem, const CriterionOptions& options, Method method,
                      const Vector2& x);
// The analytic gradient of F at x.
Vector2 criterionGradient(const LinkingProblem& problem, const CriterionOptions& options,
                          Method method, const Vector2& x);
// Both from one pass over the grids, each bit for bit as the two calls above give it.
ValueAndGradient criterionValueAndGradient(const LinkingProblem& problem,
                                           const CriterionOptions& options, Method method,
                                           const Vector2& x);

// One criterion as the minimizer's objective; holds references to problem and options.
class CriterionObjective : public Objective {
public:
  CriterionObjective(const LinkingProblem& problem, const CriterionOptions& options, Method method)
      : problem_(problem), options_(options), method_(method) {}
  double value(const Vector2& x) const override {
    return criterionValue(problem_, options_, method_, x);
  }
  Vector2 gradient(const Vector2& x) const override {
    return criterionGradient(problem_, options_, method_, x);
  }
  ValueAndGradient valueAndGradient(const Vector2& x) const override {
    return criterionValueAndGradient(problem_, options_, method_, x);
  }

private:
  const LinkingProblem& problem_;
  const CriterionOptions& options_;
  Method method_;
};

}  // namespace varnik
