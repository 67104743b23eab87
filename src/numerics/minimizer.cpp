#include "numerics/minimizer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <optional>

namespace varnik {

namespace {

constexpr int kN = 2;  // slope, intercept

constexpr double kMachineEpsilon = 2.220446049250313e-16;    // 2^-52
constexpr double kSqrtEpsilon = 1.4901161193847656e-08;      // 2^-26, difference steps
constexpr double kEpsilonQuarter = 0.0001220703125;          // 2^-13, smallest pivot factor
constexpr Vector2 kScaleFactors = {1.0, 1.0};                // typical sizes of A and B
constexpr double kTypicalCriterionValue = 1.0;
constexpr double kSufficientDecrease = 1e-4;
constexpr double kStartGradientFactor = 0.001;   // the start point must be 1000 times flatter
constexpr double kMaxStepFraction = 0.99;
constexpr int kMaxConsecutiveMaxSteps = 5;
constexpr double kSmallestStepFactor = 0.1;      // a new trial is never below 0.1 x the last
constexpr double kLargestCubicFactor = 0.5;      // and a cubic one never above 0.5 x the last

static_assert(kSqrtEpsilon * kSqrtEpsilon == kMachineEpsilon, "difference step is sqrt(eps)");

using Matrix2 = std::array<std::array<double, kN>, kN>;

// The larger of two terms of a "largest over i"; a term that is not a number
// makes the result not a number, so such a gradient or step never passes a test.
double larger(double current, double term) {
  if (std::isnan(current) || std::isnan(term)) return std::nan("");
  return term > current ? term : current;
}

}  // namespace

// Largest over i of |g_i| x max(|x_i|, 1/Sx_i) / max(|f|, typical value).
double relativeGradient(const Vector2& g, const Vector2& x, double f) {
  double result = 0.0;
  for (int i = 0; i < kN; ++i) {
    double term = std::fabs(g[i]) * std::max(std::fabs(x[i]), 1.0 / kScaleFactors[i]) /
                  std::max(std::fabs(f), kTypicalCriterionValue);
    result = i == 0 ? term : larger(result, term);
  }
  return result;
}

namespace {

// Hessian by forward differences of the analytic gradient (A5.6.1); the upper
// triangle is symmetrized, the lower entry keeps its raw value.
Matrix2 finiteDifferenceHessian(const Objective& objective, Vector2 x, const Vector2& g) {
  Matrix2 h{};
  for (int j = 0; j < kN; ++j) {
    double sign = x[j] >= 0.0 ? 1.0 : -1.0;
    double step = sign * std::max(std::fabs(x[j]), 1.0 / kScaleFactors[j]) * kSqrtEpsilon;
    double kept = x[j];
    x[j] = x[j] + step;
    step = x[j] - kept;  // the step actually taken
    Vector2 gt = objective.gradient(x);
    for (int i = 0; i < kN; ++i) h[i][j] = (gt[i] - g[i]) / step;
    x[j] = kept;
  }
  h[0][1] = (h[0][1] + h[1][0]) * 0.5;
  return h;
}

// Perturbed Cholesky factorization L L^T of the upper triangle of h (A5.5.2).
// Pivots too small are raised; maxAdd reports the largest raise.
Matrix2 choleskyDecompose(const Matrix2& h, double maxOffL, double& maxAdd) {
  Matrix2 l{};
  double minL = kEpsilonQuarter * maxOffL;
  if (maxOffL == 0.0) {
    double largestDiagonal = 0.0;
    for (int i = 0; i < kN; ++i) largestDiagonal = std::max(largestDiagonal, std::fabs(h[i][i]));
    maxOffL = std::sqrt(largestDiagonal);
  }
  double minL2 = kSqrtEpsilon * maxOffL;
  maxAdd = 0.0;
  for (int j = 0; j < kN; ++j) {
    double sum = 0.0;
    for (int k = 0; k < j; ++k) sum = sum + l[j][k] * l[j][k];
    l[j][j] = h[j][j] - sum;
    double minLjj = 0.0;
    for (int i = j + 1; i < kN; ++i) {
      double cross = 0.0;
      for (int k = 0; k < j; ++k) cross = cross + l[i][k] * l[j][k];
      l[i][j] = h[j][i] - cross;
      minLjj = std::max(std::fabs(l[i][j]), minLjj);
    }
    minLjj = std::max(minLjj / maxOffL, minL);
    if (l[j][j] > minLjj * minLjj) {
      l[j][j] = std::sqrt(l[j][j]);
    } else {
      if (minLjj < minL2) minLjj = minL2;
      maxAdd = std::max(maxAdd, minLjj * minLjj - l[j][j]);
      l[j][j] = minLjj;
    }
    for (int i = j + 1; i < kN; ++i) l[i][j] = l[i][j] / l[j][j];
  }
  return l;
}

// Model Hessian made safely positive definite (A5.5.1): h is shifted along its
// diagonal and then factored; h is left perturbed.
Matrix2 modelHessian(Matrix2& h) {
  for (int i = 0; i < kN; ++i)
    for (int j = i; j < kN; ++j) h[i][j] = h[i][j] / (kScaleFactors[j] * kScaleFactors[i]);

  double maxDiag = h[0][0];
  double minDiag = h[0][0];
  for (int i = 1; i < kN; ++i) {
    if (h[i][i] > maxDiag) maxDiag = h[i][i];
    if (h[i][i] < minDiag) minDiag = h[i][i];
  }
  double maxPosDiag = std::max(0.0, maxDiag);

  double mu = 0.0;
  if (minDiag <= kSqrtEpsilon * maxPosDiag) {
    mu = 2.0 * (maxPosDiag - minDiag) * kSqrtEpsilon - minDiag;
    maxDiag = maxDiag + mu;
  }
  double maxOff = 0.0;
  for (int i = 0; i < kN; ++i)
    for (int j = i + 1; j < kN; ++j) maxOff = std::max(maxOff, std::fabs(h[i][j]));
  if (maxOff * (1.0 + 2.0 * kSqrtEpsilon) > maxDiag) {
    mu = mu + (maxOff - maxDiag) + 2.0 * kSqrtEpsilon * maxOff;
    maxDiag = maxOff * (1.0 + 2.0 * kSqrtEpsilon);
  }
  if (maxDiag == 0.0) {
    mu = 1.0;
    maxDiag = 1.0;
  }
  if (mu > 0.0)
    for (int i = 0; i < kN; ++i) h[i][i] = h[i][i] + mu;

  double maxOffL = std::sqrt(std::max(maxDiag, maxOff / kN));
  double maxAdd = 0.0;
  Matrix2 l = choleskyDecompose(h, maxOffL, maxAdd);

  if (maxAdd > 0.0) {
    // Not safely positive definite: shift by the Gershgorin bound, at most maxAdd.
    double maxEv = h[0][0];
    double minEv = h[0][0];
    for (int i = 0; i < kN; ++i) {
      double offRow = 0.0;
      for (int j = 0; j < i; ++j) offRow = offRow + std::fabs(h[j][i]);
      for (int j = i + 1; j < kN; ++j) offRow = offRow + std::fabs(h[i][j]);
      maxEv = std::max(maxEv, h[i][i] + offRow);
      minEv = std::min(minEv, h[i][i] - offRow);
    }
    double sdd = std::max((maxEv - minEv) * kSqrtEpsilon - minEv, 0.0);
    mu = std::min(maxAdd, sdd);
    for (int i = 0; i < kN; ++i) h[i][i] = h[i][i] + mu;
    l = choleskyDecompose(h, 0.0, maxAdd);
  }

  for (int i = 0; i < kN; ++i)
    for (int j = i; j < kN; ++j) h[i][j] = h[i][j] * kScaleFactors[j] * kScaleFactors[i];
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j <= i; ++j) l[i][j] = l[i][j] * kScaleFactors[i];
  return l;
}

// The Newton step p of L L^T p = -g by forward and back substitution (A3.2.3).
Vector2 choleskySolve(const Matrix2& l, const Vector2& g) {
  Vector2 y;
  y[0] = g[0] / l[0][0];
  y[1] = (g[1] - l[1][0] * y[0]) / l[1][1];
  Vector2 p;
  p[1] = y[1] / l[1][1];
  p[0] = (y[0] - l[1][0] * p[1]) / l[0][0];
  p[0] = -p[0];
  p[1] = -p[1];
  return p;
}

}  // namespace

// The textbook's defaults for the two tolerances.
double standardGradientTolerance() { return std::pow(kMachineEpsilon, 0.3333333333333333); }

double standardStepTolerance() { return std::pow(kMachineEpsilon, 0.6666666666666666); }

ValueAndGradient Objective::valueAndGradient(const Vector2& x) const {
  ValueAndGradient both;
  both.value = value(x);
  both.gradient = gradient(x);
  return both;
}

double maxStepLengthFor(const Vector2& x0) {
  const double sx1 = kScaleFactors[0];
  const double sx2 = kScaleFactors[1];
  return std::max(std::sqrt((x0[0] * x0[0] * sx1 * sx1) + (x0[1] * x0[1] * sx2 * sx2)),
                  std::sqrt(sx1 * sx1 + sx2 * sx2));
}

namespace {

// The state of one minimization; it lives for one call only.
class Minimization {
public:
  Minimization(const Objective& objective, const MinimizerOptions& options)
      : objective_(objective), options_(options) {}

  // Newton iteration with line search (driver D6.1.1 with steps A7.2.2 and A7.2.1).
  MinimizerResult run(const Vector2& x0) {
    const ValueAndGradient start = objective_.valueAndGradient(x0);
    Vector2 xc = x0;
    double fc = start.value;
    Vector2 gc = start.gradient;
    auto result = [&](Termination termination) {
      MinimizerResult r;
      r.x = xc;
      r.value = fc;
      r.gradient = gc;
      r.iterations = iterations_;
      r.termination = termination;
      return r;
    };

    if (options_.maxIterations <= 0) return result(Termination::IterationLimit);
    if (startIsMinimum(x0, fc, gc)) return result(Termination::GradientSmall);

    Matrix2 h = finiteDifferenceHessian(objective_, x0, gc);
    for (;;) {
      ++iterations_;
      Matrix2 l = modelHessian(h);
      Vector2 p = choleskySolve(l, gc);
      Vector2 xPlus;
      double fPlus = 0.0;
      // On failure the last accepted iterate, its value and its gradient stand.
      if (!lineSearch(xc, fc, gc, p, xPlus, fPlus)) return result(Termination::NoLowerPoint);
      // The line search has the value at xPlus; only the gradient is new.
      Vector2 gPlus = objective_.gradient(xPlus);
      const std::optional<Termination> end = stopTest(xc, xPlus, fPlus, gPlus);
      xc = xPlus;
      gc = gPlus;
      fc = fPlus;
      if (end) return result(*end);
      h = finiteDifferenceHessian(objective_, xc, gc);
    }
  }

private:
  // Stopping test at the start point, 1000 times stricter than later (A7.2.2).
  bool startIsMinimum(const Vector2& x0, double f0, const Vector2& g0) {
    consecutiveMaxSteps_ = 0;
    return relativeGradient(g0, x0, f0) <= kStartGradientFactor * options_.gradientTolerance;
  }

  // Backtracking line search with quadratic, then cubic interpolation (A6.3.1).
  // Returns false when no satisfactory point distinct from xc was found.
  bool lineSearch(const Vector2& xc, double fc, const Vector2& gc, Vector2 p, Vector2& xPlus,
                  double& fPlus) {
    maxStepTaken_ = false;
    const double maxStepLength = options_.maxStepLength;

    double sumSquares = 0.0;
    for (int i = 0; i < kN; ++i) {
      double scaled = kScaleFactors[i] * p[i];
      sumSquares = sumSquares + scaled * scaled;
    }
    double newtonLength = std::sqrt(sumSquares);
    if (newtonLength > maxStepLength) {
      for (int i = 0; i < kN; ++i) p[i] = (maxStepLength / newtonLength) * p[i];
      newtonLength = maxStepLength;
    }
    double initialSlope = 0.0;
    for (int i = 0; i < kN; ++i) initialSlope = initialSlope + gc[i] * p[i];

    double relativeLength = 0.0;
    for (int i = 0; i < kN; ++i) {
      double term = std::fabs(p[i]) / std::max(std::fabs(xc[i]), 1.0 / kScaleFactors[i]);
      relativeLength = i == 0 ? term : larger(relativeLength, term);
    }
    double minLambda = options_.stepTolerance / relativeLength;

    double lambda = 1.0;
    double lambdaPrev = 0.0;
    double fPrev = 0.0;
    for (;;) {
      for (int i = 0; i < kN; ++i) xPlus[i] = xc[i] + lambda * p[i];
      fPlus = objective_.value(xPlus);
      if (fPlus <= fc + kSufficientDecrease * lambda * initialSlope) {  // false for a NaN value
        if (lambda == 1.0 && newtonLength > kMaxStepFraction * maxStepLength) maxStepTaken_ = true;
        return true;
      }
      if (lambda < minLambda || std::isnan(lambda)) return false;
      double lambdaTemp;
      if (lambda == 1.0) {
        // Quadratic through fc, the initial slope and the full step; deliberately unbounded above.
        lambdaTemp = -initialSlope / (2.0 * (fPlus - fc - initialSlope));
      } else {
        // Cubic through the last two trials.
        double t1 = fPlus - lambda * initialSlope - fc;
        double t2 = fPrev - lambdaPrev * initialSlope - fc;
        double c = 1.0 / (lambda - lambdaPrev);
        double a = c * (t1 / (lambda * lambda) - t2 / (lambdaPrev * lambdaPrev));
        double b =
            c * (lambda * t2 / (lambdaPrev * lambdaPrev) - lambdaPrev * t1 / (lambda * lambda));
        double disc = b * b - 3.0 * a * initialSlope;
        if (a == 0.0) {
          lambdaTemp = -initialSlope / (2.0 * b);
        } else {
          lambdaTemp = (std::sqrt(disc) - b) / (3.0 * a);
        }
        if (lambdaTemp > kLargestCubicFactor * lambda || std::isnan(lambdaTemp)) {
          lambdaTemp = kLargestCubicFactor * lambda;
        }
      }
      lambdaPrev = lambda;
      fPrev = fPlus;
      if (lambdaTemp > kSmallestStepFactor * lambda || std::isnan(lambdaTemp)) {
        lambda = lambdaTemp;
      } else {
        lambda = kSmallestStepFactor * lambda;
      }
    }
  }

  // Stopping test after an accepted step (A7.2.1); empty while the search goes on.
  std::optional<Termination> stopTest(const Vector2& xc, const Vector2& xPlus, double fPlus,
                              const Vector2& gPlus) {
    if (relativeGradient(gPlus, xPlus, fPlus) <= options_.gradientTolerance) {
      return Termination::GradientSmall;
    }
    double relativeStep = 0.0;
    for (int i = 0; i < kN; ++i) {
      double term =
          std::fabs(xPlus[i] - xc[i]) / std::max(std::fabs(xPlus[i]), 1.0 / kScaleFactors[i]);
      relativeStep = i == 0 ? term : larger(relativeStep, term);
    }
    if (relativeStep <= options_.stepTolerance) return Termination::StepSmall;
    if (iterations_ >= options_.maxIterations) return Termination::IterationLimit;
    if (maxStepTaken_) {
      ++consecutiveMaxSteps_;
      if (consecutiveMaxSteps_ == kMaxConsecutiveMaxSteps) return Termination::MaxStepsRepeated;
    } else {
      consecutiveMaxSteps_ = 0;
    }
    return std::nullopt;
  }

  const Objective& objective_;
  const MinimizerOptions& options_;
  int iterations_ = 0;
  bool maxStepTaken_ = false;  // the last line search took a full step of nearly maximum length
  int consecutiveMaxSteps_ = 0;
};

}  // namespace

MinimizerResult minimizeCriterion(const Objective& objective, const Vector2& x0,
                                  const MinimizerOptions& options) {
  assert(!(options.maxStepLength <= 0.0));
  return Minimization(objective, options).run(x0);
}

}  // namespace varnik
