// Equivalences the graded, partial-credit and nominal criteria share: items
// that reduce to simpler ones, and parameters that must not matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"

namespace varnik::testing {
namespace {

// Two computations of one quantity that differ only in their rounding.
constexpr double kRoundoff = 1e-12;

void expectClose(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, kRoundoff * std::max(1e-3, std::fabs(expected))) << what;
}

// first under code against secondScale times second under secondCode.
void expectSameCriterion(const RunSettings& first, CriterionCode code, const RunSettings& second,
                         CriterionCode secondCode, const Vector2& x, double secondScale = 1.0) {
  const std::string where = std::string(codeName(code)) + " at (" + std::to_string(x[0]) + ", " +
                            std::to_string(x[1]) + ")";
  expectClose(criterionValue(first, code, x), secondScale * criterionValue(second, secondCode, x), where);
  const Vector2 g1 = criterionGradient(first, code, x);
  const Vector2 g2 = criterionGradient(second, secondCode, x);
  expectClose(g1[0], secondScale * g2[0], where + " dF/dA");
  expectClose(g1[1], secondScale * g2[1], where + " dF/dB");
}

const Vector2 kPoints[] = {{1.0, 0.0}, {0.8, 0.35}, {1.3, -0.5}};

// With the default weights, an item of two categories is a two-parameter
// logistic item with difficulty b_1: Stocking-Lord equals the DR criterion with
// c = 0, and Haebara too (two equal squared terms, divided by twice the count).
TEST(PolytomousCriteria, TwoCategoryItemsAreTwoParameterLogisticItems) {
  RunSettings dichotomous = makeModelSettings(ModelKind::DR, 3);
  fillSampleForms(dichotomous, 11);
  for (FormParameters* form : {&dichotomous.problem.newForm, &dichotomous.problem.oldForm}) {
    std::fill(form->c.begin(), form->c.end(), 0.0f);
  }
  struct Case {
    CriterionCode code;
    CriterionCode dichotomousCode;
  };
  const Case cases[] = {{CriterionCode::GrHaebara, CriterionCode::DrHaebara},
                        {CriterionCode::GrStockingLord, CriterionCode::DrStockingLord},
                        {CriterionCode::PcHaebara, CriterionCode::DrHaebara},
                        {CriterionCode::PcStockingLord, CriterionCode::DrStockingLord}};
  for (const Case& c : cases) {
    RunSettings settings = makeModelSettings(modelOf(c.code), 3, {2, 2, 2});
    for (int j = 0; j < 3; ++j) {
      settings.problem.newForm.a[j] = dichotomous.problem.newForm.a[j];
      settings.problem.oldForm.a[j] = dichotomous.problem.oldForm.a[j];
      entry(settings.problem.newForm.b, settings, j, 1) = dichotomous.problem.newForm.b[j];
      entry(settings.problem.oldForm.b, settings, j, 1) = dichotomous.problem.oldForm.b[j];
    }
    for (RunSettings* s : {&settings, &dichotomous}) s->stockingLordOptions.symmetry = Symmetry::Both;
    for (const Vector2& x : kPoints) expectSameCriterion(settings, c.code, dichotomous, c.dichotomousCode, x);
    // ...and so is the criterion with the other method's defaults (Old grid only).
    for (RunSettings* s : {&settings, &dichotomous}) s->stockingLordOptions.symmetry = Symmetry::NewToOld;
    expectSameCriterion(settings, c.code, dichotomous, c.dichotomousCode, kPoints[1]);
  }
}

// A one-category item has probability 1 in every set: it adds nothing but
// its count to the Haebara divisor, and W_j0 to both expected scores.
TEST(PolytomousCriteria, OneCategoryItemCountsOnlyInTheDivisor) {
  const CriterionCode codes[] = {CriterionCode::GrHaebara, CriterionCode::GrStockingLord,
                                 CriterionCode::PcHaebara, CriterionCode::PcStockingLord,
                                 CriterionCode::NrHaebara};
  for (CriterionCode code : codes) {
    RunSettings settings = makeModelSettings(modelOf(code), 4, {2, 3, 1, 4});
    fillSampleForms(settings, 5);
    if (!settings.problem.categoryWeights.empty()) entry(settings.problem.categoryWeights, settings, 2, 0) = 2.0f;
    settings.stockingLordOptions.symmetry = Symmetry::Both;
    const RunSettings reduced = withoutItem(settings, 2);
    // Haebara divisors: (2 + 3 + 1 + 4) against (2 + 3 + 4) terms per point.
    const double scale = isStockingLord(code) ? 1.0 : 9.0 / 10.0;
    for (const Vector2& x : kPoints) expectSameCriterion(settings, code, reduced, code, x, scale);
  }
}

TEST(PolytomousCriteria, ItemWithEqualCategoryWeightsDropsOutOfStockingLord) {
  for (CriterionCode code : {CriterionCode::GrStockingLord, CriterionCode::PcStockingLord}) {
    RunSettings settings = sampleSettings(code, 3);
    settings.stockingLordOptions.symmetry = Symmetry::Both;
    entry(settings.problem.categoryWeights, settings, 0, 1) = 1.5f;  // other items keep unequal weights
    for (int k = 0; k < 3; ++k) entry(settings.problem.categoryWeights, settings, 1, k) = 2.5f;
    const RunSettings reduced = withoutItem(settings, 1);
    for (const Vector2& x : kPoints) expectSameCriterion(settings, code, reduced, code, x);
  }
}

// Column 0 holds the location in one input layout; the curves never read it.
TEST(PolytomousCriteria, ColumnZeroOfTheCategoryParametersHasNoEffect) {
  const CriterionCode codes[] = {CriterionCode::GrHaebara, CriterionCode::GrStockingLord,
                                 CriterionCode::PcHaebara, CriterionCode::PcStockingLord};
  for (CriterionCode code : codes) {
    RunSettings settings = sampleSettings(code);
    settings.stockingLordOptions.symmetry = Symmetry::Both;
    const Vector2 x{1.2, -0.25};
    const double value = criterionValue(settings, code, x);
    const Vector2 gradient = criterionGradient(settings, code, x);
    for (int j = 0; j < settings.problem.itemCount; ++j) {
      entry(settings.problem.newForm.b, settings, j, 0) = 0.75f + j;
      entry(settings.problem.oldForm.b, settings, j, 0) = -1.25f - j;
    }
    EXPECT_EQ(criterionValue(settings, code, x), value) << codeName(code);
    EXPECT_EQ(criterionGradient(settings, code, x), gradient) << codeName(code);
  }
}

}  // namespace
}  // namespace varnik::testing
