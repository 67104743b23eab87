// Equivalences the graded, partial-credit and nominal criteria share: items
// that reduce to simpler ones, and parameters that must not matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "criteria/criterion_builder.h"

namespace varnik::testing {
namespace {

// Two computations of one quantity that differ only in their rounding.
constexpr double kRoundoff = 1e-12;

void expectClose(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, kRoundoff * std::max(1e-3, std::fabs(expected))) << what;
}

// The method's criterion of first against secondScale times that of second.
void expectSameCriterion(const CriterionSetup& first, const CriterionSetup& second, Method method,
                         const Vector2& x, double secondScale = 1.0) {
  const std::string where = criterionName(Criterion{first.problem.model, method}) + " at (" +
                            std::to_string(x[0]) + ", " + std::to_string(x[1]) + ")";
  expectClose(valueOf(first, method, x), secondScale * valueOf(second, method, x), where);
  const Vector2 g1 = gradientOf(first, method, x);
  const Vector2 g2 = gradientOf(second, method, x);
  expectClose(g1[0], secondScale * g2[0], where + " dF/dA");
  expectClose(g1[1], secondScale * g2[1], where + " dF/dB");
}

const Vector2 kPoints[] = {{1.0, 0.0}, {0.8, 0.35}, {1.3, -0.5}};

// With the default weights, an item of two categories is a two-parameter
// logistic item with difficulty b_1: Stocking-Lord equals the DR criterion with
// c = 0, and Haebara too (two equal squared terms, divided by twice the count).
TEST(PolytomousCriteria, TwoCategoryItemsAreTwoParameterLogisticItems) {
  CriterionSetup dichotomous = makeModelSetup(ModelKind::DR, 3);
  fillSampleForms(dichotomous, 11);
  for (Form* form : {&dichotomous.problem.newForm, &dichotomous.problem.oldForm}) {
    std::fill(form->c.begin(), form->c.end(), 0.0f);
  }
  const Criterion cases[] = {{ModelKind::GR, Method::Haebara},
                             {ModelKind::GR, Method::StockingLord},
                             {ModelKind::PC, Method::Haebara},
                             {ModelKind::PC, Method::StockingLord}};
  for (const Criterion& c : cases) {
    CriterionSetup setup = makeModelSetup(c.model, 3, {2, 2, 2});
    for (int j = 0; j < 3; ++j) {
      setup.problem.newForm.a[j] = dichotomous.problem.newForm.a[j];
      setup.problem.oldForm.a[j] = dichotomous.problem.oldForm.a[j];
      entry(setup.problem.newForm.b, setup, j, 1) = dichotomous.problem.newForm.b[j];
      entry(setup.problem.oldForm.b, setup, j, 1) = dichotomous.problem.oldForm.b[j];
    }
    for (CriterionSetup* s : {&setup, &dichotomous}) s->stockingLord.symmetry = Symmetry::Both;
    for (const Vector2& x : kPoints) expectSameCriterion(setup, dichotomous, c.method, x);
    // ...and so is the criterion with the other method's defaults (Old grid only).
    for (CriterionSetup* s : {&setup, &dichotomous}) s->stockingLord.symmetry = Symmetry::NewToOld;
    expectSameCriterion(setup, dichotomous, c.method, kPoints[1]);
  }
}

// A one-category item has probability 1 in every set: it adds nothing but
// its count to the Haebara divisor, and W_j0 to both expected scores.
TEST(PolytomousCriteria, OneCategoryItemCountsOnlyInTheDivisor) {
  const Criterion criteria[] = {{ModelKind::GR, Method::Haebara},
                                {ModelKind::GR, Method::StockingLord},
                                {ModelKind::PC, Method::Haebara},
                                {ModelKind::PC, Method::StockingLord},
                                {ModelKind::NR, Method::Haebara}};
  for (const Criterion& c : criteria) {
    CriterionSetup setup = makeModelSetup(c.model, 4, {2, 3, 1, 4});
    fillSampleForms(setup, 5);
    if (!setup.problem.categoryWeights.empty()) entry(setup.problem.categoryWeights, setup, 2, 0) = 2.0f;
    setup.stockingLord.symmetry = Symmetry::Both;
    const CriterionSetup reduced = withoutItem(setup, 2);
    // Haebara divisors: (2 + 3 + 1 + 4) against (2 + 3 + 4) terms per point.
    const double scale = c.method == Method::StockingLord ? 1.0 : 9.0 / 10.0;
    for (const Vector2& x : kPoints) expectSameCriterion(setup, reduced, c.method, x, scale);
  }
}

TEST(PolytomousCriteria, ItemWithEqualCategoryWeightsDropsOutOfStockingLord) {
  for (ModelKind model : {ModelKind::GR, ModelKind::PC}) {
    CriterionSetup setup = sampleSetup(model, 3);
    setup.stockingLord.symmetry = Symmetry::Both;
    entry(setup.problem.categoryWeights, setup, 0, 1) = 1.5f;  // other items keep unequal weights
    for (int k = 0; k < 3; ++k) entry(setup.problem.categoryWeights, setup, 1, k) = 2.5f;
    const CriterionSetup reduced = withoutItem(setup, 1);
    for (const Vector2& x : kPoints) expectSameCriterion(setup, reduced, Method::StockingLord, x);
  }
}

// Column 0 holds the location in one input layout; the curves never read it.
TEST(PolytomousCriteria, ColumnZeroOfTheCategoryParametersHasNoEffect) {
  const Criterion criteria[] = {{ModelKind::GR, Method::Haebara},
                                {ModelKind::GR, Method::StockingLord},
                                {ModelKind::PC, Method::Haebara},
                                {ModelKind::PC, Method::StockingLord}};
  for (const Criterion& c : criteria) {
    CriterionSetup setup = sampleSetup(c.model);
    setup.stockingLord.symmetry = Symmetry::Both;
    const Vector2 x{1.2, -0.25};
    const double value = valueOf(setup, c.method, x);
    const Vector2 gradient = gradientOf(setup, c.method, x);
    for (int j = 0; j < setup.problem.itemCount; ++j) {
      entry(setup.problem.newForm.b, setup, j, 0) = 0.75f + j;
      entry(setup.problem.oldForm.b, setup, j, 0) = -1.25f - j;
    }
    EXPECT_EQ(valueOf(setup, c.method, x), value) << criterionName(c);
    EXPECT_EQ(gradientOf(setup, c.method, x), gradient) << criterionName(c);
  }
}

}  // namespace
}  // namespace varnik::testing
