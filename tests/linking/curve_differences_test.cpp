/*
 * Checks computeCurveDifferences and listCurveDifferences against values worked out independently
 * in the tests. The computation tests build a small problem, wrap chosen slope and intercept pairs
 * as finished linking results, and compare the returned differences or notes with what those pairs
 * imply. Expected curve differences are weighted root mean squares over the Old grid, recomputed
 * here in double precision. The listing test skips the computation and fills the differences by
 * hand, so it depends only on the formatting.
 */
#include "linking/curve_differences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/run_options.h"
#include "support/problem_builder.h"

namespace varnik {
namespace {

constexpr double kTight = 1e-12;

double logistic(double x) {
  return 1.0 / (1.0 + std::exp(-x));
}

void setGrid(AbilityGrid& grid, std::vector<float> theta, std::vector<float> weight) {
  // The count has to be taken before theta is moved from; read afterwards, the size would no
  // longer be reliable.
  grid.count = static_cast<int>(theta.size());
  grid.theta = std::move(theta);
  grid.weight = std::move(weight);
}

// Final solutions without a search: the moments and the first solutions.
RunResults solutions(std::optional<LinkingSolution> meanMean, LinkingSolution haebara,
                     LinkingSolution stockingLord) {
  // Only the Mean/Mean moments are filled in. Mean/Sigma is left as constructed, which the first
  // test relies on to see a method that was not applied.
  RunResults results;
  results.moments.meanMean = meanMean;
  results.first.haebara.slope = haebara.slope;
  results.first.haebara.intercept = haebara.intercept;
  results.first.stockingLord.slope = stockingLord.slope;
  results.first.stockingLord.intercept = stockingLord.intercept;
  return results;
}

// Two DR items, D = 1, on an Old grid of two points weighted 1 and 3; the New grid is
// left at its default, which the comparison must not use.
LinkingProblem twoDichotomousItems() {
  LinkingProblem problem = testing::makeProblem(ModelKind::DR, 2);
  problem.scaleConstant = 1.0f;
  problem.oldForm.a = {1.0f, 1.0f};
  problem.oldForm.b = {0.0f, 0.5f};
  problem.oldForm.c = {0.0f, 0.25f};
  problem.newForm.a = {2.0f, 1.0f};
  problem.newForm.b = {0.0f, 0.0f};
  problem.newForm.c = {0.0f, 0.25f};
  setGrid(problem.oldGrid, {0.0f, 1.0f}, {1.0f, 3.0f});
  return problem;
}

TEST(CurveDifferences, DichotomousItemsAndTestCurvesAgainstHandComputation) {
  const LinkingProblem problem = twoDichotomousItems();
  // (A, B) = (2, 0.5) places item 1 at slope 1 and location 0.5, item 2 at 0.5 and 0.5;
  // (1, 0) leaves both as they are.
  const RunResults results = solutions(LinkingSolution{1.0, 0.0}, {2.0, 0.5}, {2.0, 0.5});
  const CurveDifferences differences = computeCurveDifferences(problem, {}, results, {});

  const double theta[2] = {0.0, 1.0};
  const double weight[2] = {1.0, 3.0};
  auto old1 = [](double t) { return logistic(t); };
  auto old2 = [](double t) { return 0.25 + 0.75 * logistic(t - 0.5); };
  // New Form parameters after placement by (A, B): the slope is divided by A and the location
  // becomes A * b + B. For item 1 under (2, 0.5) that is 2 / 2 = 1 and 2 * 0 + 0.5 = 0.5.
  struct Placed {
    double slope1, location1, slope2, location2;
  };
  auto expected = [&](const Placed& p, double& item1, double& item2, double& tcc) {
    double s1 = 0.0, s2 = 0.0, st = 0.0;
    for (int i = 0; i < 2; ++i) {
      const double d1 = old1(theta[i]) - logistic(p.slope1 * (theta[i] - p.location1));
      const double d2 =
          old2(theta[i]) - (0.25 + 0.75 * logistic(p.slope2 * (theta[i] - p.location2)));
      s1 += weight[i] * d1 * d1;
      s2 += weight[i] * d2 * d2;
      // The item differences are added before squaring, so opposite signs cancel in the test curve
      // although they count in full for each item.
      st += weight[i] * (d1 + d2) * (d1 + d2);
    }
    // 4 is the sum of the grid weights, 1 + 3. Item 1 at slope 1 and location 0.5 differs by about
    // 0.1225 at theta 0 and 0.1086 at theta 1, giving sqrt((0.0150 + 3 * 0.0118) / 4), about
    // 0.112.
    item1 = std::sqrt(s1 / 4.0);
    item2 = std::sqrt(s2 / 4.0);
    tcc = std::sqrt(st / 4.0);
  };
  double item1, item2, tcc;
  expected({1.0, 0.5, 0.5, 0.5}, item1, item2, tcc);
  // Both methods were given the same solution, so one set of expected values serves for the two.
  for (LinkingMethod method : {LinkingMethod::Haebara, LinkingMethod::StockingLord}) {
    const std::size_t m = static_cast<std::size_t>(method);
    EXPECT_NEAR(differences.items[0][m], item1, kTight);
    EXPECT_NEAR(differences.items[1][m], item2, kTight);
    EXPECT_NEAR(differences.testCurves[m], tcc, kTight);
  }
  // Unmoved: New item 1 has slope 2 against the Old item's 1, item 2 location 0 against 0.5.
  expected({2.0, 0.0, 1.0, 0.0}, item1, item2, tcc);
  const std::size_t mm = static_cast<std::size_t>(LinkingMethod::MeanMean);
  EXPECT_NEAR(differences.items[0][mm], item1, kTight);
  EXPECT_NEAR(differences.items[1][mm], item2, kTight);
  EXPECT_NEAR(differences.testCurves[mm], tcc, kTight);
  // Mean/Sigma was not applied.
  const std::size_t ms = static_cast<std::size_t>(LinkingMethod::MeanSigma);
  // NaN marks a method without a solution. It compares unequal even to itself, so isnan is needed
  // here.
  EXPECT_TRUE(std::isnan(differences.items[0][ms]));
  EXPECT_TRUE(std::isnan(differences.testCurves[ms]));
}

TEST(CurveDifferences, GradedTestCurvesUseTheCategoryWeights) {
  // One item with three categories weighted 0, 1 and 3: the expected score is
  // P*_1 + 2 P*_2 in the boundary curves.
  LinkingProblem problem = testing::makeProblem(ModelKind::GR, 1, {3});
  problem.scaleConstant = 1.0f;
  // Three categories have two boundaries, set at indices 1 and 2; index 0 is not assigned.
  problem.oldForm.a[0] = 1.0f;
  problem.oldForm.b[1] = -0.5f;
  problem.oldForm.b[2] = 0.5f;
  problem.newForm.a[0] = 1.0f;
  problem.newForm.b[1] = -1.0f;
  problem.newForm.b[2] = 1.0f;
  problem.categoryWeights[0] = 0.0f;
  problem.categoryWeights[1] = 1.0f;
  problem.categoryWeights[2] = 3.0f;
  setGrid(problem.oldGrid, {-1.0f, 0.0f, 2.0f}, {1.0f, 2.0f, 1.0f});
  // The two solutions differ on purpose: a result stored under the wrong method would fail the
  // checks below.
  const RunResults results = solutions(std::nullopt, {1.0, 0.0}, {0.5, 0.25});
  const CurveDifferences differences = computeCurveDifferences(problem, {}, results, {});

  // (0.5, 0.25) places the New item at slope 2, boundaries -0.25 and 0.75.
  const double theta[3] = {-1.0, 0.0, 2.0};
  const double weight[3] = {1.0, 2.0, 1.0};
  auto score = [](double slope, double b1, double b2, double t) {
    // The factors are the steps between neighbouring category weights: 1 - 0 = 1 at the first
    // boundary and 3 - 1 = 2 at the second.
    return logistic(slope * (t - b1)) + 2.0 * logistic(slope * (t - b2));
  };
  auto tcc = [&](double slope, double b1, double b2) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double d = score(1.0, -0.5, 0.5, theta[i]) - score(slope, b1, b2, theta[i]);
      sum += weight[i] * d * d;
    }
    return std::sqrt(sum / 4.0);
  };
  EXPECT_NEAR(differences.testCurves[static_cast<std::size_t>(LinkingMethod::Haebara)],
              tcc(1.0, -1.0, 1.0), kTight);
  EXPECT_NEAR(differences.testCurves[static_cast<std::size_t>(LinkingMethod::StockingLord)],
              tcc(2.0, -0.25, 0.75), kTight);
}

TEST(CurveDifferences, NotesNameTheItemsThatDifferMost) {
  LinkingProblem problem = twoDichotomousItems();
  setGrid(problem.newGrid, {0.0f, 1.0f}, {1.0f, 3.0f});
  // The openings also fix how many notes are expected. In "gap" the intercepts 0.5 and 0.7 differ
  // by 0.2 while the slopes agree, which adds the third note; in "drift" the solutions are equal
  // and it must not appear.
  struct Case {
    const char* name;
    LinkingSolution haebara, stockingLord;
    std::vector<std::string> opening;  // of each note, in order
  };
  const Case cases[] = {
      // Both items fit (2, 0.5) only in part: item 2's slope stays at half the Old one's.
      {"drift", {2.0, 0.5}, {2.0, 0.5}, {"The Haebara criterion", "The Stocking-Lord criterion"}},
      {"gap", {2.0, 0.5}, {2.0, 0.7}, {"The Haebara criterion", "The Stocking-Lord criterion",
                                        "The Haebara and Stocking-Lord solutions differ by up to 0.2000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResults results = solutions(std::nullopt, c.haebara, c.stockingLord);
    const CurveDifferences differences = computeCurveDifferences(problem, {}, results, {});
    // A wrong count has to end the test here, since the loop below indexes the notes by the
    // expected count.
    ASSERT_EQ(differences.notes.size(), c.opening.size());
    for (std::size_t i = 0; i < c.opening.size(); ++i) {
      // Searching backwards from position 0 can match only at the start, so a result of 0 means
      // the note begins with this text.
      EXPECT_EQ(differences.notes[i].rfind(c.opening[i], 0), 0u) << differences.notes[i];
    }
  }
  // Old Form = New Form placed by (2, 0.5): nothing to note.
  problem.oldForm.a = {1.0f, 0.5f};
  // New slopes 2 and 1 become 1 and 0.5, and both locations become 0.5. The lower asymptotes
  // already agree, so the curves coincide. This change must follow the loop, whose cases need the
  // forms to differ.
  problem.oldForm.b = {0.5f, 0.5f};
  const RunResults exact = solutions(std::nullopt, {2.0, 0.5}, {2.0, 0.5});
  EXPECT_TRUE(computeCurveDifferences(problem, {}, exact, {}).notes.empty());
}

TEST(CurveDifferences, ListingShowsEveryMethodAndMarksTheOnesNotApplied) {
  const LinkingProblem problem = twoDichotomousItems();
  CurveDifferences differences;
  const double nan = std::nan("");
  // One row for each item and one column for each method; the NaN column should be listed as a
  // dash.
  differences.items = {{0.5, nan, 0.25, 0.125}, {1.0, nan, 0.0, 2.0}};
  differences.testCurves = {0.75, nan, 1.5, 0.0625};
  differences.notes = {"A note."};
  StringOutput listing;
  listCurveDifferences(problem, differences, listing);
  const std::string& text = listing.text();
  EXPECT_NE(text.find("\n\n===[Curve Differences by Methods]===\n"), std::string::npos);
  // The leading newline ties the match to the start of a row, and the exact spacing checks column
  // alignment as well as the six decimals.
  EXPECT_NE(text.find("\n#0001               0.500000             -      0.250000      0.125000"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nTCC                 0.750000             -      1.500000      0.062500"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n\nNote: A note."), std::string::npos);
}

}  // namespace
}  // namespace varnik
