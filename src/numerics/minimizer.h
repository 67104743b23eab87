// Quasi-Newton minimizer of a function of (A, B): finite-difference Hessian of
// the analytic gradient, perturbed Cholesky model Hessian, backtracking line
// search, termination codes 1 to 5. One object per minimization run; it holds
// the run's iterationCount, termCode and maxStepLength.
#pragma once

#include "numerics/vector2.h"

namespace varnik {

class Objective {
public:
  virtual ~Objective() = default;
  virtual double value(const Vector2& x) const = 0;
  virtual Vector2 gradient(const Vector2& x) const = 0;
};

// The larger of the length of x0 and sqrt(2).
double maxStepLengthFor(const Vector2& x0);

class Minimizer {
public:
  Minimizer(const Objective& objective, int maxIterations, double gradientTolerance,
            double stepTolerance);

  // One minimization from x0; the caller sets maxStepLength first.
  SolutionRecord minimizeCriterion(const Vector2& x0);

  int iterationCount = 0;
  int termCode = 0;
  double maxStepLength = 0.0;

private:
  const Objective& objective_;
  int maxIterations_;
  double gradientTolerance_;
  double stepTolerance_;
};

}  // namespace varnik
