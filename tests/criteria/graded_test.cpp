// Graded-response curves against values worked out from the boundary curves.
#include <gtest/gtest.h>

#include "criteria/criterion_builder.h"

namespace varnik::testing {
namespace {

const char* nameOf(Method method) {
  return method == Method::Haebara ? "Haebara" : "Stocking-Lord";
}

constexpr double kHandValue = 1e-12;  // relative

// One item of three categories, default weights (0, 1, 2), one grid point per
// form, no standardization, at (A, B) = (1.2, 0.3). Old grid point 0.4: Old
// curves (a 0.9, boundaries -0.5, 0.8) against the New item (a 1.1, boundaries
// -0.7, 0.6) with slope a / A and boundaries A b + B. New grid point -0.3: New
// curves against the Old item with slope A a and boundaries (b - B) / A.
// Category probabilities P_k = P*_k - P*_(k+1) with P*_0 = 1 and P*_3 = 0;
// Haebara sums (P_k - P'_k)^2, Stocking-Lord squares (P_1 + 2 P_2) - (P'_1 + 2 P'_2).
TEST(GradedCriteria, ThreeCategoryItemMatchesHandValues) {
  CriterionSetup setup = makeModelSetup(ModelKind::GR, 1, {3});
  setup.problem.newForm.a[0] = 1.1f;
  setup.problem.newForm.b = {0.0f, -0.7f, 0.6f};
  setup.problem.oldForm.a[0] = 0.9f;
  setup.problem.oldForm.b = {0.0f, -0.5f, 0.8f};
  useSinglePoints(setup, 0.4f, -0.3f);
  struct Case {
    Method method;
    int symmetry;
    double expected;
  };
  const Case cases[] = {
      {Method::Haebara, 1, 0.014008666272152569},
      {Method::StockingLord, 1, 0.00386832182084132},
      {Method::Haebara, 2, 0.008367964644977039},
      {Method::StockingLord, 2, 0.0014665731589416663},
  };
  for (const Case& c : cases) {
    setup.options(c.method).symmetry = static_cast<Symmetry>(c.symmetry);
    EXPECT_NEAR(valueOf(setup, c.method, Vector2{1.2, 0.3}), c.expected, kHandValue * c.expected)
        << nameOf(c.method) << ", symmetry " << c.symmetry;
  }
}

}  // namespace
}  // namespace varnik::testing
