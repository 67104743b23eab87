// Partial-credit curves against values worked out from the step form of the
// exponents, z_k = sum over steps v = 0 ... k of D a (theta - b_v) with b_0 = 0.
#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion_builder.h"

namespace varnik::testing {
namespace {

const char* nameOf(Method method) {
  return method == Method::Haebara ? "Haebara" : "Stocking-Lord";
}

constexpr double kHandValue = 1e-12;  // relative
// Exponents near 700 carry absolute rounding ~1e-13, relative ~1e-13 in each exponential.
constexpr double kLargeExponentValue = 1e-9;

struct Case {
  Method method;
  int symmetry;
  double expected;
};

// One item of three categories, default weights, one grid point per form, no
// standardization. Placement New to Old: slope a / A, every step (the zero step
// included) A b + B; Old to New: slope A a, every step (b - B) / A.
TEST(PartialCreditCriteria, ThreeCategoryItemMatchesHandValues) {
  CriterionSetup setup = makeModelSetup(ModelKind::PC, 1, {3});
  setup.problem.newForm.a[0] = 1.1f;
  setup.problem.newForm.b = {0.0f, -0.7f, 0.6f};
  setup.problem.oldForm.a[0] = 0.9f;
  setup.problem.oldForm.b = {0.0f, -0.5f, 0.8f};
  useSinglePoints(setup, 0.4f, -0.3f);
  const Case cases[] = {
      {Method::Haebara, 1, 0.008371082293033745},
      {Method::StockingLord, 1, 0.0047394602740705154},
      {Method::Haebara, 2, 0.003144271555919206},
      {Method::StockingLord, 2, 0.0013915730058485947},
  };
  for (const Case& c : cases) {
    setup.options(c.method).symmetry = static_cast<Symmetry>(c.symmetry);
    EXPECT_NEAR(valueOf(setup, c.method, Vector2{1.2, 0.3}), c.expected, kHandValue * c.expected)
        << nameOf(c.method) << ", symmetry " << c.symmetry;
  }
}

// Slope 50 at theta 8.3 with steps near theta: the largest exponent is about
// 707, past the bound where the exponents are shifted, but the direct formula
// is still finite there, and the shifted result must agree with it.
TEST(PartialCreditCriteria, ShiftedExponentsAgreeWithTheDirectFormulaNearTheBound) {
  CriterionSetup setup = makeModelSetup(ModelKind::PC, 1, {3});
  setup.problem.newForm.a[0] = setup.problem.oldForm.a[0] = 50.0f;
  setup.problem.newForm.b = {0.0f, 8.3f, 8.31f};
  setup.problem.oldForm.b = {0.0f, 8.28f, 8.33f};
  useSinglePoints(setup, 8.3f, 8.3f);
  const Case cases[] = {
      {Method::Haebara, 1, 0.5291700100448175},
      {Method::StockingLord, 1, 0.2802745563014114},
  };
  for (const Case& c : cases) {
    setup.options(c.method).symmetry = static_cast<Symmetry>(c.symmetry);
    EXPECT_NEAR(valueOf(setup, c.method, Vector2{1.0, 0.01}), c.expected,
                kLargeExponentValue * c.expected)
        << nameOf(c.method);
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
  CriterionSetup setup = makeModelSetup(ModelKind::PC, 1, {3});
  setup.problem.newForm.a[0] = 5.0f;
  setup.problem.oldForm.a[0] = 5.25f;
  setup.problem.newForm.b = {0.0f, 40.0f, 40.1f};
  setup.problem.oldForm.b = {0.0f, 39.9f, 40.2f};
  setGrid(setup.problem.oldGrid, {39.8f, 40.0f, 40.3f}, {1.0f, 2.0f, 1.0f});
  setGrid(setup.problem.newGrid, {39.9f, 40.2f}, {1.0f, 1.0f});
  setup.stockingLord.symmetry = Symmetry::Both;
  for (Method method : {Method::Haebara, Method::StockingLord}) {
    for (const Vector2& x : {Vector2{1.0, 0.05}, Vector2{0.995, 0.1}}) {
      const Vector2 g = gradientOf(setup, method, x);
      for (int i = 0; i < 2; ++i) {
        Vector2 up = x, down = x;
        up[i] += kStep;
        down[i] -= kStep;
        const double fd =
            (valueOf(setup, method, up) - valueOf(setup, method, down)) / (2.0 * kStep);
        EXPECT_NEAR(g[i], fd, kTolerance * std::fabs(fd)) << nameOf(method) << " component " << i;
        EXPECT_GT(std::fabs(fd), 1e-3) << nameOf(method) << " component " << i;
      }
    }
  }
}

}  // namespace
}  // namespace varnik::testing
