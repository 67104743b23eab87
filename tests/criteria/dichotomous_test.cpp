// Dichotomous criteria: cases whose answers follow from the curve by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion_builder.h"

namespace varnik::testing {
namespace {

constexpr double kHandValue = 1e-14;  // relative, for values worked out in double by hand
constexpr double kRoundoff = 1e-12;      // relative, for sums that differ in their rounding only
constexpr double kDifferenceStep = 1e-5;
constexpr double kDifferenceTolerance = 1e-8;

constexpr Method kMethods[] = {Method::Haebara, Method::StockingLord};

const char* nameOf(Method method) {
  return method == Method::Haebara ? "Haebara" : "Stocking-Lord";
}

TEST(DichotomousCriteria, DifficultiesShiftedByMinusOneVanishAtInterceptOne) {
  CriterionSetup setup = makeModelSetup(ModelKind::DR, 3);
  const float a[] = {0.75f, 1.25f, 2.0f};
  const float b[] = {-1.5f, 0.25f, 1.0f};
  const float c[] = {0.0f, 0.125f, 0.25f};
  for (int j = 0; j < 3; ++j) {
    setup.problem.oldForm.a[j] = setup.problem.newForm.a[j] = a[j];
    setup.problem.oldForm.c[j] = setup.problem.newForm.c[j] = c[j];
    setup.problem.oldForm.b[j] = b[j];
    setup.problem.newForm.b[j] = b[j] - 1.0f;  // exact in float
  }
  setup.stockingLord.symmetry = Symmetry::Both;
  for (Method method : kMethods) {
    EXPECT_EQ(valueOf(setup, method, Vector2{1.0, 1.0}), 0.0) << nameOf(method);
    EXPECT_EQ(gradientOf(setup, method, Vector2{1.0, 1.0}), (Vector2{0.0, 0.0}))
        << nameOf(method);
    EXPECT_GT(valueOf(setup, method, Vector2{1.0, 0.0}), 0.0) << nameOf(method);
  }
}

// One item a = 1, b = 0, c = 0 on both forms, both grids the point 0 with weight 1,
// at (1, 1): targets 0.5, P* = 1 / (1 + e^D), P# = 1 / (1 + e^-D) = 1 - P*, so
// r = 0.5 - P* on the Old grid and -r on the New grid, q = P*(1 - P*) on both.
// Haebara (both directions, divisor 1): F = 2 r^2, g = (-2 r D q, 4 r D q)
// (the New-grid A-derivative carries theta = 0). Stocking-Lord (Old grid only):
// F = r^2, g = (-2 r D q, 2 r D q). D = 1.7f = 1.7000000476837158.
TEST(DichotomousCriteria, OneItemAtInterceptOneMatchesHandValues) {
  CriterionSetup setup = makeModelSetup(ModelKind::DR, 1);
  setup.problem.newForm.a[0] = setup.problem.oldForm.a[0] = 1.0f;
  setGrid(setup.problem.oldGrid, {0.0f}, {1.0f});
  setGrid(setup.problem.newGrid, {0.0f}, {1.0f});
  struct Case {
    Method method;
    double value;
    Vector2 gradient;
  };
  const Case cases[] = {
      {Method::Haebara, 0.23878851467522358, {-0.15343799734533492, 0.30687599469066984}},
      {Method::StockingLord, 0.11939425733761179,
       {-0.15343799734533492, 0.15343799734533492}},
  };
  for (const Case& c : cases) {
    const Vector2 x{1.0, 1.0};
    EXPECT_NEAR(valueOf(setup, c.method, x), c.value, kHandValue * c.value) << nameOf(c.method);
    const Vector2 g = gradientOf(setup, c.method, x);
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(g[i], c.gradient[i], kHandValue * std::fabs(c.gradient[i])) << nameOf(c.method);
    }
  }
}

// An asymptote of exactly 1 makes a flat curve (derivative factor 0, not 0/0),
// and exponents far beyond the double range saturate the curves without NaN.
TEST(DichotomousCriteria, FlatCurvesAndSaturatedExponentsStayFinite) {
  struct Case {
    const char* name;
    float a;
    float newC;
    float oldC;
    std::vector<float> theta;
  };
  const Case cases[] = {
      {"asymptote 1 on both forms", 1.2f, 1.0f, 1.0f, {-2.0f, 0.0f, 2.0f}},
      {"asymptote 1 on the New Form", 1.2f, 1.0f, 0.2f, {-2.0f, 0.0f, 2.0f}},
      {"slope 50 at theta 12", 50.0f, 0.1f, 0.0f, {-12.0f, 2.0f, 12.0f}},
  };
  for (const Case& c : cases) {
    CriterionSetup setup = makeModelSetup(ModelKind::DR, 2);
    setup.problem.newForm.a = {0.9f, c.a};
    setup.problem.newForm.b = {0.3f, 0.0f};
    setup.problem.newForm.c = {0.1f, c.newC};
    setup.problem.oldForm = setup.problem.newForm;
    setup.problem.oldForm.b = {0.1f, 0.5f};
    setup.problem.oldForm.c = {0.1f, c.oldC};
    setGrid(setup.problem.oldGrid, c.theta, {1.0f, 1.0f, 1.0f});
    setGrid(setup.problem.newGrid, c.theta, {1.0f, 1.0f, 1.0f});
    setup.stockingLord.symmetry = Symmetry::Both;
    for (Method method : kMethods) {
      for (const Vector2& x : {Vector2{1.0, 0.0}, Vector2{0.8, 0.3}}) {
        const double value = valueOf(setup, method, x);
        const Vector2 g = gradientOf(setup, method, x);
        ASSERT_TRUE(std::isfinite(value) && std::isfinite(g[0]) && std::isfinite(g[1]))
            << c.name << ", " << nameOf(method);
        for (int i = 0; i < 2; ++i) {
          Vector2 up = x, down = x;
          up[i] += kDifferenceStep;
          down[i] -= kDifferenceStep;
          const double fd = (valueOf(setup, method, up) - valueOf(setup, method, down)) /
                            (2.0 * kDifferenceStep);
          EXPECT_NEAR(g[i], fd, kDifferenceTolerance) << c.name << ", " << nameOf(method) << " component " << i;
        }
      }
    }
  }
}

TEST(DichotomousCriteria, ItemWithAsymptoteOneOnBothFormsAddsNothing) {
  CriterionSetup setup = makeModelSetup(ModelKind::DR, 2);
  setup.problem.newForm.a = {0.9f, 1.4f};
  setup.problem.newForm.b = {0.3f, -0.6f};
  setup.problem.newForm.c = {0.15f, 1.0f};
  setup.problem.oldForm = setup.problem.newForm;
  setup.problem.oldForm.b = {0.1f, 0.5f};
  CriterionSetup single = makeModelSetup(ModelKind::DR, 1);
  single.problem.newForm.a = {0.9f};
  single.problem.newForm.b = {0.3f};
  single.problem.newForm.c = {0.15f};
  single.problem.oldForm = single.problem.newForm;
  single.problem.oldForm.b = {0.1f};
  for (CriterionSetup* s : {&setup, &single}) {
    s->haebara.standardize = false;
    s->stockingLord.symmetry = Symmetry::Both;
  }
  const Vector2 x{1.3, -0.2};
  // Haebara adds an exact zero term; Stocking-Lord adds 1 to both scores, which
  // changes the rounding only.
  EXPECT_EQ(valueOf(setup, Method::Haebara, x), valueOf(single, Method::Haebara, x));
  EXPECT_EQ(gradientOf(setup, Method::Haebara, x), gradientOf(single, Method::Haebara, x));
  const double expected = valueOf(single, Method::StockingLord, x);
  EXPECT_NEAR(valueOf(setup, Method::StockingLord, x), expected, kRoundoff * expected);
  const Vector2 g = gradientOf(setup, Method::StockingLord, x);
  const Vector2 gExpected = gradientOf(single, Method::StockingLord, x);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(g[i], gExpected[i], kRoundoff * std::fabs(gExpected[i]));
}

}  // namespace
}  // namespace varnik::testing
