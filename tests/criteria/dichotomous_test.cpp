// Dichotomous criteria: cases whose answers follow from the curve by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"

namespace varnik::testing {
namespace {

constexpr double kHandValue = 1e-14;  // relative, for values worked out in double by hand
constexpr double kRoundoff = 1e-12;      // relative, for sums that differ in their rounding only
constexpr double kDifferenceStep = 1e-5;
constexpr double kDifferenceTolerance = 1e-8;

constexpr CriterionCode kDrCodes[] = {CriterionCode::DrHaebara, CriterionCode::DrStockingLord};

TEST(DichotomousCriteria, DifficultiesShiftedByMinusOneVanishAtInterceptOne) {
  RunSettings settings = makeModelSettings(ModelKind::DR, 3);
  const float a[] = {0.75f, 1.25f, 2.0f};
  const float b[] = {-1.5f, 0.25f, 1.0f};
  const float c[] = {0.0f, 0.125f, 0.25f};
  for (int j = 0; j < 3; ++j) {
    settings.problem.oldForm.a[j] = settings.problem.newForm.a[j] = a[j];
    settings.problem.oldForm.c[j] = settings.problem.newForm.c[j] = c[j];
    settings.problem.oldForm.b[j] = b[j];
    settings.problem.newForm.b[j] = b[j] - 1.0f;  // exact in float
  }
  settings.stockingLordOptions.symmetry = Symmetry::Both;
  for (CriterionCode code : kDrCodes) {
    EXPECT_EQ(criterionValue(settings, code, Vector2{1.0, 1.0}), 0.0) << codeName(code);
    EXPECT_EQ(criterionGradient(settings, code, Vector2{1.0, 1.0}), (Vector2{0.0, 0.0}))
        << codeName(code);
    EXPECT_GT(criterionValue(settings, code, Vector2{1.0, 0.0}), 0.0) << codeName(code);
  }
}

// One item a = 1, b = 0, c = 0 on both forms, both grids the point 0 with weight 1,
// at (1, 1): targets 0.5, P* = 1 / (1 + e^D), P# = 1 / (1 + e^-D) = 1 - P*, so
// r = 0.5 - P* on the Old grid and -r on the New grid, q = P*(1 - P*) on both.
// Haebara (both directions, divisor 1): F = 2 r^2, g = (-2 r D q, 4 r D q)
// (the New-grid A-derivative carries theta = 0). Stocking-Lord (Old grid only):
// F = r^2, g = (-2 r D q, 2 r D q). D = 1.7f = 1.7000000476837158.
TEST(DichotomousCriteria, OneItemAtInterceptOneMatchesHandValues) {
  RunSettings settings = makeModelSettings(ModelKind::DR, 1);
  settings.problem.newForm.a[0] = settings.problem.oldForm.a[0] = 1.0f;
  setGrid(settings.problem.oldGrid, {0.0f}, {1.0f});
  setGrid(settings.problem.newGrid, {0.0f}, {1.0f});
  struct Case {
    CriterionCode code;
    double value;
    Vector2 gradient;
  };
  const Case cases[] = {
      {CriterionCode::DrHaebara, 0.23878851467522358, {-0.15343799734533492, 0.30687599469066984}},
      {CriterionCode::DrStockingLord, 0.11939425733761179,
       {-0.15343799734533492, 0.15343799734533492}},
  };
  for (const Case& c : cases) {
    const Vector2 x{1.0, 1.0};
    EXPECT_NEAR(criterionValue(settings, c.code, x), c.value, kHandValue * c.value) << codeName(c.code);
    const Vector2 g = criterionGradient(settings, c.code, x);
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(g[i], c.gradient[i], kHandValue * std::fabs(c.gradient[i])) << codeName(c.code);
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
    RunSettings settings = makeModelSettings(ModelKind::DR, 2);
    settings.problem.newForm.a = {0.9f, c.a};
    settings.problem.newForm.b = {0.3f, 0.0f};
    settings.problem.newForm.c = {0.1f, c.newC};
    settings.problem.oldForm = settings.problem.newForm;
    settings.problem.oldForm.b = {0.1f, 0.5f};
    settings.problem.oldForm.c = {0.1f, c.oldC};
    setGrid(settings.problem.oldGrid, c.theta, {1.0f, 1.0f, 1.0f});
    setGrid(settings.problem.newGrid, c.theta, {1.0f, 1.0f, 1.0f});
    settings.stockingLordOptions.symmetry = Symmetry::Both;
    for (CriterionCode code : kDrCodes) {
      for (const Vector2& x : {Vector2{1.0, 0.0}, Vector2{0.8, 0.3}}) {
        const double value = criterionValue(settings, code, x);
        const Vector2 g = criterionGradient(settings, code, x);
        ASSERT_TRUE(std::isfinite(value) && std::isfinite(g[0]) && std::isfinite(g[1]))
            << c.name << ", " << codeName(code);
        for (int i = 0; i < 2; ++i) {
          Vector2 up = x, down = x;
          up[i] += kDifferenceStep;
          down[i] -= kDifferenceStep;
          const double fd = (criterionValue(settings, code, up) - criterionValue(settings, code, down)) /
                            (2.0 * kDifferenceStep);
          EXPECT_NEAR(g[i], fd, kDifferenceTolerance) << c.name << ", " << codeName(code) << " component " << i;
        }
      }
    }
  }
}

TEST(DichotomousCriteria, ItemWithAsymptoteOneOnBothFormsAddsNothing) {
  RunSettings settings = makeModelSettings(ModelKind::DR, 2);
  settings.problem.newForm.a = {0.9f, 1.4f};
  settings.problem.newForm.b = {0.3f, -0.6f};
  settings.problem.newForm.c = {0.15f, 1.0f};
  settings.problem.oldForm = settings.problem.newForm;
  settings.problem.oldForm.b = {0.1f, 0.5f};
  RunSettings single = makeModelSettings(ModelKind::DR, 1);
  single.problem.newForm.a = {0.9f};
  single.problem.newForm.b = {0.3f};
  single.problem.newForm.c = {0.15f};
  single.problem.oldForm = single.problem.newForm;
  single.problem.oldForm.b = {0.1f};
  for (RunSettings* s : {&settings, &single}) {
    s->haebaraOptions.standardize = false;
    s->stockingLordOptions.symmetry = Symmetry::Both;
  }
  const Vector2 x{1.3, -0.2};
  // Haebara adds an exact zero term; Stocking-Lord adds 1 to both scores, which
  // changes the rounding only.
  EXPECT_EQ(criterionValue(settings, CriterionCode::DrHaebara, x),
            criterionValue(single, CriterionCode::DrHaebara, x));
  EXPECT_EQ(criterionGradient(settings, CriterionCode::DrHaebara, x),
            criterionGradient(single, CriterionCode::DrHaebara, x));
  const double expected = criterionValue(single, CriterionCode::DrStockingLord, x);
  EXPECT_NEAR(criterionValue(settings, CriterionCode::DrStockingLord, x), expected, kRoundoff * expected);
  const Vector2 g = criterionGradient(settings, CriterionCode::DrStockingLord, x);
  const Vector2 gExpected = criterionGradient(single, CriterionCode::DrStockingLord, x);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(g[i], gExpected[i], kRoundoff * std::fabs(gExpected[i]));
}

}  // namespace
}  // namespace varnik::testing
