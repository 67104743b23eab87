#include "numerics/minimizer.h"

#include <algorithm>
#include <array>
#include <cmath>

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

// Forward differences of the analytic gradient; the upper triangle is
// symmetrized, the lower entry keeps its raw value.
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

// Perturbed Cholesky factorization L L^T of the upper triangle of h. Pivots too
// small are raised; maxAdd reports the largest raise.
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

// Model Hessian: h is shifted along its diagonal until it is safely positive
// definite and then factored; h is left perturbed.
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

// The Newton step p of L L^T p = -g.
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

double maxStepLengthFor(const Vector2& x0) {
  const double sx1 = kScaleFactors[0];
  const double sx2 = kScaleFactors[1];
  return std::max(std::sqrt((x0[0] * x0[0] * sx1 * sx1) + (x0[1] * x0[1] * sx2 * sx2)),
                  std::sqrt(sx1 * sx1 + sx2 * sx2));
}

Minimizer::Minimizer(const Objective& objective, int maxIterations, double gradientTolerance,
                     double stepTolerance)
    : objective_(objective),
      maxIterations_(maxIterations),
      gradientTolerance_(gradientTolerance),
      stepTolerance_(stepTolerance) {}

SolutionRecord Minimizer::minimizeCriterion(const Vector2& x0) {
  iterationCount = 0;
  termCode = 0;
  Vector2 xc = x0;
  double fc = objective_.value(x0);
  Vector2 gc = objective_.gradient(x0);

  auto record = [&]() {
    SolutionRecord r;
    r.slope = xc[0];
    r.intercept = xc[1];
    r.iterations = iterationCount;
    r.termCode = termCode;
    r.gradientSlope = gc[0];
    r.gradientIntercept = gc[1];
    r.criterionAtSolution = fc;
    return r;
  };

  if (maxIterations_ <= 0) {
    termCode = 4;
    return record();
  }

  consecutiveMaxSteps = 0;
  termCode = relativeGradient(gc, x0, fc) <= kStartGradientFactor * gradientTolerance_ ? 1 : 0;
  if (termCode == 1) return record();

  Matrix2 h = finiteDifferenceHessian(objective_, x0, gc);
  while (termCode == 0) {
    ++iterationCount;
    Matrix2 l = modelHessian(h);
    Vector2 p = choleskySolve(l, gc);
    Vector2 xPlus;
    double fPlus = 0.0;
    lineSearch(xc, fc, gc, p, xPlus, fPlus);
    Vector2 gPlus = objective_.gradient(xPlus);
    stopTest(xc, xPlus, fPlus, gPlus);
    if (termCode == 0) h = finiteDifferenceHessian(objective_, xPlus, gPlus);
    xc = xPlus;
    gc = gPlus;
    fc = fPlus;
  }
  return record();
}

void Minimizer::lineSearch(const Vector2& xc, double fc, const Vector2& gc, Vector2 p,
                           Vector2& xPlus, double& fPlus) {
  maxStepTaken = 0;
  lineSearchCode = 2;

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
  double minLambda = stepTolerance_ / relativeLength;

  double lambda = 1.0;
  double lambdaPrev = 0.0;
  double fPrev = 0.0;
  for (;;) {
    for (int i = 0; i < kN; ++i) xPlus[i] = xc[i] + lambda * p[i];
    fPlus = objective_.value(xPlus);
    if (fPlus <= fc + kSufficientDecrease * lambda * initialSlope) {  // false for a NaN value
      lineSearchCode = 0;
      if (lambda == 1.0 && newtonLength > kMaxStepFraction * maxStepLength) maxStepTaken = 1;
      return;
    }
    if (lambda < minLambda || std::isnan(lambda)) {
      // No satisfactory point sufficiently distinct from xc.
      lineSearchCode = 1;
      xPlus = xc;
      fPlus = fc;
      return;
    }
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

void Minimizer::stopTest(const Vector2& xc, const Vector2& xPlus, double fPlus,
                         const Vector2& gPlus) {
  termCode = 0;
  if (lineSearchCode == 1) {
    termCode = 3;
    return;
  }
  if (relativeGradient(gPlus, xPlus, fPlus) <= gradientTolerance_) {
    termCode = 1;
    return;
  }
  double relativeStep = 0.0;
  for (int i = 0; i < kN; ++i) {
    double term =
        std::fabs(xPlus[i] - xc[i]) / std::max(std::fabs(xPlus[i]), 1.0 / kScaleFactors[i]);
    relativeStep = i == 0 ? term : larger(relativeStep, term);
  }
  if (relativeStep <= stepTolerance_) {
    termCode = 2;
    return;
  }
  if (iterationCount >= maxIterations_) {
    termCode = 4;
    return;
  }
  if (maxStepTaken) {
    ++consecutiveMaxSteps;
    if (consecutiveMaxSteps == kMaxConsecutiveMaxSteps) termCode = 5;
  } else {
    consecutiveMaxSteps = 0;
  }
}

}  // namespace varnik
