// True-score and observed-score equating on small forms whose tables follow by hand:
// logistic curves at points where they are simple, response probabilities of slope-0
// items, and the textbook's percentile-rank formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "equating/score_equating.h"
#include "equating/scored_form.h"

namespace varnik {
namespace {

constexpr double kTight = 1e-10;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

ScoredItem dichotomous(double a, double b, double c) {
  ScoredItem item;
  item.model = ModelKind::DR;
  item.categories = 2;
  item.slopes = {a};
  item.locations = {b};
  item.asymptote = c;
  item.scores = {0.0, 1.0};
  return item;
}

// GR boundaries or PC steps, categories scored 0 ... K - 1 unless scores are given.
ScoredItem polytomous(ModelKind model, double a, std::vector<double> locations,
                      std::vector<double> scores = {}) {
  ScoredItem item;
  item.model = model;
  item.categories = static_cast<int>(locations.size()) + 1;
  item.slopes = {a};
  item.locations = std::move(locations);
  if (scores.empty()) {
    for (int k = 0; k < item.categories; ++k) scores.push_back(k);
  }
  item.scores = std::move(scores);
  return item;
}

ScoredItem nominal(std::vector<double> slopes, std::vector<double> intercepts) {
  ScoredItem item;
  item.model = ModelKind::NR;
  item.categories = static_cast<int>(slopes.size());
  item.slopes = std::move(slopes);
  item.locations = std::move(intercepts);
  for (int k = 0; k < item.categories; ++k) item.scores.push_back(k);
  return item;
}

ScoredForm formOf(std::vector<ScoredItem> items) {
  ScoredForm form;
  form.items = std::move(items);
  form.scaleConstant = 1.0;
  return form;
}

std::vector<TrueScoreRow> trueTable(const ScoredForm& newForm, const ScoredForm& oldForm,
                                    double A, double B) {
  return equateTrueScores(solveTrueScores(newForm), oldForm, LinkingSolution{A, B});
}

double logistic(double z) { return 1.0 / (1.0 + std::exp(-z)); }

TEST(TrueScoreEquating, NewtonRowsAndTheLimitsOfFormsWithoutLowerAsymptotes) {
  // Two items at b = 0: TCC_New = 2 L(theta) is 1 at theta = 0, placed at A 0 + B = 1 on
  // the Old scale, where the Old items (b = 0 and 1) give L(1) + 1/2.
  const ScoredForm newForm = formOf({dichotomous(1, 0, 0), dichotomous(1, 0, 0)});
  const ScoredForm oldForm = formOf({dichotomous(1, 0, 0), dichotomous(1, 1, 0)});
  const std::vector<TrueScoreRow> rows = trueTable(newForm, oldForm, 2.0, 1.0);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].kind, TrueScoreKind::Limit);
  EXPECT_EQ(rows[0].theta, -kInfinity);
  EXPECT_EQ(rows[0].equated, 0.0);
  EXPECT_EQ(rows[1].kind, TrueScoreKind::Newton);
  EXPECT_NEAR(rows[1].theta, 1.0, kTight);
  EXPECT_NEAR(rows[1].equated, logistic(1.0) + 0.5, kTight);
  EXPECT_EQ(rows[2].kind, TrueScoreKind::Limit);
  EXPECT_EQ(rows[2].theta, kInfinity);
  EXPECT_EQ(rows[2].equated, 2.0);
}

TEST(TrueScoreEquating, ScoresBelowTheLowerAsymptotesFollowKolensLine) {
  // Sum c: New 1.2, Old 0.9. Score 1 is below 1.2: 1 x 0.9 / 1.2. Score 2 solves
  // 3 (0.4 + 0.6 L) = 2, L = 4/9, theta = ln(0.8); the Old Form there gives
  // 3 (0.3 + 0.7 x 4/9).
  const ScoredForm newForm = formOf({dichotomous(1, 0, 0.4), dichotomous(1, 0, 0.4), dichotomous(1, 0, 0.4)});
  const ScoredForm oldForm = formOf({dichotomous(1, 0, 0.3), dichotomous(1, 0, 0.3), dichotomous(1, 0, 0.3)});
  const std::vector<TrueScoreRow> rows = trueTable(newForm, oldForm, 1.0, 0.0);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].kind, TrueScoreKind::Low);
  EXPECT_EQ(rows[0].equated, 0.0);
  EXPECT_EQ(rows[1].kind, TrueScoreKind::Low);
  EXPECT_NEAR(rows[1].equated, 0.75, kTight);
  EXPECT_EQ(rows[2].kind, TrueScoreKind::Newton);
  EXPECT_NEAR(rows[2].theta, std::log(0.8), kTight);
  EXPECT_NEAR(rows[2].equated, 3.0 * (0.3 + 0.7 * 4.0 / 9.0), kTight);
  EXPECT_EQ(rows[3].kind, TrueScoreKind::Limit);
  EXPECT_EQ(rows[3].equated, 3.0);
}

TEST(TrueScoreEquating, PolytomousItemsEquateByTheirOwnModels) {
  struct Case {
    const char* name;
    ScoredItem newItem;
    double newTheta;  // where the New item's expected score is 1
  };
  // GR boundaries -1 and 1: L(theta + 1) + L(theta - 1) = 1 at 0. PC steps 0 and 1: the
  // exponents 0, theta, 2 theta - 1 are 0, 1/2, 0 at 1/2, so categories 0 and 2 tie. NR
  // slopes 0, 1, 2 and intercepts 0, 1/2, 0: categories 0 and 2 tie at 0.
  const Case cases[] = {
      {"GR", polytomous(ModelKind::GR, 1, {-1, 1}), 0.0},
      {"PC", polytomous(ModelKind::PC, 1, {0, 1}), 0.5},
      {"NR", nominal({0, 1, 2}, {0, 0.5, 0}), 0.0},
  };
  // The Old item: PC with steps 0 and 0, exponents 0, t, 2t, at t = theta + 1/2.
  const ScoredForm oldForm = formOf({polytomous(ModelKind::PC, 1, {0, 0})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TrueScoreRow> rows = trueTable(formOf({c.newItem}), oldForm, 1.0, 0.5);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].kind, TrueScoreKind::Newton);
    const double t = c.newTheta + 0.5;
    EXPECT_NEAR(rows[1].theta, t, kTight);
    EXPECT_NEAR(rows[1].equated,
                (std::exp(t) + 2.0 * std::exp(2.0 * t)) / (1.0 + std::exp(t) + std::exp(2.0 * t)), kTight);
    EXPECT_EQ(rows[0].kind, TrueScoreKind::Limit);
    EXPECT_EQ(rows[2].kind, TrueScoreKind::Limit);
    EXPECT_EQ(rows[2].equated, 2.0);
  }
}

TEST(TrueScoreEquating, AFlatStartStillFindsTheRoot) {
  // A steep item far from the start: Newton's first steps from 0 overshoot, the bracket
  // keeps them inside.
  const ScoredForm newForm = formOf({dichotomous(40, 6, 0), dichotomous(40, 6, 0)});
  const std::vector<TrueScoreRow> rows = trueTable(newForm, newForm, 1.0, 0.0);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].kind, TrueScoreKind::Newton);
  EXPECT_NEAR(rows[1].theta, 6.0, kTight);
  EXPECT_NEAR(rows[1].equated, 1.0, kTight);
}

TEST(ObservedScoreEquating, LordWingerskyRecursionOverCategories) {
  struct Case {
    const char* name;
    ScoredForm form;
    std::vector<double> expected;
  };
  // Slope-0 items answer with fixed probabilities: the DR item right with c + (1 - c)/2,
  // the PC item in each category with 1/3. Scores 0, 2, 3 leave raw score 1 to the DR item.
  const Case cases[] = {
      {"two DR items, p = 1/2 and 4/5", formOf({dichotomous(0, 0, 0), dichotomous(0, 0, 0.6)}),
       {0.1, 0.5, 0.4}},
      {"DR and PC scored 0 1 2", formOf({dichotomous(0, 0, 0), polytomous(ModelKind::PC, 0, {0, 0})}),
       {1.0 / 6, 1.0 / 3, 1.0 / 3, 1.0 / 6}},
      {"DR and PC scored 0 2 3",
       formOf({dichotomous(0, 0, 0), polytomous(ModelKind::PC, 0, {0, 0}, {0, 2, 3})}),
       {1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 3, 1.0 / 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> f = rawScoreDistribution(c.form, {-1.0, 2.0}, {0.25, 0.75});
    ASSERT_EQ(f.size(), c.expected.size());
    for (std::size_t s = 0; s < f.size(); ++s) EXPECT_NEAR(f[s], c.expected[s], kTight) << s;
  }
  // At theta = 0 with b = 0: right with 1/2 and 0.6 + 0.4 / 2.
  const ScoredForm form = formOf({dichotomous(1, 0, 0), dichotomous(1, 0, 0.6)});
  const std::vector<double> f = rawScoreDistribution(form, {0.0}, {1.0});
  EXPECT_NEAR(f[0], 0.1, kTight);
  EXPECT_NEAR(f[1], 0.5, kTight);
  EXPECT_NEAR(f[2], 0.4, kTight);
}

TEST(ObservedScoreEquating, AMixedFormPlacedOnAnotherScaleEquatesToItself) {
  // 3PL and GR items side by side, each by its own model; the Old Form is the New Form at
  // A = 1.5, B = 0.25 (a / A, A b + B), so both tables give every score back.
  const double A = 1.5, B = 0.25;
  const ScoredForm newForm = formOf({dichotomous(1.2, -0.4, 0.2), polytomous(ModelKind::GR, 0.9, {-1.0, 0.3, 1.1}),
                                     dichotomous(0.8, 0.6, 0.15), polytomous(ModelKind::GR, 1.4, {-0.2, 0.9})});
  const ScoredForm oldForm = formOf({dichotomous(1.2 / A, A * -0.4 + B, 0.2),
                                     polytomous(ModelKind::GR, 0.9 / A, {A * -1.0 + B, A * 0.3 + B, A * 1.1 + B}),
                                     dichotomous(0.8 / A, A * 0.6 + B, 0.15),
                                     polytomous(ModelKind::GR, 1.4 / A, {A * -0.2 + B, A * 0.9 + B})});
  const std::vector<TrueScoreRow> rows = trueTable(newForm, oldForm, A, B);
  ASSERT_EQ(rows.size(), 8u);  // 0 ... 1 + 3 + 1 + 2
  for (const TrueScoreRow& row : rows) EXPECT_NEAR(row.equated, row.score, 1e-9) << row.score;
  AbilityGrid grid;
  grid.count = 5;
  grid.theta = {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f};
  grid.weight = {1.0f, 4.0f, 6.0f, 4.0f, 1.0f};
  const ObservedScoreTable table = equateObservedScores(newForm, oldForm, grid, grid, LinkingSolution{A, B}, 0.3);
  ASSERT_EQ(table.equated.size(), 8u);
  for (std::size_t x = 0; x < table.equated.size(); ++x) EXPECT_NEAR(table.equated[x], x, 1e-9) << x;
  // Each population's weights are divided by their sum (16).
  double total = 0.0;
  for (double f : table.newForm.population1) total += f;
  EXPECT_NEAR(total, 1.0, 1e-12);
}

TEST(ObservedScoreEquating, PercentileRanksAndTheirInverse) {
  // f = (1/4, 1/2, 1/4) onto g = (1/2, 1/2): P = 1/8, 1/2, 7/8; y = 0, 1, 1;
  // e = (1/8) / (1/2) - 1/2, (1/2 - 1/2) / (1/2) + 1/2, (7/8 - 1/2) / (1/2) + 1/2.
  const std::vector<double> e = equipercentile({0.25, 0.5, 0.25}, {0.5, 0.5}, 0);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_NEAR(e[0], -0.25, kTight);
  EXPECT_NEAR(e[1], 0.5, kTight);
  EXPECT_NEAR(e[2], 1.25, kTight);
  // The same distribution on both sides returns every score; an Old Form from 2 shifts it.
  const std::vector<double> same = equipercentile({0.2, 0.3, 0.5}, {0.2, 0.3, 0.5}, 2);
  for (std::size_t x = 0; x < same.size(); ++x) EXPECT_NEAR(same[x], 2.0 + x, kTight);
}

TEST(ObservedScoreEquating, MomentsOfAScoreDistribution) {
  const ScoreMoments m = scoreMoments({0.0, 1.0, 2.0}, {0.25, 0.5, 0.25});
  EXPECT_NEAR(m.mean, 1.0, kTight);
  EXPECT_NEAR(m.sd, std::sqrt(0.5), kTight);
  EXPECT_NEAR(m.skewness, 0.0, kTight);
  EXPECT_NEAR(m.kurtosis, 2.0, kTight);  // m4 / m2^2 = 0.5 / 0.25
  // Unnormalized weights give the same moments; a skewed case: values 0, 1 with 3/4, 1/4.
  const ScoreMoments skewed = scoreMoments({0.0, 1.0}, {3.0, 1.0});
  EXPECT_NEAR(skewed.mean, 0.25, kTight);
  EXPECT_NEAR(skewed.sd, std::sqrt(0.1875), kTight);
  // (1 - 2p) / sqrt(p q) for a Bernoulli p = 1/4.
  EXPECT_NEAR(skewed.skewness, 0.5 / std::sqrt(0.1875), kTight);
}

}  // namespace
}  // namespace varnik
