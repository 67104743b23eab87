// Nominal-response curves: hand values and the invariance of each item's
// curves to a common shift of its intercepts, also far past the double range.
#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"
#include "criteria/intercept_shift_check.h"

namespace varnik::testing {
namespace {

constexpr double kHandValue = 1e-12;  // relative

// One item of three categories, one grid point per form, no standardization,
// at (1.2, 0.3). New to Old: slopes a / A, intercepts b - B a / A; Old to New:
// slopes A a, intercepts b + B a; P_k = exp(a_k theta + b_k) / sum_h exp(a_h theta + b_h).
TEST(NominalCriterion, ThreeCategoryItemMatchesHandValues) {
  RunSettings settings = makeModelSettings(ModelKind::NR, 1, {3});
  settings.problem.newForm.a = {0.8f, -0.3f, -0.6f};
  settings.problem.newForm.b = {0.2f, 0.5f, -0.4f};
  settings.problem.oldForm.a = {0.7f, -0.2f, -0.5f};
  settings.problem.oldForm.b = {0.1f, 0.6f, -0.2f};
  useSinglePoints(settings, 0.4f, -0.3f);
  const struct {
    int symmetry;
    double expected;
  } cases[] = {{1, 0.00040148219656267986}, {2, 0.00036604769790971547}};
  for (const auto& c : cases) {
    settings.haebaraOptions.symmetry = static_cast<Symmetry>(c.symmetry);
    EXPECT_NEAR(criterionValue(settings, CriterionCode::NrHaebara, Vector2{1.2, 0.3}), c.expected,
                kHandValue * c.expected)
        << "symmetry " << c.symmetry;
  }
}

// Shifts of 705 keep the direct formula finite but pass the bound where the
// exponents are shifted; 800 and 1e5 overflow every exponential of the item,
// -800 underflows them all. Each must give the unshifted item's result.
TEST(NominalCriterion, CommonInterceptShiftLeavesTheCriterionUnchanged) {
  expectInterceptShiftLeavesCriterion(CriterionCode::NrHaebara);
}

}  // namespace
}  // namespace varnik::testing
