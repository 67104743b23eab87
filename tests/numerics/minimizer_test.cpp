#include "numerics/minimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace varnik {
namespace {

const double kMachineEpsilon = 2.220446049250313e-16;
const double kGradientTolerance = std::pow(kMachineEpsilon, 0.3333333333333333);
const double kStepTolerance = std::pow(kMachineEpsilon, 0.6666666666666666);
const double kDifferenceStep = 1.4901161193847656e-08;  // 2^-26
const double kRoot2 = 1.4142135623730951;
constexpr double kTight = 1e-12;
constexpr double kDifferenceAccuracy = 1e-6;  // forward-difference Hessians are good to ~1e-7

// A made-up criterion that records where it was evaluated.
struct TestObjective : Objective {
  std::function<double(const Vector2&)> f;
  std::function<Vector2(const Vector2&)> g;
  mutable std::vector<Vector2> valuePoints;
  mutable std::vector<Vector2> gradientPoints;

  TestObjective(std::function<double(const Vector2&)> fn, std::function<Vector2(const Vector2&)> gn)
      : f(std::move(fn)), g(std::move(gn)) {}
  double value(const Vector2& x) const override {
    valuePoints.push_back(x);
    return f(x);
  }
  Vector2 gradient(const Vector2& x) const override {
    gradientPoints.push_back(x);
    return g(x);
  }
};

// Positive definite bowl with its minimum at (1.5, -0.5): u^2 + u v + 2 v^2.
TestObjective bowl() {
  return TestObjective(
      [](const Vector2& x) {
        double u = x[0] - 1.5, v = x[1] + 0.5;
        return u * u + u * v + 2.0 * v * v;
      },
      [](const Vector2& x) {
        double u = x[0] - 1.5, v = x[1] + 0.5;
        return Vector2{2.0 * u + v, u + 4.0 * v};
      });
}

SolutionRecord minimize(const Objective& objective, const Vector2& x0, int maxIterations = 20,
                        double maxStep = -1.0) {
  Minimizer minimizer(objective, maxIterations, kGradientTolerance, kStepTolerance);
  minimizer.maxStepLength = maxStep > 0.0 ? maxStep : maxStepLengthFor(x0);
  SolutionRecord r = minimizer.minimizeCriterion(x0);
  EXPECT_EQ(r.iterations, minimizer.iterationCount);
  EXPECT_EQ(r.termCode, minimizer.termCode);
  return r;
}

// The record's value and gradient must belong to its own point.
void expectRecordConsistent(const TestObjective& objective, const SolutionRecord& r) {
  Vector2 x{r.slope, r.intercept};
  EXPECT_EQ(r.criterionAtSolution, objective.f(x));
  Vector2 g = objective.g(x);
  EXPECT_EQ(r.gradientSlope, g[0]);
  EXPECT_EQ(r.gradientIntercept, g[1]);
}

TEST(MaxStepLength, LargerOfStartLengthAndRootTwo) {
  struct Case { Vector2 x0; double expected; };
  const Case cases[] = {
      {{1.0, 0.0}, kRoot2}, {{0.0, 0.0}, kRoot2}, {{-0.5, 0.5}, kRoot2}, {{3.0, -4.0}, 5.0}};
  for (const Case& c : cases) EXPECT_EQ(maxStepLengthFor(c.x0), c.expected) << c.x0[0];
}

TEST(Minimizer, QuadraticBowlConvergesInOneNewtonStep) {
  TestObjective objective = bowl();
  SolutionRecord r = minimize(objective, {1.0, 0.0});
  EXPECT_EQ(r.termCode, 1);
  EXPECT_EQ(r.iterations, 1);
  EXPECT_NEAR(r.slope, 1.5, 1e-7);
  EXPECT_NEAR(r.intercept, -0.5, 1e-7);
  expectRecordConsistent(objective, r);
}

// The start point is accepted only with a relative gradient below 0.001 x the
// gradient tolerance; u is the start's offset from the minimum in the slope.
TEST(Minimizer, StartPointTestIsThousandTimesStricter) {
  struct Case { double offset; bool stopsAtStart; };
  const Case cases[] = {{0.0, true}, {1e-9, true}, {3e-9, false}, {1e-6, false}};
  for (const Case& c : cases) {
    TestObjective objective = bowl();
    Vector2 x0{1.5 + c.offset, -0.5};
    SolutionRecord r = minimize(objective, x0);
    EXPECT_EQ(r.termCode, 1) << c.offset;
    if (c.stopsAtStart) {
      EXPECT_EQ(r.iterations, 0) << c.offset;
      EXPECT_EQ(r.slope, x0[0]);
      EXPECT_EQ(r.intercept, x0[1]);
      EXPECT_EQ(objective.gradientPoints.size(), 1u);
    } else {
      EXPECT_GE(r.iterations, 1) << c.offset;
    }
    expectRecordConsistent(objective, r);
  }
}

TEST(Minimizer, IterationLimitOfZeroOrLessEndsAtStartWithCode4) {
  for (int limit : {0, -3}) {
    TestObjective objective = bowl();
    SolutionRecord r = minimize(objective, {1.0, 0.0}, limit);
    EXPECT_EQ(r.termCode, 4);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.slope, 1.0);
    EXPECT_EQ(r.intercept, 0.0);
    EXPECT_EQ(objective.gradientPoints.size(), 1u) << "no Hessian may be formed";
    expectRecordConsistent(objective, r);
  }
}

// A^20 + B^2: Newton's step multiplies A by 18/19, and the relative gradient
// stays 20 while A > 1, so 20 iterations from A = 3 cannot converge.
TEST(Minimizer, SlowConvergenceEndsWithCode4AfterTheLimit) {
  auto power20 = [](double a) {
    double a2 = a * a, a4 = a2 * a2, a8 = a4 * a4, a16 = a8 * a8;
    return a16 * a4;
  };
  for (int limit : {20, 7}) {
    TestObjective objective(
        [&](const Vector2& x) { return power20(x[0]) + x[1] * x[1]; },
        [&](const Vector2& x) { return Vector2{20.0 * power20(x[0]) / x[0], 2.0 * x[1]}; });
    SolutionRecord r = minimize(objective, {3.0, 0.0}, limit);
    EXPECT_EQ(r.termCode, 4);
    EXPECT_EQ(r.iterations, limit);
    EXPECT_NEAR(r.slope / (3.0 * std::pow(18.0 / 19.0, limit)), 1.0, kDifferenceAccuracy);
    EXPECT_EQ(r.intercept, 0.0);
    double relativeGradient = std::fabs(r.gradientSlope) * r.slope / r.criterionAtSolution;
    EXPECT_GT(relativeGradient, kGradientTolerance);
    expectRecordConsistent(objective, r);
  }
}

// -A - B: the model Hessian becomes the identity and every step is the full
// (1, 1) of length sqrt(2); only steps near maxStepLength count towards code 5.
TEST(Minimizer, UnboundedDescentWithMaximumStepsEndsWithCode5) {
  TestObjective objective([](const Vector2& x) { return -x[0] - x[1]; },
                          [](const Vector2&) { return Vector2{-1.0, -1.0}; });
  Minimizer minimizer(objective, 20, kGradientTolerance, kStepTolerance);
  minimizer.maxStepLength = maxStepLengthFor({1.0, 0.0});
  for (int call = 0; call < 2; ++call) {  // a second call starts afresh
    SolutionRecord r = minimizer.minimizeCriterion({1.0, 0.0});
    EXPECT_EQ(r.termCode, 5);
    EXPECT_EQ(r.iterations, 5);
    EXPECT_EQ(r.slope, 6.0);
    EXPECT_EQ(r.intercept, 5.0);
    EXPECT_EQ(r.criterionAtSolution, -11.0);
  }
  // With a longer allowed step the same steps are not maximum steps.
  SolutionRecord r = minimize(objective, {3.0, 4.0});
  EXPECT_EQ(r.termCode, 4);
  EXPECT_EQ(r.iterations, 20);
}

TEST(Minimizer, LineSearchFailureReturnsLastAcceptedIterateWithCode3) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // (A - 3)^2 + B^2 that is not a number from A = 2.5 on: the first step,
  // cut to sqrt(2), is accepted; the second lands at 3 and fails.
  TestObjective nanBeyond(
      [nan](const Vector2& x) {
        return x[0] < 2.5 ? (x[0] - 3.0) * (x[0] - 3.0) + x[1] * x[1] : nan;
      },
      [](const Vector2& x) { return Vector2{2.0 * (x[0] - 3.0), 2.0 * x[1]}; });
  SolutionRecord r = minimize(nanBeyond, {0.5, 0.0});
  EXPECT_EQ(r.termCode, 3);
  EXPECT_EQ(r.iterations, 2);
  EXPECT_NEAR(r.slope, 0.5 + kRoot2, kTight);
  EXPECT_EQ(r.intercept, 0.0);
  expectRecordConsistent(nanBeyond, r);

  // A gradient that points uphill: backtracking runs down to the smallest step.
  TestObjective lyingGradient(
      [](const Vector2& x) { return x[0] * x[0] + x[1] * x[1]; },
      [](const Vector2& x) { return Vector2{-2.0 * x[0], -2.0 * x[1]}; });
  r = minimize(lyingGradient, {1.0, 0.0});
  EXPECT_EQ(r.termCode, 3);
  EXPECT_EQ(r.iterations, 1);
  EXPECT_EQ(r.slope, 1.0);
  EXPECT_EQ(r.intercept, 0.0);
  expectRecordConsistent(lyingGradient, r);
}

// Each coordinate is displaced by sign(x) x max(|x|, 1) x 2^-26 (sign of 0 is
// +1) and restored exactly before the next one.
TEST(Minimizer, HessianDifferenceDisplacements) {
  struct Case { Vector2 x0; double displacedSlope; double displacedIntercept; };
  const Case cases[] = {
      {{1.0, 0.0}, 1.0 + kDifferenceStep, 1.4901161193847656e-08},
      {{-2.0, 0.5}, -2.0 - 2.0 * kDifferenceStep, 0.5 + kDifferenceStep},
      {{0.25, -3.0}, 0.25 + kDifferenceStep, -3.0 - 3.0 * kDifferenceStep},
  };
  for (const Case& c : cases) {
    TestObjective objective = bowl();
    minimize(objective, c.x0, 1);
    ASSERT_GE(objective.gradientPoints.size(), 3u);
    const std::vector<Vector2>& at = objective.gradientPoints;
    EXPECT_EQ(at[0], c.x0);
    EXPECT_EQ(at[1], (Vector2{c.displacedSlope, c.x0[1]}));
    EXPECT_EQ(at[2], (Vector2{c.x0[0], c.displacedIntercept}));
  }
}

// Indefinite Hessians are shifted along the diagonal before the Newton step;
// the first trial point of the line search is x0 + p with p = -M^-1 g, where
// M is the shifted Hessian worked out by hand.
TEST(Minimizer, IndefiniteHessianIsShiftedToPositiveDefinite) {
  const double s = kDifferenceStep;
  // A^2 - B^2 from (1, 0.5): the smallest diagonal entry rises to
  // 2 x (2 - (-2)) x s, the largest by the same shift.
  {
    TestObjective saddle([](const Vector2& x) { return x[0] * x[0] - x[1] * x[1]; },
                         [](const Vector2& x) { return Vector2{2.0 * x[0], -2.0 * x[1]}; });
    minimize(saddle, {1.0, 0.5}, 1, 1e9);
    ASSERT_GE(saddle.valuePoints.size(), 2u);
    Vector2 p{saddle.valuePoints[1][0] - 1.0, saddle.valuePoints[1][1] - 0.5};
    EXPECT_NEAR(p[0] / (-2.0 / (4.0 + 8.0 * s)), 1.0, kDifferenceAccuracy);
    EXPECT_NEAR(p[1] / (1.0 / (8.0 * s)), 1.0, kDifferenceAccuracy);
  }
  // 5A^2 + 3AB + B^2/4 from (1, 1): Hessian [[10, 3], [3, 0.5]] passes the
  // diagonal tests, the factorization raises its second pivot by
  // 0.4 + 10 x 2^-26, and the whole diagonal is shifted by that amount.
  {
    TestObjective saddle(
        [](const Vector2& x) {
          return 5.0 * x[0] * x[0] + 3.0 * x[0] * x[1] + 0.25 * x[1] * x[1];
        },
        [](const Vector2& x) {
          return Vector2{10.0 * x[0] + 3.0 * x[1], 3.0 * x[0] + 0.5 * x[1]};
        });
    minimize(saddle, {1.0, 1.0}, 1, 1e9);
    ASSERT_GE(saddle.valuePoints.size(), 2u);
    double shift = 0.4 + 10.0 * s * s;
    double m00 = 10.0 + shift, m01 = 3.0, m11 = 0.5 + shift;
    double det = m00 * m11 - m01 * m01;
    Vector2 g{13.0, 3.5};
    Vector2 expected{-(m11 * g[0] - m01 * g[1]) / det, -(m00 * g[1] - m01 * g[0]) / det};
    Vector2 p{saddle.valuePoints[1][0] - 1.0, saddle.valuePoints[1][1] - 1.0};
    EXPECT_NEAR(p[0] / expected[0], 1.0, 1e-5);
    EXPECT_NEAR(p[1] / expected[1], 1.0, 1e-5);
  }
}

// sqrt(1 + A^2) + B^2 from A = 5: the Newton step -A(1 + A^2) overshoots; the
// quadratic backtrack and then a cubic one are needed. Trial factors worked out
// from the backtracking rules for this curve.
TEST(Minimizer, LineSearchBacktracksQuadraticThenCubic) {
  TestObjective objective(
      [](const Vector2& x) { return std::sqrt(1.0 + x[0] * x[0]) + x[1] * x[1]; },
      [](const Vector2& x) { return Vector2{x[0] / std::sqrt(1.0 + x[0] * x[0]), 2.0 * x[1]}; });
  minimize(objective, {5.0, 0.0}, 1, 200.0);
  const std::vector<Vector2>& at = objective.valuePoints;
  ASSERT_EQ(at.size(), 4u);  // start, full step, quadratic, accepted cubic
  double fullStep = at[1][0] - 5.0;
  EXPECT_NEAR(fullStep / -130.0, 1.0, kDifferenceAccuracy);
  const double expectedFactors[] = {0.25765067213126286, 0.0652657295266704};
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR((at[k + 2][0] - 5.0) / fullStep / expectedFactors[k], 1.0, kDifferenceAccuracy);
  }
}

}  // namespace
}  // namespace varnik
