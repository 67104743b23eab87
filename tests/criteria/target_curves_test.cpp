// The target curves kept for a run: the same bits as the curves computed at every
// call, for every criterion, however many of them the memory budget holds.
#include "criteria/target_curves.h"

#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"

namespace varnik::testing {
namespace {

void expectSameResults(const CriterionSetup& setup, Method method,
                       const CriterionResources& resources, const Vector2& x,
                       const std::string& what) {
  const CriterionOptions& options = setup.options(method);
  const ValueAndGradient plain = criterionValueAndGradient(setup.problem, options, method, x);
  const ValueAndGradient kept =
      criterionValueAndGradient(setup.problem, options, method, x, resources);
  EXPECT_TRUE(sameBits(criterionValue(setup.problem, options, method, x, resources), plain.value))
      << what;
  EXPECT_TRUE(sameBits(kept.value, plain.value)) << what;
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(sameBits(kept.gradient[i], plain.gradient[i])) << what;
}

class EveryCriterionWithTargets : public ::testing::TestWithParam<Criterion> {};

INSTANTIATE_TEST_SUITE_P(Criteria, EveryCriterionWithTargets, ::testing::ValuesIn(allCriteria()),
                         CriterionTestName());

// Grids of different sizes and weights on the two forms, each symmetry, points in and
// out of the forms' range, and A = 0 where the criteria are not numbers.
TEST_P(EveryCriterionWithTargets, KeptCurvesGiveTheBitsOfCurvesComputedPerCall) {
  const Method method = GetParam().method;
  CriterionSetup setup = sampleSetup(GetParam().model);
  setGrid(setup.problem.oldGrid, {-2.5f, -1.0f, 0.0f, 0.75f, 2.0f}, {0.5f, 1.0f, 2.0f, 1.0f, 0.25f});
  setGrid(setup.problem.newGrid, {-2.0f, -0.5f, 1.0f, 2.5f}, {1.0f, 1.5f, 1.0f, 0.5f});
  const TargetCurves targets(setup.problem);
  ASSERT_TRUE(targets.held(criteria::Direction::NewToOld) != nullptr);
  for (Symmetry symmetry : {Symmetry::Both, Symmetry::NewToOld, Symmetry::OldToNew}) {
    setup.options(method).symmetry = symmetry;
    for (const Vector2& x : {Vector2{1.0, 0.0}, Vector2{0.7, 0.4}, Vector2{1.35, -0.6},
                             Vector2{0.0, 0.2}}) {
      expectSameResults(setup, method, CriterionResources{&targets, nullptr}, x,
                        "symmetry " + std::to_string(static_cast<int>(symmetry)) + " at (" +
                            std::to_string(x[0]) + ", " + std::to_string(x[1]) + ")");
    }
  }
}

// Per point every term and the score: (terms + 1) doubles for each point of each grid.
// The scores are always kept; the budget's rest holds whole points' terms, New to Old's
// first, and every call gives the bits of curves computed per call however few are kept.
TEST_P(EveryCriterionWithTargets, KeepsTheScoresAndAsManyPointsAsTheBudgetHolds) {
  CriterionSetup setup = sampleSetup(GetParam().model);
  const Method method = GetParam().method;
  // DR 3 terms per point; GR, PC, NR 2 + 3 + 4; MC 2 + 3; both grids 25 points.
  const std::size_t terms =
      GetParam().model == ModelKind::DR ? 3 : GetParam().model == ModelKind::MC ? 5 : 9;
  const std::size_t point = terms * sizeof(double);
  const std::size_t scores = 2 * 25 * sizeof(double);
  const std::size_t needed = scores + 2 * 25 * point;
  EXPECT_EQ(TargetCurves::bytesNeeded(setup.problem), needed);
  const struct {
    std::size_t budget;
    int newToOld;  // points whose terms are kept
    int oldToNew;
  } cases[] = {
      {needed + 1000, 25, 25}, {needed, 25, 25},     {needed - 1, 25, 24},
      {scores + 30 * point, 25, 5}, {scores + 7 * point + point / 2, 7, 0},
      {scores, 0, 0},          {1, 0, 0},            {0, 0, 0},
  };
  for (const auto& c : cases) {
    const TargetCurves targets(setup.problem, c.budget);
    const std::string what = "budget " + std::to_string(c.budget);
    const criteria::HeldTargets* newToOld = targets.held(criteria::Direction::NewToOld);
    const criteria::HeldTargets* oldToNew = targets.held(criteria::Direction::OldToNew);
    ASSERT_TRUE(newToOld != nullptr && oldToNew != nullptr) << what;
    EXPECT_EQ(newToOld->keptPoints, c.newToOld) << what;
    EXPECT_EQ(oldToNew->keptPoints, c.oldToNew) << what;
    EXPECT_EQ(newToOld->scores.size(), 25u) << what;
    EXPECT_EQ(oldToNew->scores.size(), 25u) << what;
    EXPECT_EQ(targets.bytes(), scores + static_cast<std::size_t>(c.newToOld + c.oldToNew) * point)
        << what;
    for (Symmetry symmetry : {Symmetry::Both, Symmetry::NewToOld, Symmetry::OldToNew}) {
      setup.options(method).symmetry = symmetry;
      expectSameResults(setup, method, CriterionResources{&targets, nullptr}, Vector2{1.2, 0.3},
                        what + ", symmetry " + std::to_string(static_cast<int>(symmetry)));
    }
  }
}

// One direction's scores alone: nothing kept for the other, and every symmetry still gives
// the bits of curves computed per call.
TEST_P(EveryCriterionWithTargets, OneDirectionsScoresAloneGiveTheSameBits) {
  const Method method = GetParam().method;
  CriterionSetup setup = sampleSetup(GetParam().model);
  for (criteria::Direction only : {criteria::Direction::NewToOld, criteria::Direction::OldToNew}) {
    const TargetCurves targets(setup.problem, only);
    const criteria::Direction other = only == criteria::Direction::NewToOld
                                          ? criteria::Direction::OldToNew
                                          : criteria::Direction::NewToOld;
    ASSERT_NE(targets.held(only), nullptr);
    EXPECT_EQ(targets.held(only)->keptPoints, 0);
    EXPECT_EQ(targets.held(only)->scores.size(), 25u);
    EXPECT_EQ(targets.held(other), nullptr);
    EXPECT_EQ(targets.bytes(), 25 * sizeof(double));
    for (Symmetry symmetry : {Symmetry::Both, Symmetry::NewToOld, Symmetry::OldToNew}) {
      setup.options(method).symmetry = symmetry;
      expectSameResults(setup, method, CriterionResources{&targets, nullptr}, Vector2{1.2, 0.3},
                        "only " + std::to_string(static_cast<int>(only)) + ", symmetry " +
                            std::to_string(static_cast<int>(symmetry)));
    }
  }
}

// Curves kept for one problem must not serve another, even one of the same shape.
TEST(TargetCurves, CurvesOfAnotherProblemAreNotUsed) {
  const CriterionSetup first = sampleSetup(ModelKind::GR, 3);
  const CriterionSetup second = sampleSetup(ModelKind::GR, 4);
  const TargetCurves targets(first.problem);
  EXPECT_TRUE(targets.isFor(first.problem));
  EXPECT_FALSE(targets.isFor(second.problem));
  const Vector2 x{1.1, -0.2};
  EXPECT_EQ(criterionValue(second.problem, second.haebara, Method::Haebara, x,
                           CriterionResources{&targets, nullptr}),
            criterionValue(second.problem, second.haebara, Method::Haebara, x));
}

// Grids whose size overflows any product are refused by the cap, not wrapped to a small size.
TEST(TargetCurves, SizesBeyondTheAddressSpaceSaturate) {
  CriterionSetup setup = sampleSetup(ModelKind::NR);
  for (int& count : setup.problem.categoryCount) count = 1 << 30;  // 3 items
  setup.problem.oldGrid.count = 1 << 30;  // 3 * 2^60 terms of 8 bytes
  EXPECT_EQ(TargetCurves::bytesNeeded(setup.problem), static_cast<std::size_t>(-1));
}

}  // namespace
}  // namespace varnik::testing
