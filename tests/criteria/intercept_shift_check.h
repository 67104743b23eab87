// The check shared by the normalized-exponential models with an intercept per
// category (NR, MC): a common shift of one item's intercepts scales numerators
// and denominator alike, so value and gradient must stay as they were.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"

namespace varnik::testing {

// Intercepts shifted by c change each exponent's rounding by ~1e-16 * |c|.
constexpr double kShiftedAgreement = 1e-9;

// Shifts every intercept of item 1 (MC: category 0 included) on either form by
// 0.75, 705 (past the shifting bound, direct formula still finite), 800 and 1e5
// (every exponential overflows) and -800 (all underflow), and compares value and
// gradient at three points with the unshifted item's.
inline void expectInterceptShiftLeavesCriterion(CriterionCode code) {
  // MC stores its extra category 0 in column 0 ahead of the observed ones.
  const auto columnsOfItem = [](const RunSettings& settings) {
    return settings.problem.categoryCount[1] + (settings.problem.model == ModelKind::MC ? 1 : 0);
  };
  // Item 1 gets intercepts of few bits, so that every shifted value is exact in float.
  auto prepared = [code, &columnsOfItem] {
    RunSettings settings = sampleSettings(code);
    const float newIntercepts[] = {0.25f, -0.5f, 0.375f, -0.125f};
    const float oldIntercepts[] = {0.125f, -0.375f, 0.5f, 0.0f};
    for (int k = 0; k < columnsOfItem(settings); ++k) {
      entry(settings.problem.newForm.b, settings, 1, k) = newIntercepts[k];
      entry(settings.problem.oldForm.b, settings, 1, k) = oldIntercepts[k];
    }
    return settings;
  };
  const RunSettings reference = prepared();
  const Vector2 points[] = {{1.0, 0.0}, {0.75, 0.4}, {1.3, -0.2}};
  for (const float shift : {0.75f, 705.0f, 800.0f, -800.0f, 1e5f}) {
    for (int form = 0; form < 2; ++form) {
      RunSettings settings = prepared();
      FormParameters& shifted = form == 0 ? settings.problem.newForm : settings.problem.oldForm;
      for (int k = 0; k < columnsOfItem(settings); ++k) entry(shifted.b, settings, 1, k) += shift;
      for (const Vector2& x : points) {
        const double expected = criterionValue(reference, code, x);
        EXPECT_NEAR(criterionValue(settings, code, x), expected, kShiftedAgreement * expected)
            << "shift " << shift << " on form " << form;
        const Vector2 g = criterionGradient(settings, code, x);
        const Vector2 gExpected = criterionGradient(reference, code, x);
        for (int i = 0; i < 2; ++i) {
          EXPECT_NEAR(g[i], gExpected[i], kShiftedAgreement * std::fabs(gExpected[i]))
              << "shift " << shift << " on form " << form << ", component " << i;
        }
      }
    }
  }
}

}  // namespace varnik::testing
