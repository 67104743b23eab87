// Properties every criterion shares, checked for each code of the table.
#include "criteria/criterion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

Vector2 centralDifference(const RunSettings& settings, CriterionCode code, const Vector2& x) {
  Vector2 g{};
  for (int i = 0; i < 2; ++i) {
    Vector2 up = x, down = x;
    up[i] += kDifferenceStep;
    down[i] -= kDifferenceStep;
    g[i] = (criterionValue(settings, code, up) - criterionValue(settings, code, down)) /
           (2.0 * kDifferenceStep);
  }
  return g;
}

bool closeRelative(double actual, double expected, double tolerance) {
  return std::fabs(actual - expected) <= tolerance * std::max(1.0, std::fabs(expected));
}

class EveryCriterion : public ::testing::TestWithParam<CriterionCode> {};

INSTANTIATE_TEST_SUITE_P(Codes, EveryCriterion, ::testing::ValuesIn(allCriterionCodes()),
                         [](const ::testing::TestParamInfo<CriterionCode>& info) {
                           return std::string(codeName(info.param));
                         });

TEST_P(EveryCriterion, IdenticalFormsGiveExactZeroAtIdentity) {
  const CriterionCode code = GetParam();
  RunSettings settings = sampleSettings(code);
  settings.problem.oldForm = settings.problem.newForm;
  symmetryOf(settings, code) = Symmetry::Both;  // both directions
  const Vector2 identity{1.0, 0.0};
  EXPECT_EQ(criterionValue(settings, code, identity), 0.0);
  const Vector2 g = criterionGradient(settings, code, identity);
  EXPECT_EQ(g[0], 0.0);
  EXPECT_EQ(g[1], 0.0);
  // The forms do differ elsewhere: the zero is not a criterion that ignores its input.
  EXPECT_GT(criterionValue(settings, code, Vector2{1.2, 0.3}), 0.0);
}

TEST_P(EveryCriterion, GradientMatchesCentralDifference) {
  const CriterionCode code = GetParam();
  RunSettings settings = sampleSettings(code);
  symmetryOf(settings, code) = Symmetry::Both;
  setGrid(settings.problem.oldGrid, {-2.5f, -1.0f, 0.0f, 0.75f, 2.0f}, {0.5f, 1.0f, 2.0f, 1.0f, 0.25f});
  setGrid(settings.problem.newGrid, {-2.0f, -0.5f, 1.0f, 2.5f}, {1.0f, 1.5f, 1.0f, 0.5f});
  const Vector2 points[] = {{1.0, 0.0}, {0.7, 0.4}, {1.35, -0.6}, {0.9, 1.1}, {1.6, 0.25}};
  for (const Vector2& x : points) {
    const Vector2 g = criterionGradient(settings, code, x);
    const Vector2 fd = centralDifference(settings, code, x);
    EXPECT_TRUE(closeRelative(g[0], fd[0], kDifferenceTolerance))
        << "dF/dA at (" << x[0] << ", " << x[1] << "): " << g[0] << " vs " << fd[0];
    EXPECT_TRUE(closeRelative(g[1], fd[1], kDifferenceTolerance))
        << "dF/dB at (" << x[0] << ", " << x[1] << "): " << g[1] << " vs " << fd[1];
  }
}

TEST_P(EveryCriterion, OneDirectionIgnoresTheOtherGrid) {
  const CriterionCode code = GetParam();
  const Vector2 x{1.15, -0.3};
  struct Case {
    int symmetry;
    bool changeNewGrid;  // else the Old grid
  };
  for (const Case& c : {Case{1, true}, Case{2, false}}) {
    RunSettings settings = sampleSettings(code);
    symmetryOf(settings, code) = static_cast<Symmetry>(c.symmetry);
    otherSymmetryOf(settings, code) = static_cast<Symmetry>(3 - c.symmetry);  // must not be read
    const double before = criterionValue(settings, code, x);
    const Vector2 gBefore = criterionGradient(settings, code, x);
    AbilityGrid& other = c.changeNewGrid ? settings.problem.newGrid : settings.problem.oldGrid;
    setGrid(other, {-1.0f, 0.5f, 3.5f}, {2.0f, 0.0f, 7.0f});
    EXPECT_EQ(criterionValue(settings, code, x), before) << "symmetry " << c.symmetry;
    EXPECT_EQ(criterionGradient(settings, code, x), gBefore) << "symmetry " << c.symmetry;
    // ...while the grid in use does matter.
    AbilityGrid& used = c.changeNewGrid ? settings.problem.oldGrid : settings.problem.newGrid;
    setGrid(used, {-1.0f, 0.5f, 3.5f}, {2.0f, 0.0f, 7.0f});
    EXPECT_NE(criterionValue(settings, code, x), before) << "symmetry " << c.symmetry;
  }
}

TEST_P(EveryCriterion, BothDirectionsAreTheSumOfEach) {
  const CriterionCode code = GetParam();
  const Vector2 x{0.85, 0.45};
  RunSettings settings = sampleSettings(code);
  setGrid(settings.problem.oldGrid, {-1.5f, 0.0f, 1.5f}, {1.0f, 2.0f, 1.0f});
  double value[3];
  Vector2 gradient[3];
  for (int symmetry = 0; symmetry < 3; ++symmetry) {
    symmetryOf(settings, code) = static_cast<Symmetry>(symmetry);
    value[symmetry] = criterionValue(settings, code, x);
    gradient[symmetry] = criterionGradient(settings, code, x);
  }
  EXPECT_TRUE(closeRelative(value[0], value[1] + value[2], kRoundoff));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(closeRelative(gradient[0][i], gradient[1][i] + gradient[2][i], kRoundoff));
  }
}

// Terms one grid point contributes to the Haebara sum of the sample records:
// DR one per item (3); GR, PC, NR 2 + 3 + 4 categories; MC 2 + 3 observed categories.
double haebaraTermsOfSample(CriterionCode code) {
  switch (modelOf(code)) {
    case ModelKind::DR: return 3.0;
    case ModelKind::MC: return 5.0;
    default: return 9.0;
  }
}

TEST_P(EveryCriterion, StandardizationDividesByTermsTimesWeightSum) {
  const CriterionCode code = GetParam();
  const double terms = isStockingLord(code) ? 1.0 : haebaraTermsOfSample(code);
  const Vector2 x{1.1, 0.2};
  struct Grids {
    bool custom;
    double oldWeightSum;
    double newWeightSum;
  };
  // Default grids: 25 points of weight 1. Custom grids: different sums for the two forms.
  for (const Grids& grids : {Grids{false, 25.0, 25.0}, Grids{true, 3.25, 3.75}}) {
    RunSettings settings = sampleSettings(code);
    if (grids.custom) {
      setGrid(settings.problem.oldGrid, {-2.0f, -0.5f, 0.5f, 2.0f}, {0.5f, 1.0f, 1.5f, 0.25f});
      setGrid(settings.problem.newGrid, {-1.0f, 0.0f, 1.0f}, {2.0f, 1.0f, 0.75f});
    }
    for (int symmetry : {1, 2}) {
      symmetryOf(settings, code) = static_cast<Symmetry>(symmetry);
      const double divisor = terms * (symmetry == 1 ? grids.oldWeightSum : grids.newWeightSum);
      otherStandardizeOf(settings, code) = true;
      standardizeOf(settings, code) = false;
      const double plain = criterionValue(settings, code, x);
      const Vector2 plainGradient = criterionGradient(settings, code, x);
      otherStandardizeOf(settings, code) = false;  // must not be read
      standardizeOf(settings, code) = true;
      const double standardized = criterionValue(settings, code, x);
      const Vector2 standardizedGradient = criterionGradient(settings, code, x);
      EXPECT_TRUE(closeRelative(standardized * divisor, plain, kRoundoff))
          << "symmetry " << symmetry << ": " << standardized * divisor << " vs " << plain;
      for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(closeRelative(standardizedGradient[i] * divisor, plainGradient[i], kRoundoff))
            << "symmetry " << symmetry << " component " << i;
      }
    }
  }
}

TEST_P(EveryCriterion, VanishesWhereTheOldFormWasPlacedFrom) {
  const CriterionCode code = GetParam();
  RunSettings settings = sampleSettings(code);
  symmetryOf(settings, code) = Symmetry::Both;
  const Vector2 placement{1.25, -0.4};
  placeOldFromNew(settings, placement[0], placement[1]);
  EXPECT_LT(criterionValue(settings, code, placement), kFloatPlacementValue);
  const Vector2 g = criterionGradient(settings, code, placement);
  EXPECT_LT(std::fabs(g[0]), kFloatPlacementGradient);
  EXPECT_LT(std::fabs(g[1]), kFloatPlacementGradient);
  EXPECT_GT(criterionValue(settings, code, Vector2{1.0, 0.0}), 1e-4);
}

// Slopes scaled by 100 at abilities up to 8: exponents of several thousand,
// whose exponentials overflow (or underflow) in the direct formulas.
TEST_P(EveryCriterion, ExtremeExponentsGiveFiniteResults) {
  const CriterionCode code = GetParam();
  RunSettings settings = sampleSettings(code);
  symmetryOf(settings, code) = Symmetry::Both;
  for (FormParameters* form : {&settings.problem.newForm, &settings.problem.oldForm}) {
    for (float& a : form->a) a *= 100.0f;
  }
  setGrid(settings.problem.oldGrid, {-8.0f, -4.0f, 0.5f, 4.0f, 8.0f}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
  setGrid(settings.problem.newGrid, {-8.0f, 1.0f, 8.0f}, {1.0f, 1.0f, 1.0f});
  for (const Vector2& x : {Vector2{1.0, 0.0}, Vector2{0.6, 0.7}, Vector2{1.5, -1.0}}) {
    const double value = criterionValue(settings, code, x);
    const Vector2 g = criterionGradient(settings, code, x);
    EXPECT_TRUE(std::isfinite(value) && std::isfinite(g[0]) && std::isfinite(g[1]))
        << "at (" << x[0] << ", " << x[1] << "): " << value << ", " << g[0] << ", " << g[1];
  }
}

TEST(CriterionDispatch, ObjectiveUsesItsOwnCodeAndUnknownCodesGiveZero) {
  RunSettings settings = sampleSettings(CriterionCode::DrHaebara);
  const Vector2 x{1.2, 0.1};
  const CriterionObjective objective(settings, CriterionCode::DrStockingLord);
  EXPECT_EQ(objective.value(x), criterionValue(settings, CriterionCode::DrStockingLord, x));
  EXPECT_EQ(objective.gradient(x), criterionGradient(settings, CriterionCode::DrStockingLord, x));
  EXPECT_NE(objective.value(x), criterionValue(settings, x));
  EXPECT_EQ(criterionValue(settings, CriterionCode::None, x), 0.0);
  EXPECT_EQ(criterionGradient(settings, CriterionCode::None, x), (Vector2{0.0, 0.0}));
}

}  // namespace
}  // namespace varnik::testing
