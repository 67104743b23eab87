// Partial-credit curves against values worked out from the step form of the
// exponents, z_k = sum over steps v = 0 ... k of D a (theta - b_v) with b_0 = 0.
#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"

namespace varnik::testing {
namespace {

constexpr double kHandValue = 1e-12;  // relative
// Exponents near 700 carry absolute rounding ~1e-13, relative ~1e-13 in each exponential.
constexpr double kLargeExponentValue = 1e-9;

struct Case {
  CriterionCode code;
  int symmetry;
  double expected;
};

// One item of three categories, default weights, one grid point per form, no
// standardization. Placement New to Old: slope a / A, every step (the zero step
// included) A b + B; Old to New: slope A a, every step (b - B) / A.
TEST(PartialCreditCriteria, ThreeCategoryItemMatchesHandValues) {
  RunSettings settings = makeModelSettings(ModelKind::PC, 1, {3});
  settings.problem.newForm.a[0] = 1.1f;
  settings.problem.newForm.b = {0.0f, -0.7f, 0.6f};
  settings.problem.oldForm.a[0] = 0.9f;
  settings.problem.oldForm.b = {0.0f, -0.5f, 0.8f};
  useSinglePoints(settings, 0.4f, -0.3f);
  const Case cases[] = {
      {CriterionCode::PcHaebara, 1, 0.008371082293033745},
      {CriterionCode::PcStockingLord, 1, 0.0047394602740705154},
      {CriterionCode::PcHaebara, 2, 0.003144271555919206},
      {CriterionCode::PcStockingLord, 2, 0.0013915730058485947},
  };
  for (const Case& c : cases) {
    symmetryOf(settings, c.code) = static_cast<Symmetry>(c.symmetry);
    EXPECT_NEAR(criterionValue(settings, c.code, Vector2{1.2, 0.3}), c.expected, kHandValue * c.expected)
        << codeName(c.code) << ", symmetry " << c.symmetry;
  }
}

// Slope 50 at theta 8.3 with steps near theta: the largest exponent is about
// 707, past the bound where the exponents are shifted, but the direct formula
// is still finite there, and the shifted result must agree with it.
TEST(PartialCreditCriteria, ShiftedExponentsAgreeWithTheDirectFormulaNearTheBound) {
  RunSettings settings = makeModelSettings(ModelKind::PC, 1, {3});
  settings.problem.newForm.a[0] = settings.problem.oldForm.a[0] = 50.0f;
  settings.problem.newForm.b = {0.0f, 8.3f, 8.31f};
  settings.problem.oldForm.b = {0.0f, 8.28f, 8.33f};
  useSinglePoints(settings, 8.3f, 8.3f);
  const Case cases[] = {
      {CriterionCode::PcHaebara, 1, 0.5291700100448175},
      {CriterionCode::PcStockingLord, 1, 0.2802745563014114},
  };
  for (const Case& c : cases) {
    symmetryOf(settings, c.code) = static_cast<Symmetry>(c.symmetry);
    EXPECT_NEAR(criterionValue(settings, c.code, Vector2{1.0, 0.01}), c.expected,
                kLargeExponentValue * c.expected)
        << codeName(c.code);
  }
}

// Slope 5 at abilities near 40: every exponent is past the shifting bound
// (about 340 (k + 1)), while the steps near 40 keep the probabilities away
// from 0 and 1. The analytic gradient must still match the shifted value.
TEST(PartialCreditCriteria, GradientOfShiftedExponentsMatchesCentralDifference) {
  // The A-derivative carries theta* ~ 40, so the curvature is large: a small
  // step keeps the truncation error (~h^2 times the third derivative) small.
  constexpr double kStep = 2e-8;
  constexpr double kTolerance = 1e-6;  // relative
  RunSettings settings = makeModelSettings(ModelKind::PC, 1, {3});
  settings.problem.newForm.a[0] = 5.0f;
  settings.problem.oldForm.a[0] = 5.25f;
  settings.problem.newForm.b = {0.0f, 40.0f, 40.1f};
  settings.problem.oldForm.b = {0.0f, 39.9f, 40.2f};
  setGrid(settings.problem.oldGrid, {39.8f, 40.0f, 40.3f}, {1.0f, 2.0f, 1.0f});
  setGrid(settings.problem.newGrid, {39.9f, 40.2f}, {1.0f, 1.0f});
  settings.stockingLordOptions.symmetry = Symmetry::Both;
  for (CriterionCode code : {CriterionCode::PcHaebara, CriterionCode::PcStockingLord}) {
    for (const Vector2& x : {Vector2{1.0, 0.05}, Vector2{0.995, 0.1}}) {
      const Vector2 g = criterionGradient(settings, code, x);
      for (int i = 0; i < 2; ++i) {
        Vector2 up = x, down = x;
        up[i] += kStep;
        down[i] -= kStep;
        const double fd =
            (criterionValue(settings, code, up) - criterionValue(settings, code, down)) / (2.0 * kStep);
        EXPECT_NEAR(g[i], fd, kTolerance * std::fabs(fd)) << codeName(code) << " component " << i;
        EXPECT_GT(std::fabs(fd), 1e-3) << codeName(code) << " component " << i;
      }
    }
  }
}

}  // namespace
}  // namespace varnik::testing
