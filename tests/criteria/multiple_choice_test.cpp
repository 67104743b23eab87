// Multiple-choice curves: hand values, the part category 0 plays, and the
// invariance of each item's curves to a common shift of its intercepts.
#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion_builder.h"
#include "criteria/intercept_shift_check.h"

namespace varnik::testing {
namespace {

constexpr double kHandValue = 1e-12;  // relative

// One item with the extra category 0 and two observed categories, one grid
// point per form, no standardization, at (1.2, 0.3). Placement as for the
// nominal model; P_k = (E_k + d_k E_0) / (E_0 + E_1 + E_2) for k = 1, 2.
CriterionSetup handItem() {
  CriterionSetup setup = makeModelSetup(ModelKind::MC, 1, {2});
  setup.problem.newForm.a = {-0.9f, 0.4f, 0.7f};
  setup.problem.newForm.b = {0.3f, -0.2f, 0.1f};
  setup.problem.newForm.c = {0.0f, 0.4f, 0.6f};
  setup.problem.oldForm.a = {-0.8f, 0.5f, 0.6f};
  setup.problem.oldForm.b = {0.2f, -0.1f, 0.25f};
  setup.problem.oldForm.c = {0.0f, 0.3f, 0.7f};
  useSinglePoints(setup, 0.4f, -0.3f);
  return setup;
}

TEST(MultipleChoiceCriterion, ItemMatchesHandValues) {
  CriterionSetup setup = handItem();
  const struct {
    int symmetry;
    double expected;
  } cases[] = {{1, 0.0022673184213777148}, {2, 0.005260233726509425}};
  for (const auto& c : cases) {
    setup.haebara.symmetry = static_cast<Symmetry>(c.symmetry);
    EXPECT_NEAR(valueOf(setup, Method::Haebara, Vector2{1.2, 0.3}), c.expected,
                kHandValue * c.expected)
        << "symmetry " << c.symmetry;
  }
}

// With all d = 0 the observed curves are nominal curves whose denominator has
// the extra term exp(a_0 theta + b_0); category 0 still changes F.
TEST(MultipleChoiceCriterion, CategoryZeroEntersOnlyThroughDenominatorsAndProportions) {
  CriterionSetup setup = handItem();
  setup.haebara.symmetry = Symmetry::NewToOld;
  setup.problem.newForm.c = {0.0f, 0.0f, 0.0f};
  setup.problem.oldForm.c = {0.0f, 0.0f, 0.0f};
  const Vector2 x{1.2, 0.3};
  const double value = valueOf(setup, Method::Haebara, x);
  EXPECT_NEAR(value, 0.010612816336809019, kHandValue * value);
  setup.problem.newForm.a[0] = -0.5f;
  EXPECT_NE(valueOf(setup, Method::Haebara, x), value);
  // Column 0 of the proportions is not read.
  setup.problem.newForm.c[0] = 0.9f;
  setup.problem.oldForm.c[0] = 0.4f;
  const double changed = valueOf(setup, Method::Haebara, x);
  setup.problem.newForm.c[0] = setup.problem.oldForm.c[0] = 0.0f;
  EXPECT_EQ(valueOf(setup, Method::Haebara, x), changed);
}

// The same shift of every intercept of an item, category 0 included, scales
// numerators and denominator alike: 705 passes the shifting bound with the
// direct formula finite, 800 overflows and -800 underflows every exponential.
TEST(MultipleChoiceCriterion, CommonInterceptShiftLeavesTheCriterionUnchanged) {
  expectInterceptShiftLeavesCriterion(ModelKind::MC);
}

}  // namespace
}  // namespace varnik::testing
