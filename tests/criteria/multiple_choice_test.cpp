// Multiple-choice curves: hand values, the part category 0 plays, and the
// invariance of each item's curves to a common shift of its intercepts.
#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"
#include "criteria/intercept_shift_check.h"

namespace varnik::testing {
namespace {

constexpr double kHandValue = 1e-12;  // relative

// One item with the extra category 0 and two observed categories, one grid
// point per form, no standardization, at (1.2, 0.3). Placement as for the
// nominal model; P_k = (E_k + d_k E_0) / (E_0 + E_1 + E_2) for k = 1, 2.
RunSettings handItem() {
  RunSettings settings = makeModelSettings(ModelKind::MC, 1, {2});
  settings.problem.newForm.a = {-0.9f, 0.4f, 0.7f};
  settings.problem.newForm.b = {0.3f, -0.2f, 0.1f};
  settings.problem.newForm.c = {0.0f, 0.4f, 0.6f};
  settings.problem.oldForm.a = {-0.8f, 0.5f, 0.6f};
  settings.problem.oldForm.b = {0.2f, -0.1f, 0.25f};
  settings.problem.oldForm.c = {0.0f, 0.3f, 0.7f};
  useSinglePoints(settings, 0.4f, -0.3f);
  return settings;
}

TEST(MultipleChoiceCriterion, ItemMatchesHandValues) {
  RunSettings settings = handItem();
  const struct {
    int symmetry;
    double expected;
  } cases[] = {{1, 0.0022673184213777148}, {2, 0.005260233726509425}};
  for (const auto& c : cases) {
    settings.haebaraOptions.symmetry = static_cast<Symmetry>(c.symmetry);
    EXPECT_NEAR(criterionValue(settings, CriterionCode::McHaebara, Vector2{1.2, 0.3}), c.expected,
                kHandValue * c.expected)
        << "symmetry " << c.symmetry;
  }
}

// With all d = 0 the observed curves are nominal curves whose denominator has
// the extra term exp(a_0 theta + b_0); category 0 still changes F.
TEST(MultipleChoiceCriterion, CategoryZeroEntersOnlyThroughDenominatorsAndProportions) {
  RunSettings settings = handItem();
  settings.haebaraOptions.symmetry = Symmetry::NewToOld;
  settings.problem.newForm.c = {0.0f, 0.0f, 0.0f};
  settings.problem.oldForm.c = {0.0f, 0.0f, 0.0f};
  const Vector2 x{1.2, 0.3};
  const double value = criterionValue(settings, CriterionCode::McHaebara, x);
  EXPECT_NEAR(value, 0.010612816336809019, kHandValue * value);
  settings.problem.newForm.a[0] = -0.5f;
  EXPECT_NE(criterionValue(settings, CriterionCode::McHaebara, x), value);
  // Column 0 of the proportions is not read.
  settings.problem.newForm.c[0] = 0.9f;
  settings.problem.oldForm.c[0] = 0.4f;
  const double changed = criterionValue(settings, CriterionCode::McHaebara, x);
  settings.problem.newForm.c[0] = settings.problem.oldForm.c[0] = 0.0f;
  EXPECT_EQ(criterionValue(settings, CriterionCode::McHaebara, x), changed);
}

// The same shift of every intercept of an item, category 0 included, scales
// numerators and denominator alike: 705 passes the shifting bound with the
// direct formula finite, 800 overflows and -800 underflows every exponential.
TEST(MultipleChoiceCriterion, CommonInterceptShiftLeavesTheCriterionUnchanged) {
  expectInterceptShiftLeavesCriterion(CriterionCode::McHaebara);
}

}  // namespace
}  // namespace varnik::testing
