// Nominal-response curves: hand values and the invariance of each item's
// curves to a common shift of its intercepts, also far past the double range.
#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion_builder.h"
#include "criteria/intercept_shift_check.h"

namespace varnik::testing {
namespace {

constexpr double kHandValue = 1e-12;  // relative

// One item of three categories, one grid point per form, no standardization,
// at (1.2, 0.3). New to Old: slopes a / A, intercepts b - B a / A; Old to New:
// slopes A a, intercepts b + B a; P_k = exp(a_k theta + b_k) / sum_h exp(a_h theta + b_h).
TEST(NominalCriterion, ThreeCategoryItemMatchesHandValues) {
  CriterionSetup setup = makeModelSetup(ModelKind::NR, 1, {3});
  setup.problem.newForm.a = {0.8f, -0.3f, -0.6f};
  setup.problem.newForm.b = {0.2f, 0.5f, -0.4f};
  setup.problem.oldForm.a = {0.7f, -0.2f, -0.5f};
  setup.problem.oldForm.b = {0.1f, 0.6f, -0.2f};
  useSinglePoints(setup, 0.4f, -0.3f);
  const struct {
    int symmetry;
    double expected;
  } cases[] = {{1, 0.00040148219656267986}, {2, 0.00036604769790971547}};
  for (const auto& c : cases) {
    setup.haebara.symmetry = static_cast<Symmetry>(c.symmetry);
    EXPECT_NEAR(valueOf(setup, Method::Haebara, Vector2{1.2, 0.3}), c.expected,
                kHandValue * c.expected)
        << "symmetry " << c.symmetry;
  }
}

// Shifts of 705 keep the direct formula finite but pass the bound where the
// exponents are shifted; 800 and 1e5 overflow every exponential of the item,
// -800 underflows them all. Each must give the unshifted item's result.
TEST(NominalCriterion, CommonInterceptShiftLeavesTheCriterionUnchanged) {
  expectInterceptShiftLeavesCriterion(ModelKind::NR);
}

}  // namespace
}  // namespace varnik::testing
