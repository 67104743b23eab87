// Nominal-response curves: hand values and the invariance of each item's
// curves to a common shift of its intercepts, also far past the double range.
#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"

namespace varnik::testing {
namespace {

constexpr double kHandValue = 1e-12;  // relative
// Intercepts shifted by c change each exponent's rounding by ~1e-16 * |c|.
constexpr double kShiftedAgreement = 1e-9;

// One item of three categories, one grid point per form, no standardization,
// at (1.2, 0.3). New to Old: slopes a / A, intercepts b - B a / A; Old to New:
// slopes A a, intercepts b + B a; P_k = exp(a_k theta + b_k) / sum_h exp(a_h theta + b_h).
TEST(NominalCriterion, ThreeCategoryItemMatchesHandValues) {
  RunSettings settings = makeModelSettings(ModelKind::NR, 1, {3});
  settings.newForm.a = {0.8f, -0.3f, -0.6f};
  settings.newForm.b = {0.2f, 0.5f, -0.4f};
  settings.oldForm.a = {0.7f, -0.2f, -0.5f};
  settings.oldForm.b = {0.1f, 0.6f, -0.2f};
  useSinglePoints(settings, 0.4f, -0.3f);
  const struct {
    int symmetry;
    double expected;
  } cases[] = {{1, 0.00040148219656267986}, {2, 0.00036604769790971547}};
  for (const auto& c : cases) {
    settings.symmetryHaebara = c.symmetry;
    EXPECT_NEAR(criterionValue(settings, CriterionCode::NrHaebara, Vector2{1.2, 0.3}), c.expected,
                kHandValue * c.expected)
        << "symmetry " << c.symmetry;
  }
}

// Shifts of 705 keep the direct formula finite but pass the bound where the
// exponents are shifted; 800 and 1e5 overflow every exponential of the item,
// -800 underflows them all. Each must give the unshifted item's result.
TEST(NominalCriterion, CommonInterceptShiftLeavesTheCriterionUnchanged) {
  // Item 1 gets intercepts of few bits, so that every shifted value below is exact in float.
  auto prepared = [] {
    RunSettings settings = sampleSettings(CriterionCode::NrHaebara);
    const float newIntercepts[] = {0.25f, -0.5f, 0.375f, -0.125f};
    const float oldIntercepts[] = {0.125f, -0.375f, 0.5f, 0.0f};
    for (int k = 0; k < settings.categoryCount[1]; ++k) {
      entry(settings.newForm.b, settings, 1, k) = newIntercepts[k];
      entry(settings.oldForm.b, settings, 1, k) = oldIntercepts[k];
    }
    return settings;
  };
  const RunSettings reference = prepared();
  const Vector2 points[] = {{1.0, 0.0}, {0.75, 0.4}, {1.3, -0.2}};
  for (const float shift : {0.75f, 705.0f, 800.0f, -800.0f, 1e5f}) {
    for (int form = 0; form < 2; ++form) {
      RunSettings settings = prepared();
      FormParameters& shifted = form == 0 ? settings.newForm : settings.oldForm;
      for (int k = 0; k < settings.categoryCount[1]; ++k) entry(shifted.b, settings, 1, k) += shift;
      for (const Vector2& x : points) {
        const double expected = criterionValue(reference, CriterionCode::NrHaebara, x);
        EXPECT_NEAR(criterionValue(settings, CriterionCode::NrHaebara, x), expected,
                    kShiftedAgreement * expected)
            << "shift " << shift << " on form " << form;
        const Vector2 g = criterionGradient(settings, CriterionCode::NrHaebara, x);
        const Vector2 gExpected = criterionGradient(reference, CriterionCode::NrHaebara, x);
        for (int i = 0; i < 2; ++i) {
          EXPECT_NEAR(g[i], gExpected[i], kShiftedAgreement * std::fabs(gExpected[i]))
              << "shift " << shift << " on form " << form << ", component " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace varnik::testing
