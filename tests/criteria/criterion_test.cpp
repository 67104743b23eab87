// Properties every criterion shares, checked for each criterion of the table.
#include "criteria/criterion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/item_blocks.h"
#include "criteria/criterion_builder.h"

namespace varnik::testing {
namespace {

// Central differences with step h have truncation error ~h^2 and rounding
// error ~1e-16 / h; with h = 1e-5 both lie far below this tolerance.
constexpr double kDifferenceStep = 1e-5;
constexpr double kDifferenceTolerance = 1e-8;
// Two evaluations that differ only in the order of a few roundings.
constexpr double kRoundoff = 1e-13;
// Parameters rounded to float after placement: curve errors ~1e-7, squared ~1e-14.
constexpr double kFloatPlacementValue = 1e-11;
constexpr double kFloatPlacementGradient = 1e-5;

Vector2 centralDifference(const CriterionSetup& setup, Method method, const Vector2& x) {
  Vector2 g{};
  for (int i = 0; i < 2; ++i) {
    Vector2 up = x, down = x;
    up[i] += kDifferenceStep;
    down[i] -= kDifferenceStep;
    g[i] = (valueOf(setup, method, up) - valueOf(setup, method, down)) / (2.0 * kDifferenceStep);
  }
  return g;
}

bool closeRelative(double actual, double expected, double tolerance) {
  return std::fabs(actual - expected) <= tolerance * std::max(1.0, std::fabs(expected));
}

class EveryCriterion : public ::testing::TestWithParam<Criterion> {};

INSTANTIATE_TEST_SUITE_P(Criteria, EveryCriterion, ::testing::ValuesIn(allCriteria()),
                         CriterionTestName());

TEST_P(EveryCriterion, IdenticalFormsGiveExactZeroAtIdentity) {
  const Method method = GetParam().method;
  CriterionSetup setup = sampleSetup(GetParam().model);
  setup.problem.oldForm = setup.problem.newForm;
  setup.options(method).symmetry = Symmetry::Both;
  const Vector2 identity{1.0, 0.0};
  EXPECT_EQ(valueOf(setup, method, identity), 0.0);
  const Vector2 g = gradientOf(setup, method, identity);
  EXPECT_EQ(g[0], 0.0);
  EXPECT_EQ(g[1], 0.0);
  // The forms do differ elsewhere: the zero is not a criterion that ignores its input.
  EXPECT_GT(valueOf(setup, method, Vector2{1.2, 0.3}), 0.0);
}

TEST_P(EveryCriterion, GradientMatchesCentralDifference) {
  const Method method = GetParam().method;
  CriterionSetup setup = sampleSetup(GetParam().model);
  setup.options(method).symmetry = Symmetry::Both;
  setGrid(setup.problem.oldGrid, {-2.5f, -1.0f, 0.0f, 0.75f, 2.0f}, {0.5f, 1.0f, 2.0f, 1.0f, 0.25f});
  setGrid(setup.problem.newGrid, {-2.0f, -0.5f, 1.0f, 2.5f}, {1.0f, 1.5f, 1.0f, 0.5f});
  const Vector2 points[] = {{1.0, 0.0}, {0.7, 0.4}, {1.35, -0.6}, {0.9, 1.1}, {1.6, 0.25}};
  for (const Vector2& x : points) {
    const Vector2 g = gradientOf(setup, method, x);
    const Vector2 fd = centralDifference(setup, method, x);
    EXPECT_TRUE(closeRelative(g[0], fd[0], kDifferenceTolerance))
        << "dF/dA at (" << x[0] << ", " << x[1] << "): " << g[0] << " vs " << fd[0];
    EXPECT_TRUE(closeRelative(g[1], fd[1], kDifferenceTolerance))
        << "dF/dB at (" << x[0] << ", " << x[1] << "): " << g[1] << " vs " << fd[1];
  }
}

// The one-pass entry gives each bit of the value and of the gradient, in every
// symmetry, also where the criterion is not a number (A = 0).
TEST_P(EveryCriterion, ValueAndGradientTogetherAreTheSeparateResults) {
  const Method method = GetParam().method;
  CriterionSetup setup = sampleSetup(GetParam().model);
  for (Symmetry symmetry : {Symmetry::Both, Symmetry::NewToOld, Symmetry::OldToNew}) {
    setup.options(method).symmetry = symmetry;
    for (const Vector2& x : {Vector2{1.0, 0.0}, Vector2{0.7, 0.4}, Vector2{0.0, 0.3}}) {
      const ValueAndGradient both =
          criterionValueAndGradient(setup.problem, setup.options(method), method, x);
      const double value = valueOf(setup, method, x);
      const Vector2 g = gradientOf(setup, method, x);
      if (std::isnan(value)) {
        EXPECT_TRUE(std::isnan(both.value));
      } else {
        EXPECT_EQ(both.value, value);
      }
      for (int i = 0; i < 2; ++i) {
        if (std::isnan(g[i])) {
          EXPECT_TRUE(std::isnan(both.gradient[i]));
        } else {
          EXPECT_EQ(both.gradient[i], g[i]);
        }
      }
    }
  }
}

TEST_P(EveryCriterion, OneDirectionIgnoresTheOtherGrid) {
  const Method method = GetParam().method;
  const Vector2 x{1.15, -0.3};
  struct Case {
    Symmetry symmetry;
    bool changeNewGrid;  // else the Old grid
  };
  for (const Case& c : {Case{Symmetry::NewToOld, true}, Case{Symmetry::OldToNew, false}}) {
    CriterionSetup setup = sampleSetup(GetParam().model);
    setup.options(method).symmetry = c.symmetry;
    const double before = valueOf(setup, method, x);
    const Vector2 gBefore = gradientOf(setup, method, x);
    AbilityGrid& other = c.changeNewGrid ? setup.problem.newGrid : setup.problem.oldGrid;
    setGrid(other, {-1.0f, 0.5f, 3.5f}, {2.0f, 0.0f, 7.0f});
    EXPECT_EQ(valueOf(setup, method, x), before) << "symmetry " << static_cast<int>(c.symmetry);
    EXPECT_EQ(gradientOf(setup, method, x), gBefore) << "symmetry " << static_cast<int>(c.symmetry);
    // ...while the grid in use does matter.
    AbilityGrid& used = c.changeNewGrid ? setup.problem.oldGrid : setup.problem.newGrid;
    setGrid(used, {-1.0f, 0.5f, 3.5f}, {2.0f, 0.0f, 7.0f});
    EXPECT_NE(valueOf(setup, method, x), before) << "symmetry " << static_cast<int>(c.symmetry);
  }
}

TEST_P(EveryCriterion, BothDirectionsAreTheSumOfEach) {
  const Method method = GetParam().method;
  const Vector2 x{0.85, 0.45};
  CriterionSetup setup = sampleSetup(GetParam().model);
  setGrid(setup.problem.oldGrid, {-1.5f, 0.0f, 1.5f}, {1.0f, 2.0f, 1.0f});
  double value[3];
  Vector2 gradient[3];
  for (int symmetry = 0; symmetry < 3; ++symmetry) {
    setup.options(method).symmetry = static_cast<Symmetry>(symmetry);
    value[symmetry] = valueOf(setup, method, x);
    gradient[symmetry] = gradientOf(setup, method, x);
  }
  EXPECT_TRUE(closeRelative(value[0], value[1] + value[2], kRoundoff));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(closeRelative(gradient[0][i], gradient[1][i] + gradient[2][i], kRoundoff));
  }
}

// Terms one grid point contributes to the Haebara sum of the sample setups:
// DR one per item (3); GR, PC, NR 2 + 3 + 4 categories; MC 2 + 3 observed categories.
double haebaraTermsOfSample(ModelKind model) {
  switch (model) {
    case ModelKind::DR: return 3.0;
    case ModelKind::MC: return 5.0;
    default: return 9.0;
  }
}

TEST_P(EveryCriterion, StandardizationDividesByTermsTimesWeightSum) {
  const Method method = GetParam().method;
  const double terms = method == Method::StockingLord ? 1.0 : haebaraTermsOfSample(GetParam().model);
  const Vector2 x{1.1, 0.2};
  struct Grids {
    bool custom;
    double oldWeightSum;
    double newWeightSum;
  };
  // Default grids: 25 points of weight 1. Custom grids: different sums for the two forms.
  for (const Grids& grids : {Grids{false, 25.0, 25.0}, Grids{true, 3.25, 3.75}}) {
    CriterionSetup setup = sampleSetup(GetParam().model);
    if (grids.custom) {
      setGrid(setup.problem.oldGrid, {-2.0f, -0.5f, 0.5f, 2.0f}, {0.5f, 1.0f, 1.5f, 0.25f});
      setGrid(setup.problem.newGrid, {-1.0f, 0.0f, 1.0f}, {2.0f, 1.0f, 0.75f});
    }
    for (Symmetry symmetry : {Symmetry::NewToOld, Symmetry::OldToNew}) {
      setup.options(method).symmetry = symmetry;
      const double divisor =
          terms * (symmetry == Symmetry::NewToOld ? grids.oldWeightSum : grids.newWeightSum);
      setup.options(method).standardize = false;
      const double plain = valueOf(setup, method, x);
      const Vector2 plainGradient = gradientOf(setup, method, x);
      setup.options(method).standardize = true;
      const double standardized = valueOf(setup, method, x);
      const Vector2 standardizedGradient = gradientOf(setup, method, x);
      const int code = static_cast<int>(symmetry);
      EXPECT_TRUE(closeRelative(standardized * divisor, plain, kRoundoff))
          << "symmetry " << code << ": " << standardized * divisor << " vs " << plain;
      for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(closeRelative(standardizedGradient[i] * divisor, plainGradient[i], kRoundoff))
            << "symmetry " << code << " component " << i;
      }
    }
  }
}

TEST_P(EveryCriterion, VanishesWhereTheOldFormWasPlacedFrom) {
  const Method method = GetParam().method;
  CriterionSetup setup = sampleSetup(GetParam().model);
  setup.options(method).symmetry = Symmetry::Both;
  const Vector2 placement{1.25, -0.4};
  placeOldFromNew(setup, placement[0], placement[1]);
  EXPECT_LT(valueOf(setup, method, placement), kFloatPlacementValue);
  const Vector2 g = gradientOf(setup, method, placement);
  EXPECT_LT(std::fabs(g[0]), kFloatPlacementGradient);
  EXPECT_LT(std::fabs(g[1]), kFloatPlacementGradient);
  EXPECT_GT(valueOf(setup, method, Vector2{1.0, 0.0}), 1e-4);
}

// Slopes scaled by 100 at abilities up to 8: exponents of several thousand,
// whose exponentials overflow (or underflow) in the direct formulas.
TEST_P(EveryCriterion, ExtremeExponentsGiveFiniteResults) {
  const Method method = GetParam().method;
  CriterionSetup setup = sampleSetup(GetParam().model);
  setup.options(method).symmetry = Symmetry::Both;
  for (Form* form : {&setup.problem.newForm, &setup.problem.oldForm}) {
    for (float& a : form->a) a *= 100.0f;
  }
  setGrid(setup.problem.oldGrid, {-8.0f, -4.0f, 0.5f, 4.0f, 8.0f}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
  setGrid(setup.problem.newGrid, {-8.0f, 1.0f, 8.0f}, {1.0f, 1.0f, 1.0f});
  for (const Vector2& x : {Vector2{1.0, 0.0}, Vector2{0.6, 0.7}, Vector2{1.5, -1.0}}) {
    const double value = valueOf(setup, method, x);
    const Vector2 g = gradientOf(setup, method, x);
    EXPECT_TRUE(std::isfinite(value) && std::isfinite(g[0]) && std::isfinite(g[1]))
        << "at (" << x[0] << ", " << x[1] << "): " << value << ", " << g[0] << ", " << g[1];
  }
}

TEST(CriterionObjective, GivesTheCriterionOfItsMethod) {
  const CriterionSetup setup = sampleSetup(ModelKind::DR);
  const Vector2 x{1.2, 0.1};
  const CriterionObjective objective(setup.problem, setup.stockingLord, Method::StockingLord);
  EXPECT_EQ(objective.value(x), valueOf(setup, Method::StockingLord, x));
  EXPECT_EQ(objective.gradient(x), gradientOf(setup, Method::StockingLord, x));
  EXPECT_NE(objective.value(x), valueOf(setup, Method::Haebara, x));
}

// Two problems as plain values, built field by field, evaluated in turn with no
// run record, file or global in between: each gives its own hand value.
// DR: one item a = 1, b = 0, c = 0 on both forms, both grids the point 0 with
// weight 1, at (1, 1): r = 0.5 - 1 / (1 + e^D) on the Old grid and -r on the New
// grid, so Haebara over both directions without standardization is F = 2 r^2.
// GR: the three-category item of the graded test, New to Old only: 0.0140086662...
TEST(CriterionOfPlainProblems, TwoProblemsSideBySide) {
  LinkingProblem dichotomous;
  dichotomous.model = ModelKind::DR;
  dichotomous.itemCount = 1;
  dichotomous.maxCategories = 1;
  dichotomous.categoryCount = {0};
  dichotomous.newForm = Form{{}, singleModelBlocks(dichotomous), false, {1.0f}, {0.0f}, {0.0f}, {}};
  dichotomous.oldForm = dichotomous.newForm;
  dichotomous.oldGrid = AbilityGrid{1, {0.0f}, {1.0f}};
  dichotomous.newGrid = dichotomous.oldGrid;
  const double D = 1.7f;
  const double r = 0.5 - 1.0 / (1.0 + std::exp(D));
  const double dichotomousValue = 2.0 * r * r;

  LinkingProblem graded;
  graded.model = ModelKind::GR;
  graded.itemCount = 1;
  graded.maxCategories = 3;
  graded.categoryCount = {3};
  graded.newForm = Form{{}, singleModelBlocks(graded), false, {1.1f}, {0.0f, -0.7f, 0.6f}, {}, {}};
  graded.oldForm = Form{{}, singleModelBlocks(graded), false, {0.9f}, {0.0f, -0.5f, 0.8f}, {}, {}};
  graded.categoryWeights = {0.0f, 1.0f, 2.0f};
  graded.oldGrid = AbilityGrid{1, {0.4f}, {1.0f}};
  graded.newGrid = AbilityGrid{1, {-0.3f}, {1.0f}};
  const double gradedValue = 0.014008666272152569;

  const CriterionOptions both{Symmetry::Both, false};
  const CriterionOptions newToOld{Symmetry::NewToOld, false};
  for (int round = 0; round < 2; ++round) {
    EXPECT_NEAR(criterionValue(dichotomous, both, Method::Haebara, Vector2{1.0, 1.0}),
                dichotomousValue, kRoundoff * dichotomousValue);
    EXPECT_NEAR(criterionValue(graded, newToOld, Method::Haebara, Vector2{1.2, 0.3}), gradedValue,
                kRoundoff * gradedValue);
  }
}

}  // namespace
}  // namespace varnik::testing
