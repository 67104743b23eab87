// Quasi-Newton minimizer of a function of (A, B): options in, result out. It
// follows the line-search method of Dennis and Schnabel, "Numerical Methods for
// Unconstrained Optimization and Nonlinear Equations", Appendix A, with the
// Hessian formed by finite differences of the analytic gradient. Each call is
// independent of every other; nothing outlives it but its result.
#pragma once

#include "numerics/vector2.h"

namespace varnik {

struct ValueAndGradient {
  double value = 0.0;
  Vector2 gradient{};
};

class Objective {
public:
  virtual ~Objective() = default;
  virtual double value(const Vector2& x) const = 0;
  virtual Vector2 gradient(const Vector2& x) const = 0;
  // Both at one point. The default asks for the value, then the gradient; an
  // objective that shares work between them overrides it with the same bits.
  virtual ValueAndGradient valueAndGradient(const Vector2& x) const;
};

// The tolerances of every run, with eps = 2^-52: eps^(1/3) for the relative
// gradient and eps^(2/3) for the relative step.
double standardGradientTolerance();
double standardStepTolerance();

// What the stopping tests compare with the gradient tolerance: the largest over i of
// |g_i| x max(|x_i|, 1) / max(|f|, 1); not a number when a term is not.
double relativeGradient(const Vector2& g, const Vector2& x, double f);

// The larger of the length of x0 and sqrt(2) (scale factors 1): the longest
// step a minimization from x0 takes.
double maxStepLengthFor(const Vector2& x0);

struct MinimizerOptions {
  int maxIterations = 0;  // an iteration limit <= 0 ends every call at its start point
  double gradientTolerance = standardGradientTolerance();  // relative gradient that ends it
  double stepTolerance = standardStepTolerance();          // relative step that ends it
  double maxStepLength = 0.0;  // > 0; longer Newton steps are cut to it (maxStepLengthFor)
};

// Why a minimization ended; the values are the codes the listing prints.
enum class Termination : int {
  GradientSmall = 1,     // relative gradient close to zero
  StepSmall = 2,         // relative step below the step tolerance
  NoLowerPoint = 3,      // the line search found no lower point distinct from the current one
  IterationLimit = 4,    // iteration limit reached
  MaxStepsRepeated = 5,  // five consecutive full steps of maximum length (maybe unbounded)
};

constexpr int terminationCode(Termination termination) { return static_cast<int>(termination); }

// The last iterate with its value and gradient.
struct MinimizerResult {
  Vector2 x{};
  double value = 0.0;
  Vector2 gradient{};
  int iterations = 0;
  Termination termination = Termination::IterationLimit;
};

// One minimization of objective from x0 (the main driver loop of the method).
MinimizerResult minimizeCriterion(const Objective& objective, const Vector2& x0,
                                  const MinimizerOptions& options);

}  // namespace varnik
