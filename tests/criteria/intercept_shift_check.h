// The check shared by the normalized-exponential models with an intercept per
// category (NR, MC): a common shift of one item's intercepts scales numerators
// and denominator alike, so value and gradient must stay as they were.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion_builder.h"

namespace varnik::testing {

// Intercepts shifted by c change each exponent's rounding by ~1e-16 * |c|.
constexpr double kShiftedAgreement = 1e-9;

// Shifts every intercept of item 1 (MC: category 0 included) on either form by
// 0.75, 705 (past the shifting bound, direct formula still finite), 800 and 1e5
// (every exponential overflows) and -800 (all underflow), and compares value and
// gradient at three points with the unshifted item's.
inline void expectInterceptShiftLeavesCriterion(ModelKind model) {
  // MC stores its extra category 0 in column 0 ahead of the observed ones.
  const auto columnsOfItem = [](const CriterionSetup& setup) {
    return setup.problem.categoryCount[1] + (setup.problem.model == ModelKind::MC ? 1 : 0);
  };
  // Item 1 gets intercepts of few bits, so that every shifted value is exact in float.
  auto prepared = [model, &columnsOfItem] {
    CriterionSetup setup = sampleSetup(model);
    const float newIntercepts[] = {0.25f, -0.5f, 0.375f, -0.125f};
    const float oldIntercepts[] = {0.125f, -0.375f, 0.5f, 0.0f};
    for (int k = 0; k < columnsOfItem(setup); ++k) {
      entry(setup.problem.newForm.b, setup, 1, k) = newIntercepts[k];
      entry(setup.problem.oldForm.b, setup, 1, k) = oldIntercepts[k];
    }
    return setup;
  };
  const CriterionSetup reference = prepared();
  const Vector2 points[] = {{1.0, 0.0}, {0.75, 0.4}, {1.3, -0.2}};
  for (const float shift : {0.75f, 705.0f, 800.0f, -800.0f, 1e5f}) {
    for (int form = 0; form < 2; ++form) {
      CriterionSetup setup = prepared();
      Form& shifted = form == 0 ? setup.problem.newForm : setup.problem.oldForm;
      for (int k = 0; k < columnsOfItem(setup); ++k) entry(shifted.b, setup, 1, k) += shift;
      for (const Vector2& x : points) {
        const double expected = valueOf(reference, Method::Haebara, x);
        EXPECT_NEAR(valueOf(setup, Method::Haebara, x), expected, kShiftedAgreement * expected)
            << "shift " << shift << " on form " << form;
        const Vector2 g = gradientOf(setup, Method::Haebara, x);
        const Vector2 gExpected = gradientOf(reference, Method::Haebara, x);
        for (int i = 0; i < 2; ++i) {
          EXPECT_NEAR(g[i], gExpected[i], kShiftedAgreement * std::fabs(gExpected[i]))
              << "shift " << shift << " on form " << form << ", component " << i;
        }
      }
    }
  }
}

}  // namespace varnik::testing
