// Quasi-Newton minimizer of a function of (A, B): finite-difference Hessian of
// the analytic gradient, perturbed Cholesky model Hessian, backtracking line
// search, termination codes 1 to 5. One object serves a run; each call of
// minimizeCriterion starts afresh and leaves iterationCount and termCode behind.
#pragma once

#include "numerics/vector2.h"

namespace varnik {

class Objective {
public:
  virtual ~Objective() = default;
  virtual double value(const Vector2& x) const = 0;
  virtual Vector2 gradient(const Vector2& x) const = 0;
};

// The larger of the length of x0 and sqrt(2) (scale factors 1).
double maxStepLengthFor(const Vector2& x0);

class Minimizer {
public:
  // gradientTolerance and stepTolerance are the run's cubeRootEpsilon and
  // epsilonTwoThirds; maxIterations <= 0 ends every call at the start point.
  Minimizer(const Objective& objective, int maxIterations, double gradientTolerance,
            double stepTolerance);

  // One minimization from x0 (x0 is not changed); the caller sets maxStepLength
  // first. The record holds the last iterate with its value and gradient.
  SolutionRecord minimizeCriterion(const Vector2& x0);

  int iterationCount = 0;
  int termCode = 0;             // 1..5 after a call, 0 while it runs
  int lineSearchCode = 0;       // 0 point found, 1 none distinct from the current, 2 backtracking
  int maxStepTaken = 0;         // last line search took a full step of nearly maximum length
  int consecutiveMaxSteps = 0;
  double maxStepLength = 0.0;

private:
  void lineSearch(const Vector2& xc, double fc, const Vector2& gc, Vector2 p, Vector2& xPlus,
                  double& fPlus);
  void stopTest(const Vector2& xc, const Vector2& xPlus, double fPlus, const Vector2& gPlus);

  const Objective& objective_;
  int maxIterations_;
  double gradientTolerance_;
  double stepTolerance_;
};

}  // namespace varnik
