// The L_p loss (option LP) of each criterion: Haebara takes the loss of each item's
// squared difference at each grid point, Stocking-Lord that of each point's; checked
// against the square's criterion of one item and one grid point at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/item_blocks.h"
#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"
#include "numerics/minimizer.h"

namespace varnik::testing {
namespace {

// rho(e) = (e + eps)^(p/2) - eps^(p/2), the smoothed |x|^p of a squared difference e.
double smoothedPower(double squared, double p) {
  return std::pow(squared + kLossSmoothing, 0.5 * p) - std::pow(kLossSmoothing, 0.5 * p);
}

// The problem with its grid of direction `symmetry` cut to point i (weight 1).
LinkingProblem atPoint(const LinkingProblem& problem, Symmetry symmetry, int i) {
  LinkingProblem one = problem;
  AbilityGrid& grid = symmetry == Symmetry::NewToOld ? one.oldGrid : one.newGrid;
  const float theta = grid.theta[static_cast<std::size_t>(i)];
  setGrid(grid, {theta}, {1.0f});
  return one;
}

// The criterion with loss p at x against the sum, over the points of the direction's
// grid (weights as given), of the loss of each item's (Haebara) or the point's
// (Stocking-Lord) squared difference, each the square's criterion of that item alone at
// that point alone, unstandardized.
void expectSumOfLosses(const LinkingProblem& problem, Method method, const Vector2& x) {
  for (Symmetry symmetry : {Symmetry::NewToOld, Symmetry::OldToNew}) {
    const AbilityGrid& grid = symmetry == Symmetry::NewToOld ? problem.oldGrid : problem.newGrid;
    const CriterionOptions square{symmetry, false};
    for (double p : {1.0, 0.5, 1.5}) {
      SCOPED_TRACE(p);
      double expected = 0.0;
      for (int i = 0; i < grid.count; ++i) {
        const LinkingProblem point = atPoint(problem, symmetry, i);
        double lossAtPoint = 0.0;
        if (method == Method::Haebara) {
          for (int j = 0; j < point.itemCount; ++j) {
            const double e = criterionValue(withItemAlone(point, j), square, method, x);
            lossAtPoint += smoothedPower(e, p);
          }
        } else {
          lossAtPoint = smoothedPower(criterionValue(point, square, method, x), p);
        }
        expected += grid.weight[static_cast<std::size_t>(i)] * lossAtPoint;
      }
      const CriterionOptions robust{symmetry, false, p};
      EXPECT_NEAR(criterionValue(problem, robust, method, x), expected, 1e-12 * expected);
    }
  }
}

// Three DR items in a block, then the GR items of sampleSetup: a form of two models.
LinkingProblem mixedProblem() {
  const CriterionSetup dr = sampleSetup(ModelKind::DR);
  const CriterionSetup gr = sampleSetup(ModelKind::GR);
  LinkingProblem mixed = gr.problem;
  mixed.itemCount = dr.problem.itemCount + gr.problem.itemCount;
  mixed.categoryCount = dr.problem.categoryCount;
  mixed.categoryCount.insert(mixed.categoryCount.end(), gr.problem.categoryCount.begin(),
                             gr.problem.categoryCount.end());
  std::vector<ItemBlock> blocks = {blocksOf(dr.problem)[0], blocksOf(gr.problem)[0]};
  blocks[1].firstItem = dr.problem.itemCount;
  packBlocks(blocks);
  for (auto forms : {std::make_pair(&dr.problem.newForm, &mixed.newForm),
                     std::make_pair(&dr.problem.oldForm, &mixed.oldForm)}) {
    const Form& grForm = forms.first == &dr.problem.newForm ? gr.problem.newForm : gr.problem.oldForm;
    Form& form = *forms.second;
    form.blocks = blocks;
    form.a = forms.first->a;
    form.a.insert(form.a.end(), grForm.a.begin(), grForm.a.end());
    form.b = forms.first->b;
    form.b.insert(form.b.end(), grForm.b.begin(), grForm.b.end());
    form.c = forms.first->c;
  }
  // The weights follow b's layout: the DR items' entries come first and go unread.
  mixed.categoryWeights.assign(blocks[1].bOffset, 0.0f);
  mixed.categoryWeights.insert(mixed.categoryWeights.end(), gr.problem.categoryWeights.begin(),
                               gr.problem.categoryWeights.end());
  return mixed;
}

class LossOfEveryCriterion : public ::testing::TestWithParam<Criterion> {};

INSTANTIATE_TEST_SUITE_P(Criteria, LossOfEveryCriterion, ::testing::ValuesIn(allCriteria()),
                         CriterionTestName());

TEST_P(LossOfEveryCriterion, SumsTheLossOfEachItemsOrPointsSquare) {
  CriterionSetup setup = sampleSetup(GetParam().model);
  setGrid(setup.problem.oldGrid, {-2.0f, -0.5f, 0.5f, 1.5f}, {0.5f, 1.0f, 2.0f, 1.0f});
  setGrid(setup.problem.newGrid, {-1.5f, 0.0f, 2.0f}, {1.0f, 1.5f, 0.5f});
  expectSumOfLosses(setup.problem, GetParam().method, Vector2{1.15, -0.3});
}

TEST(LossOfAMixedForm, SumsTheLossOfEachItemsOrPointsSquareOverTheBlocks) {
  LinkingProblem mixed = mixedProblem();
  setGrid(mixed.oldGrid, {-2.0f, 0.5f, 1.5f}, {0.5f, 2.0f, 1.0f});
  setGrid(mixed.newGrid, {-1.0f, 1.0f}, {1.0f, 1.5f});
  for (Method method : {Method::Haebara, Method::StockingLord}) {
    expectSumOfLosses(mixed, method, Vector2{0.9, 0.2});
  }
}

TEST_P(LossOfEveryCriterion, GradientMatchesCentralDifference) {
  const Method method = GetParam().method;
  CriterionSetup setup = sampleSetup(GetParam().model);
  setup.options(method).symmetry = Symmetry::Both;
  constexpr double kStep = 1e-5;
  for (double p : {1.0, 0.5}) {
    setup.options(method).lossPower = p;
    for (const Vector2& x : {Vector2{1.0, 0.0}, Vector2{0.7, 0.4}, Vector2{1.35, -0.6}}) {
      const Vector2 g = gradientOf(setup, method, x);
      for (int k = 0; k < 2; ++k) {
        Vector2 up = x;
        Vector2 down = x;
        up[k] += kStep;
        down[k] -= kStep;
        const double difference =
            (valueOf(setup, method, up) - valueOf(setup, method, down)) / (2.0 * kStep);
        // The loss bends sharply where a difference is small: the central difference's
        // h^2 term reaches about 1e-7 of the gradient there.
        EXPECT_NEAR(g[k], difference, 1e-6 * std::max(1.0, std::fabs(difference)))
            << "p " << p << ", component " << k << " at (" << x[0] << ", " << x[1] << ")";
      }
      const ValueAndGradient both =
          criterionValueAndGradient(setup.problem, setup.options(method), method, x);
      EXPECT_EQ(both.value, valueOf(setup, method, x));
    }
  }
}

// Seven items that fit (A, B) = (1.2, -0.4) exactly and one whose Old difficulty moved
// by 1: the square's Haebara minimum is pulled away from the exact constants, the p = 1
// minimum stays near them (each item's loss grows with its curve distance, not with its
// square). Stocking-Lord's loss is per point of the test curve, which every item moves
// alike: it has no such resistance, and the guide says so.
TEST(LossMinimum, OneDriftedItemPullsHaebaraWithPOneLessThanTheSquare) {
  CriterionSetup setup = makeModelSetup(ModelKind::DR, 8);
  fillSampleForms(setup, 11);
  placeOldFromNew(setup, 1.2, -0.4);
  setup.problem.oldForm.b[3] += 1.0f;
  double distance[2];
  for (int k = 0; k < 2; ++k) {
    CriterionOptions options = setup.haebara;
    options.lossPower = k == 0 ? 2.0 : 1.0;
    const CriterionObjective objective(setup.problem, options, Method::Haebara);
    MinimizerOptions minimizer;
    minimizer.maxIterations = 50;
    minimizer.maxStepLength = maxStepLengthFor(Vector2{1.0, 0.0});
    const MinimizerResult result = minimizeCriterion(objective, Vector2{1.0, 0.0}, minimizer);
    const int code = terminationCode(result.termination);
    EXPECT_TRUE(code == 1 || code == 2) << code;
    distance[k] = std::hypot(result.x[0] - 1.2, result.x[1] + 0.4);
  }
  EXPECT_LT(distance[1], distance[0] / 10.0) << distance[0] << " " << distance[1];
}

}  // namespace
}  // namespace varnik::testing
