#include "numerics/minimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

namespace varnik {
namespace {

const double kMachineEpsilon = 2.220446049250313e-16;  // 2^-52
const double kGradientTolerance = standardGradientTolerance();
const double kDifferenceStep = 1.4901161193847656e-08;  // 2^-26
const double kRoot2 = 1.4142135623730951;
constexpr double kTight = 1e-12;
constexpr double kDifferenceAccuracy = 1e-6;  // forward-difference Hessians are good to ~1e-7

// A made-up criterion that records where it was evaluated. With combined set it
// answers valueAndGradient in one call of its own, as a criterion that shares
// work between the two would; otherwise the default asks for each in turn.
struct TestObjective : Objective {
  std::function<double(const Vector2&)> f;
  std::function<Vector2(const Vector2&)> g;
  bool combined = false;
  mutable std::vector<Vector2> valuePoints;
  mutable std::vector<Vector2> gradientPoints;
  mutable std::vector<Vector2> bothPoints;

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
  ValueAndGradient valueAndGradient(const Vector2& x) const override {
    if (!combined) return Objective::valueAndGradient(x);
    bothPoints.push_back(x);
    return ValueAndGradient{f(x), g(x)};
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

MinimizerOptions optionsFor(const Vector2& x0, int maxIterations = 20, double maxStep = -1.0) {
  MinimizerOptions options;
  options.maxIterations = maxIterations;
  options.maxStepLength = maxStep > 0.0 ? maxStep : maxStepLengthFor(x0);
  return options;
}

MinimizerResult minimize(const Objective& objective, const Vector2& x0, int maxIterations = 20,
                         double maxStep = -1.0) {
  return minimizeCriterion(objective, x0, optionsFor(x0, maxIterations, maxStep));
}

// The result's value and gradient must belong to its own point.
void expectResultConsistent(const TestObjective& objective, const MinimizerResult& r) {
  EXPECT_EQ(r.value, objective.f(r.x));
  EXPECT_EQ(r.gradient, objective.g(r.x));
}

TEST(MinimizerOptions, StandardTolerancesAreTheCubeRootOfEpsilonAndItsSquare) {
  const MinimizerOptions options;
  EXPECT_EQ(options.gradientTolerance, std::pow(kMachineEpsilon, 0.3333333333333333));
  EXPECT_EQ(options.stepTolerance, std::pow(kMachineEpsilon, 0.6666666666666666));
  EXPECT_NEAR(options.gradientTolerance / std::exp2(-52.0 / 3.0), 1.0, kTight);
  EXPECT_NEAR(options.stepTolerance / std::exp2(-104.0 / 3.0), 1.0, kTight);
}

// The listing prints these numbers and its guide explains them by number.
TEST(Termination, CodesAreOneToFive) {
  EXPECT_EQ(terminationCode(Termination::GradientSmall), 1);
  EXPECT_EQ(terminationCode(Termination::StepSmall), 2);
  EXPECT_EQ(terminationCode(Termination::NoLowerPoint), 3);
  EXPECT_EQ(terminationCode(Termination::IterationLimit), 4);
  EXPECT_EQ(terminationCode(Termination::MaxStepsRepeated), 5);
}

TEST(MaxStepLength, LargerOfStartLengthAndRootTwo) {
  struct Case { Vector2 x0; double expected; };
  const Case cases[] = {
      {{1.0, 0.0}, kRoot2}, {{0.0, 0.0}, kRoot2}, {{-0.5, 0.5}, kRoot2}, {{3.0, -4.0}, 5.0}};
  for (const Case& c : cases) EXPECT_EQ(maxStepLengthFor(c.x0), c.expected) << c.x0[0];
}

TEST(Minimizer, QuadraticBowlConvergesInOneNewtonStep) {
  TestObjective objective = bowl();
  MinimizerResult r = minimize(objective, {1.0, 0.0});
  EXPECT_EQ(r.termination, Termination::GradientSmall);
  EXPECT_EQ(r.iterations, 1);
  EXPECT_NEAR(r.x[0], 1.5, 1e-7);
  EXPECT_NEAR(r.x[1], -0.5, 1e-7);
  expectResultConsistent(objective, r);
}

// The start point is accepted only with a relative gradient below 0.001 x the
// gradient tolerance; u is the start's offset from the minimum in the slope.
TEST(Minimizer, StartPointTestIsThousandTimesStricter) {
  struct Case { double offset; bool stopsAtStart; };
  const Case cases[] = {{0.0, true}, {1e-9, true}, {3e-9, false}, {1e-6, false}};
  for (const Case& c : cases) {
    TestObjective objective = bowl();
    Vector2 x0{1.5 + c.offset, -0.5};
    MinimizerResult r = minimize(objective, x0);
    EXPECT_EQ(r.termination, Termination::GradientSmall) << c.offset;
    if (c.stopsAtStart) {
      EXPECT_EQ(r.iterations, 0) << c.offset;
      EXPECT_EQ(r.x[0], x0[0]);
      EXPECT_EQ(r.x[1], x0[1]);
      EXPECT_EQ(objective.gradientPoints.size(), 1u);
    } else {
      EXPECT_GE(r.iterations, 1) << c.offset;
    }
    expectResultConsistent(objective, r);
  }
}

TEST(Minimizer, IterationLimitOfZeroOrLessEndsAtStartWithCode4) {
  for (int limit : {0, -3}) {
    TestObjective objective = bowl();
    MinimizerResult r = minimize(objective, {1.0, 0.0}, limit);
    EXPECT_EQ(r.termination, Termination::IterationLimit);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.x[0], 1.0);
    EXPECT_EQ(r.x[1], 0.0);
    EXPECT_EQ(objective.gradientPoints.size(), 1u) << "no Hessian may be formed";
    expectResultConsistent(objective, r);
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
    MinimizerResult r = minimize(objective, {3.0, 0.0}, limit);
    EXPECT_EQ(r.termination, Termination::IterationLimit);
    EXPECT_EQ(r.iterations, limit);
    EXPECT_NEAR(r.x[0] / (3.0 * std::pow(18.0 / 19.0, limit)), 1.0, kDifferenceAccuracy);
    EXPECT_EQ(r.x[1], 0.0);
    double relativeGradient = std::fabs(r.gradient[0]) * r.x[0] / r.value;
    EXPECT_GT(relativeGradient, kGradientTolerance);
    expectResultConsistent(objective, r);
  }
}

// -A - B: the model Hessian becomes the identity and every step is the full
// (1, 1) of length sqrt(2); only steps near maxStepLength count towards code 5.
TEST(Minimizer, UnboundedDescentWithMaximumStepsEndsWithCode5) {
  TestObjective objective([](const Vector2& x) { return -x[0] - x[1]; },
                          [](const Vector2&) { return Vector2{-1.0, -1.0}; });
  MinimizerResult r = minimize(objective, {1.0, 0.0});
  EXPECT_EQ(r.termination, Termination::MaxStepsRepeated);
  EXPECT_EQ(r.iterations, 5);
  EXPECT_EQ(r.x[0], 6.0);
  EXPECT_EQ(r.x[1], 5.0);
  EXPECT_EQ(r.value, -11.0);
  // With a longer allowed step the same steps are not maximum steps.
  r = minimize(objective, {3.0, 4.0});
  EXPECT_EQ(r.termination, Termination::IterationLimit);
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
  MinimizerResult r = minimize(nanBeyond, {0.5, 0.0});
  EXPECT_EQ(r.termination, Termination::NoLowerPoint);
  EXPECT_EQ(r.iterations, 2);
  EXPECT_NEAR(r.x[0], 0.5 + kRoot2, kTight);
  EXPECT_EQ(r.x[1], 0.0);
  expectResultConsistent(nanBeyond, r);

  // A gradient that points uphill: backtracking runs down to the smallest step.
  TestObjective lyingGradient(
      [](const Vector2& x) { return x[0] * x[0] + x[1] * x[1]; },
      [](const Vector2& x) { return Vector2{-2.0 * x[0], -2.0 * x[1]}; });
  r = minimize(lyingGradient, {1.0, 0.0});
  EXPECT_EQ(r.termination, Termination::NoLowerPoint);
  EXPECT_EQ(r.iterations, 1);
  EXPECT_EQ(r.x[0], 1.0);
  EXPECT_EQ(r.x[1], 0.0);
  expectResultConsistent(lyingGradient, r);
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

// The minimizer asks for the value and the gradient of one point at most once
// each: both at the start in one request, then the value from the line search
// and only the gradient once the point is accepted; when the line search gives
// up, the iterate's gradient is already in hand. Overriding valueAndGradient
// changes nothing in the result.
TEST(Minimizer, AsksForEachValueAndGradientOnceAndUsesTheCombinedEntry) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<TestObjective()> make;
    Vector2 x0;
    Termination expected;
  };
  const Case cases[] = {
      {"bowl", bowl, {1.0, 0.0}, Termination::GradientSmall},
      {"uphill gradient",
       [] {
         return TestObjective([](const Vector2& x) { return x[0] * x[0] + x[1] * x[1]; },
                              [](const Vector2& x) { return Vector2{-2.0 * x[0], -2.0 * x[1]}; });
       },
       {1.0, 0.0}, Termination::NoLowerPoint},
      {"not a number beyond 2.5",
       [nan] {
         return TestObjective(
             [nan](const Vector2& x) {
               return x[0] < 2.5 ? (x[0] - 3.0) * (x[0] - 3.0) + x[1] * x[1] : nan;
             },
             [](const Vector2& x) { return Vector2{2.0 * (x[0] - 3.0), 2.0 * x[1]}; });
       },
       {0.5, 0.0}, Termination::NoLowerPoint},
      {"unbounded",
       [] {
         return TestObjective([](const Vector2& x) { return -x[0] - x[1]; },
                              [](const Vector2&) { return Vector2{-1.0, -1.0}; });
       },
       {1.0, 0.0}, Termination::MaxStepsRepeated},
  };
  auto askedOnce = [](const std::vector<Vector2>& points) {
    for (std::size_t i = 0; i < points.size(); ++i)
      for (std::size_t j = i + 1; j < points.size(); ++j)
        if (points[i] == points[j]) return false;
    return true;
  };
  for (const Case& c : cases) {
    TestObjective separate = c.make();
    TestObjective combined = c.make();
    combined.combined = true;
    const MinimizerResult a = minimize(separate, c.x0);
    const MinimizerResult b = minimize(combined, c.x0);
    EXPECT_EQ(a.termination, c.expected) << c.name;

    EXPECT_TRUE(askedOnce(separate.valuePoints)) << c.name;
    EXPECT_TRUE(askedOnce(separate.gradientPoints)) << c.name;
    ASSERT_FALSE(separate.valuePoints.empty()) << c.name;
    EXPECT_EQ(separate.valuePoints[0], c.x0) << c.name;
    EXPECT_EQ(separate.gradientPoints[0], c.x0) << c.name;

    ASSERT_EQ(combined.bothPoints.size(), 1u) << c.name;
    EXPECT_EQ(combined.bothPoints[0], c.x0) << c.name;
    EXPECT_TRUE(askedOnce(combined.valuePoints)) << c.name;
    EXPECT_TRUE(askedOnce(combined.gradientPoints)) << c.name;
    // The start point is never asked for again by itself.
    for (const Vector2& x : combined.valuePoints) EXPECT_NE(x, c.x0) << c.name;
    for (const Vector2& x : combined.gradientPoints) EXPECT_NE(x, c.x0) << c.name;

    EXPECT_EQ(a.x, b.x) << c.name;
    EXPECT_EQ(a.value, b.value) << c.name;
    EXPECT_EQ(a.gradient, b.gradient) << c.name;
    EXPECT_EQ(a.iterations, b.iterations) << c.name;
    EXPECT_EQ(a.termination, b.termination) << c.name;
  }
}

}  // namespace
}  // namespace varnik
