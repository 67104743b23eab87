// Criteria of forms whose items have different models: every block's items through
// their own model, the terms and the expected score summed over all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/item_blocks.h"
#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"

namespace varnik::testing {
namespace {

constexpr double kDifferenceStep = 1e-5;
constexpr double kDifferenceTolerance = 1e-8;
// The same sums formed in another order.
constexpr double kRoundoff = 1e-13;

bool closeRelative(double actual, double expected, double tolerance) {
  return std::fabs(actual - expected) <= tolerance * std::max(1.0, std::fabs(expected));
}

// The parts' items one after another, each part one block of its model; the grids and
// options of the first part.
CriterionSetup mixedOf(const std::vector<CriterionSetup>& parts) {
  CriterionSetup mixed = parts.at(0);
  LinkingProblem& p = mixed.problem;
  p = LinkingProblem{};
  p.model = ModelKind::MX;
  p.newGrid = parts[0].problem.newGrid;
  p.oldGrid = parts[0].problem.oldGrid;
  p.maxCategories = 1;
  const bool weighted = std::any_of(parts.begin(), parts.end(), [](const CriterionSetup& part) {
    return !part.problem.categoryWeights.empty();
  });
  std::vector<ItemBlock> blocks;
  for (const CriterionSetup& part : parts) {
    const LinkingProblem& q = part.problem;
    ItemBlock block = q.newForm.blocks.at(0);
    block.firstItem = p.itemCount;
    blocks.push_back(block);
    p.itemCount += q.itemCount;
    p.maxCategories = std::max(p.maxCategories, q.maxCategories);
    p.categoryCount.insert(p.categoryCount.end(), q.categoryCount.begin(), q.categoryCount.end());
    for (Form* form : {&p.newForm, &p.oldForm}) {
      const Form& from = form == &p.newForm ? q.newForm : q.oldForm;
      form->a.insert(form->a.end(), from.a.begin(), from.a.end());
      form->b.insert(form->b.end(), from.b.begin(), from.b.end());
      form->c.insert(form->c.end(), from.c.begin(), from.c.end());
    }
    if (!weighted) continue;
    if (q.categoryWeights.empty()) {
      p.categoryWeights.resize(p.categoryWeights.size() + q.newForm.b.size(), 0.0f);
    } else {
      p.categoryWeights.insert(p.categoryWeights.end(), q.categoryWeights.begin(),
                               q.categoryWeights.end());
    }
  }
  packBlocks(blocks);
  p.newForm.blocks = blocks;
  p.oldForm.blocks = blocks;
  return mixed;
}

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

struct MixedCase {
  const char* name;
  std::vector<ModelKind> models;
  bool stockingLord;
};

const MixedCase kCases[] = {
    {"DrGr", {ModelKind::DR, ModelKind::GR}, true},
    {"GrDrPc", {ModelKind::GR, ModelKind::DR, ModelKind::PC}, true},
    {"DrPcNr", {ModelKind::DR, ModelKind::PC, ModelKind::NR}, false},
    {"McDrGr", {ModelKind::MC, ModelKind::DR, ModelKind::GR}, false},
};

CriterionSetup mixedCase(const MixedCase& c) {
  std::vector<CriterionSetup> parts;
  unsigned seed = 3;
  for (ModelKind model : c.models) parts.push_back(sampleSetup(model, seed++));
  return mixedOf(parts);
}

TEST(MixedCriteria, StockingLordIsDefinedWhenEveryBlockDefinesIt) {
  for (const MixedCase& c : kCases) {
    EXPECT_EQ(stockingLordDefined(mixedCase(c).problem), c.stockingLord) << c.name;
  }
}

TEST(MixedCriteria, GradientMatchesCentralDifference) {
  for (const MixedCase& c : kCases) {
    CriterionSetup setup = mixedCase(c);
    setGrid(setup.problem.oldGrid, {-2.5f, -1.0f, 0.0f, 0.75f, 2.0f}, {0.5f, 1.0f, 2.0f, 1.0f, 0.25f});
    setGrid(setup.problem.newGrid, {-2.0f, -0.5f, 1.0f, 2.5f}, {1.0f, 1.5f, 1.0f, 0.5f});
    for (Method method : {Method::Haebara, Method::StockingLord}) {
      if (method == Method::StockingLord && !c.stockingLord) continue;
      setup.options(method).symmetry = Symmetry::Both;
      for (const Vector2& x : {Vector2{1.0, 0.0}, Vector2{0.7, 0.4}, Vector2{1.35, -0.6}}) {
        SCOPED_TRACE(std::string(c.name) + (method == Method::Haebara ? " HA" : " SL") + " at " +
                     std::to_string(x[0]) + ", " + std::to_string(x[1]));
        const Vector2 g = gradientOf(setup, method, x);
        const Vector2 fd = centralDifference(setup, method, x);
        EXPECT_TRUE(closeRelative(g[0], fd[0], kDifferenceTolerance)) << g[0] << " vs " << fd[0];
        EXPECT_TRUE(closeRelative(g[1], fd[1], kDifferenceTolerance)) << g[1] << " vs " << fd[1];
      }
    }
  }
}

// Haebara sums each item's own terms: unstandardized, the mixed value is the sum of its
// parts' values; standardized, each direction is divided by all the parts' terms (DR
// one per item, the others one per category) times the grid's weight sum.
TEST(MixedCriteria, HaebaraSumsThePartsAndStandardizesByAllTheirTerms) {
  const CriterionSetup dr = sampleSetup(ModelKind::DR, 3);  // 3 items: 3 terms
  const CriterionSetup gr = sampleSetup(ModelKind::GR, 4);  // 2 + 3 + 4 categories: 9 terms
  const CriterionSetup nr = sampleSetup(ModelKind::NR, 5);  // 9 terms
  const std::vector<CriterionSetup> parts = {dr, gr, nr};
  const double terms = 3.0 + 9.0 + 9.0;
  const Vector2 x{1.1, 0.2};
  for (Symmetry symmetry : {Symmetry::NewToOld, Symmetry::OldToNew}) {
    CriterionSetup mixed = mixedOf(parts);
    mixed.haebara.symmetry = symmetry;
    mixed.haebara.standardize = false;
    double sum = 0.0;
    for (CriterionSetup part : parts) {
      part.haebara.symmetry = symmetry;
      part.haebara.standardize = false;
      sum += valueOf(part, Method::Haebara, x);
    }
    EXPECT_TRUE(closeRelative(valueOf(mixed, Method::Haebara, x), sum, kRoundoff));
    mixed.haebara.standardize = true;
    const double weightSum = 25.0;  // the default grids: 25 points of weight 1
    EXPECT_TRUE(closeRelative(valueOf(mixed, Method::Haebara, x) * terms * weightSum, sum, kRoundoff));
  }
}

// One DR and one GR item at a single point of the Old grid, by the models' formulas:
// Haebara has the DR item's one term (P of a correct response) and the GR item's three;
// Stocking-Lord compares P_DR + (0 P_0 + 1 P_1 + 2 P_2) on the two forms.
TEST(MixedCriteria, OneDichotomousAndOneGradedItemByHand) {
  CriterionSetup dr = makeModelSetup(ModelKind::DR, 1);
  CriterionSetup gr = makeModelSetup(ModelKind::GR, 1, {3});
  const float drNew[3] = {1.0f, 0.25f, 0.2f}, drOld[3] = {1.2f, 0.0f, 0.15f};
  const float grNew[3] = {0.9f, -0.5f, 0.8f}, grOld[3] = {1.1f, -0.7f, 0.6f};  // a, b1, b2
  for (int f = 0; f < 2; ++f) {
    Form& drForm = f == 0 ? dr.problem.newForm : dr.problem.oldForm;
    Form& grForm = f == 0 ? gr.problem.newForm : gr.problem.oldForm;
    const float* d = f == 0 ? drNew : drOld;
    const float* g = f == 0 ? grNew : grOld;
    drForm.a[0] = d[0];
    drForm.b[0] = d[1];
    drForm.c[0] = d[2];
    grForm.a[0] = g[0];
    grForm.b[1] = g[1];
    grForm.b[2] = g[2];
  }
  CriterionSetup mixed = mixedOf({dr, gr});
  const float theta = 0.3f;
  useSinglePoints(mixed, theta, 0.0f);
  mixed.haebara.symmetry = Symmetry::NewToOld;
  mixed.stockingLord.symmetry = Symmetry::NewToOld;
  const double A = 1.1, B = 0.2, D = static_cast<double>(1.7f), t = theta;  // D as stored
  const auto logistic = [](double z) { return 1.0 / (1.0 + std::exp(-z)); };
  // The New Form placed on the Old scale: a / A, A b + B.
  const auto correct = [&](const float* p, bool placed) {
    const double a = placed ? p[0] / A : p[0];
    const double b = placed ? A * p[1] + B : p[1];
    return p[2] + (1.0 - p[2]) * logistic(D * a * (t - b));
  };
  const auto categories = [&](const float* p, bool placed, double out[3]) {
    const double a = placed ? p[0] / A : p[0];
    const double above1 = logistic(D * a * (t - (placed ? A * p[1] + B : p[1])));
    const double above2 = logistic(D * a * (t - (placed ? A * p[2] + B : p[2])));
    out[0] = 1.0 - above1;
    out[1] = above1 - above2;
    out[2] = above2;
  };
  const double drTarget = correct(drOld, false), drPlaced = correct(drNew, true);
  double grTarget[3], grPlaced[3];
  categories(grOld, false, grTarget);
  categories(grNew, true, grPlaced);
  double haebara = (drTarget - drPlaced) * (drTarget - drPlaced);
  for (int k = 0; k < 3; ++k) haebara += (grTarget[k] - grPlaced[k]) * (grTarget[k] - grPlaced[k]);
  const double scoreTarget = drTarget + grTarget[1] + 2.0 * grTarget[2];
  const double scorePlaced = drPlaced + grPlaced[1] + 2.0 * grPlaced[2];
  const double stockingLord = (scoreTarget - scorePlaced) * (scoreTarget - scorePlaced);
  EXPECT_TRUE(closeRelative(valueOf(mixed, Method::Haebara, Vector2{A, B}), haebara, 1e-12))
      << valueOf(mixed, Method::Haebara, Vector2{A, B}) << " vs " << haebara;
  EXPECT_TRUE(closeRelative(valueOf(mixed, Method::StockingLord, Vector2{A, B}), stockingLord, 1e-12))
      << valueOf(mixed, Method::StockingLord, Vector2{A, B}) << " vs " << stockingLord;
}

}  // namespace
}  // namespace varnik::testing
