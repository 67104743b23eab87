#include "linking/jackknife.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/model_facts.h"
#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"
#include "linking/moment_methods.h"
#include "numerics/minimizer.h"
#include "numerics/thread_pool.h"

namespace varnik {
namespace {

using testing::CriterionSetup;

constexpr double kTight = 1e-12;
// Replicates of an exact fit agree to where the minimizer stops: it ends at a relative
// gradient of eps^(1/3), about 6e-6, which on the flat standardized criteria of these
// small forms leaves A and B up to a few 1e-4 from the exact solution.
constexpr double kMinimizerTolerance = 5e-4;

constexpr ModelKind kModels[] = {ModelKind::DR, ModelKind::GR, ModelKind::PC, ModelKind::NR,
                                 ModelKind::MC};

const char* nameOf(ModelKind model) {
  return modelFacts(model).keyword;
}

// Eight items of every model; MC items count observed categories.
CriterionSetup eightItems(ModelKind model, unsigned seed) {
  const std::vector<int> categories = {2, 3, 4, 3, 2, 4, 3, 3};
  CriterionSetup setup = testing::makeModelSetup(model, 8, categories);
  testing::fillSampleForms(setup, seed);
  return setup;
}

// The moment selection the reader leaves: the first selectable category alone.
std::vector<int> defaultSelection(const LinkingProblem& problem) {
  if (!modelFacts(problem.model).hasMomentSelection) return {};
  std::vector<int> selection(rowStride(problem.model, problem.maxCategories), 0);
  selection[static_cast<std::size_t>(1 - firstSelectableCategory(problem.model))] = 1;
  return selection;
}

// What the run would hand the jackknife: the moment and first solutions of the setup.
struct FullRun {
  explicit FullRun(const CriterionSetup& s) : setup(s), selection(defaultSelection(s.problem)) {
    StringOutput listing;
    WarningLog warnings;
    results.moments = computeMomentSolutions(setup.problem, selection, listing, warnings);
    for (Method method : {Method::Haebara, Method::StockingLord}) {
      if (method == Method::StockingLord && !modelFacts(setup.problem.model).hasStockingLord) break;
      const CriterionObjective objective(setup.problem, setup.options(method), method);
      MinimizerOptions options;
      options.maxIterations = 20;
      options.maxStepLength = maxStepLengthFor(Vector2{1.0, 0.0});
      const MinimizerResult result = minimizeCriterion(objective, Vector2{1.0, 0.0}, options);
      SolutionRecord& record =
          method == Method::Haebara ? results.first.haebara : results.first.stockingLord;
      record.slope = result.x[0];
      record.intercept = result.x[1];
      record.termCode = terminationCode(result.termination);
    }
  }
  JackknifeResults jackknife(int threadCount = 1) const {
    ThreadPool threads(threadCount);
    const CriteriaOptions criteria{setup.haebara, setup.stockingLord};
    const JackknifeInputs inputs{setup.problem, selection, criteria, Vector2{1.0, 0.0}, 20};
    return runJackknife(inputs, results, threads);
  }
  CriterionSetup setup;
  std::vector<int> selection;
  RunResults results;
};

TEST(JackknifeProblems, LeavingAnItemOutGivesTheCriteriaOfTheFormsBuiltWithoutIt) {
  const Vector2 x{1.1, -0.2};
  for (const testing::Criterion& criterion : testing::allCriteria()) {
    SCOPED_TRACE(testing::criterionName(criterion));
    const CriterionSetup setup = testing::sampleSetup(criterion.model);
    for (int item = 0; item < setup.problem.itemCount; ++item) {
      SCOPED_TRACE(item);
      const CriterionSetup expected = testing::withoutItem(setup, item);
      const LinkingProblem replicate = withoutItem(setup.problem, item);
      EXPECT_EQ(replicate.itemCount, setup.problem.itemCount - 1);
      EXPECT_EQ(replicate.categoryCount, expected.problem.categoryCount);
      const double want = testing::valueOf(expected, criterion.method, x);
      EXPECT_NEAR(criterionValue(replicate, setup.options(criterion.method), criterion.method, x),
                  want, kTight * std::fabs(want));
    }
  }
}

TEST(JackknifeProblems, AnItemAloneIsTheProblemWithoutEveryOtherItem) {
  const Vector2 x{0.9, 0.3};
  for (ModelKind model : kModels) {
    SCOPED_TRACE(nameOf(model));
    CriterionSetup setup = testing::sampleSetup(model);
    setup.problem.newForm.identifiers = {"I1", "I2", "I3"};
    setup.problem.newForm.identifiers.resize(static_cast<std::size_t>(setup.problem.itemCount));
    const LinkingProblem alone = withItemAlone(setup.problem, 1);
    EXPECT_EQ(alone.newForm.identifiers, std::vector<std::string>{"I2"});
    EXPECT_EQ(withoutItem(setup.problem, 1).newForm.identifiers[0], "I1");
    LinkingProblem rest = setup.problem;
    while (rest.itemCount > 2) rest = withoutItem(rest, 2);  // the items after item 1
    rest = withoutItem(rest, 0);
    ASSERT_EQ(alone.itemCount, 1);
    EXPECT_EQ(alone.categoryCount, rest.categoryCount);
    EXPECT_EQ(alone.newForm.a, rest.newForm.a);
    EXPECT_EQ(alone.oldForm.b, rest.oldForm.b);
    EXPECT_EQ(alone.oldForm.c, rest.oldForm.c);
    EXPECT_EQ(alone.categoryWeights, rest.categoryWeights);
    EXPECT_EQ(criterionValue(alone, setup.haebara, Method::Haebara, x),
              criterionValue(rest, setup.haebara, Method::Haebara, x));
  }
}

TEST(JackknifeProblems, GroupsTakeTheirLinkedMembersAndEveryOtherItemAlone) {
  const std::vector<std::string> identifiers = {"A", "B", "C", "D", "E"};
  // R's only member was left out by EX: R is gone; Q's members come in item order.
  const std::vector<RunOptions::ItemGroup> given = {{"Q", {"D", "B"}}, {"R", {"X"}}};
  const std::vector<ItemGroup> groups = jackknifeGroups(identifiers, given);
  ASSERT_EQ(groups.size(), 4u);
  const std::vector<std::string> names = {"A", "Q", "C", "E"};
  const std::vector<std::vector<int>> items = {{0}, {1, 3}, {2}, {4}};
  for (std::size_t g = 0; g < groups.size(); ++g) {
    EXPECT_EQ(groups[g].name, names[g]);
    EXPECT_EQ(groups[g].items, items[g]);
  }
  EXPECT_TRUE(jackknifeGroups(identifiers, {}).empty());

  // Without a group's items is without each of them in turn.
  for (ModelKind model : kModels) {
    SCOPED_TRACE(nameOf(model));
    const CriterionSetup setup = eightItems(model, 5);
    const LinkingProblem both = withoutItems(setup.problem, {1, 5});
    const LinkingProblem each = withoutItem(withoutItem(setup.problem, 5), 1);
    EXPECT_EQ(both.itemCount, 6);
    EXPECT_EQ(both.categoryCount, each.categoryCount);
    EXPECT_EQ(both.newForm.a, each.newForm.a);
    EXPECT_EQ(both.newForm.b, each.newForm.b);
    EXPECT_EQ(both.oldForm.c, each.oldForm.c);
    EXPECT_EQ(both.categoryWeights, each.categoryWeights);
  }
}

// Worked by hand: values 1, 2, 4 have mean 7/3 and squared deviations 16/9, 1/9 and
// 25/9, summing to 14/3; SE = sqrt(2/3 * 14/3) = sqrt(28) / 3.
TEST(JackknifeStatistics, TheErrorOfThreeValuesByHand) {
  const JackknifeStatistic three = jackknifeStatistic({1.0, 2.0, 4.0});
  EXPECT_NEAR(three.mean, 7.0 / 3.0, kTight);
  EXPECT_NEAR(three.error, std::sqrt(28.0) / 3.0, kTight);
  EXPECT_TRUE(std::isnan(jackknifeStatistic({1.5}).error));
  EXPECT_EQ(jackknifeStatistic({1.5}).mean, 1.5);
  EXPECT_TRUE(std::isnan(jackknifeStatistic({}).mean));
}

// Three DR items, New slopes 1, 2, 3 and Old slopes 1, 1, 2, New difficulties 0 and Old
// difficulties 0, 0.5, 1. Mean/Mean without item 1, 2, 3: A = 5/3, 4/3, 3/2 (mean 3/2,
// SE = sqrt(2/3 * 2/36) = 1/sqrt(27)) and B = mean Old difficulty = 0.75, 0.5, 0.25
// (mean 0.5, SE = sqrt(2/3 * 1/8) = sqrt(1/12)). On the default grid (25 points from -3
// to 3, weights 1) theta has mean 0 and mean square 3.25, so SE.Scale^2 = 3.25 SE_A^2 +
// SE_B^2. Mean/Sigma divides by the SD of the New difficulties, 0: never applied.
TEST(JackknifeStatistics, MeanMeanReplicatesOfThreeItemsByHand) {
  CriterionSetup setup = testing::makeModelSetup(ModelKind::DR, 3);
  setup.problem.newForm.a = {1.0f, 2.0f, 3.0f};
  setup.problem.oldForm.a = {1.0f, 1.0f, 2.0f};
  setup.problem.oldForm.b = {0.0f, 0.5f, 1.0f};
  const FullRun run(setup);
  const JackknifeResults jackknife = run.jackknife();
  const MethodJackknife& meanMean = jackknife.methods[0];
  const double slopes[] = {5.0 / 3.0, 4.0 / 3.0, 1.5};
  const double intercepts[] = {0.75, 0.5, 0.25};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(meanMean.replicates[j].solution.slope, slopes[j], kTight);
    EXPECT_NEAR(meanMean.replicates[j].solution.intercept, intercepts[j], kTight);
  }
  EXPECT_EQ(meanMean.used, 3);
  EXPECT_EQ(meanMean.leftOut, 0);
  EXPECT_NEAR(meanMean.meanSlope, 1.5, kTight);
  EXPECT_NEAR(meanMean.errorSlope, 1.0 / std::sqrt(27.0), kTight);
  EXPECT_NEAR(meanMean.meanIntercept, 0.5, kTight);
  EXPECT_NEAR(meanMean.errorIntercept, std::sqrt(1.0 / 12.0), kTight);
  EXPECT_NEAR(meanMean.errorScale, std::sqrt(3.25 / 27.0 + 1.0 / 12.0), kTight);

  const MethodJackknife& meanSigma = jackknife.methods[1];
  EXPECT_FALSE(meanSigma.full.has_value());
  EXPECT_EQ(meanSigma.used, 0);
  EXPECT_EQ(meanSigma.leftOut, 3);
  EXPECT_TRUE(std::isnan(meanSigma.errorSlope));
  for (const Replicate& replicate : meanSigma.replicates) {
    EXPECT_EQ(replicate.status, Replicate::Status::NotApplied);
  }
}

TEST(JackknifeStatistics, ScaleDistanceIsTheWeightedRootMeanSquare) {
  AbilityGrid grid;
  testing::setGrid(grid, {-1.0f, 0.0f, 2.0f}, {1.0f, 2.0f, 1.0f});
  // dA = 0.5, dB = 0.25: differences -0.25, 0.25, 1.25; (0.0625 + 2 * 0.0625 + 1.5625) / 4.
  EXPECT_NEAR(scaleDistance(grid, 0.5, 0.25), std::sqrt(1.75 / 4.0), kTight);
  testing::setGrid(grid, {-1.0f, 1.0f}, {1.0f, -1.0f});
  EXPECT_TRUE(std::isnan(scaleDistance(grid, 1.0, 0.0)));
}

TEST(JackknifeStatistics, FlagsMovesBeyondTwiceTheTypicalMoveOfTheOthers) {
  EXPECT_TRUE(isFlaggedMove(0.0201, 0.01));
  EXPECT_FALSE(isFlaggedMove(0.0199, 0.01));
  // Others that agree exactly make any move that is not negligible stand out.
  EXPECT_TRUE(isFlaggedMove(0.001, 0.0));
  EXPECT_FALSE(isFlaggedMove(0.0009, 0.0));
  // No typical move (fewer than two other replicates) and no move flag nothing.
  EXPECT_FALSE(isFlaggedMove(0.1, std::nan("")));
  EXPECT_FALSE(isFlaggedMove(std::nan(""), 0.01));
}

// Four Mean/Mean replicates on a grid where the distance is |dB| (one point at 0):
// intercepts 0, 0.1, -0.1 and 1. Without the last, the others' mean is 0 and their
// distances 0, 0.1, 0.1: typical move sqrt(0.02 / 3). Without the first, the others
// (0.1, -0.1, 1) have mean 1/3 and distances 7/30, 13/30, 2/3.
TEST(JackknifeStatistics, TypicalMovesLeaveTheItemOut) {
  CriterionSetup setup = testing::makeModelSetup(ModelKind::DR, 4);
  setup.problem.newForm.a = {1.0f, 1.0f, 1.0f, 1.0f};
  setup.problem.oldForm.a = setup.problem.newForm.a;
  testing::setGrid(setup.problem.oldGrid, {0.0f}, {1.0f});
  // B without item j = mean of the other Old difficulties: 0, 0.1, -0.1, 1 for
  // difficulties d - 3 x (0, 0.1, -0.1, 1) with their sum 3 d = 3.
  const float difficulties[] = {1.0f, 0.7f, 1.3f, -2.0f};
  for (int j = 0; j < 4; ++j) setup.problem.oldForm.b[j] = difficulties[j];
  const MethodJackknife meanMean = FullRun(setup).jackknife().methods[0];
  const double intercepts[] = {0.0, 0.1, -0.1, 1.0};
  for (int j = 0; j < 4; ++j) {
    ASSERT_NEAR(meanMean.replicates[j].solution.intercept, intercepts[j], 1e-6);
  }
  EXPECT_NEAR(meanMean.typicalMoves[3], std::sqrt(0.02 / 3.0), 1e-6);
  const double first = std::sqrt((49.0 + 169.0 + 400.0) / 900.0 / 3.0);
  EXPECT_NEAR(meanMean.typicalMoves[0], first, 1e-6);
  // The full Mean/Mean intercept is the mean Old difficulty, 0.25.
  EXPECT_NEAR(meanMean.moves[3], 0.75, 1e-6);
  EXPECT_TRUE(meanMean.flags[3]);
  EXPECT_FALSE(meanMean.flags[0]);
  // Moves 0.25, 0.15, 0.35, 0.75: the medians of the other three are 0.35, 0.35, 0.25 and
  // 0.25, so only 0.75 exceeds 2.65 times its median (0.6625).
  const double medians[] = {0.35, 0.35, 0.25, 0.25};
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(meanMean.medianMoves[j], medians[j], 1e-6);
    EXPECT_EQ(meanMean.medianFlags[j], j == 3) << j;
  }
}

TEST(JackknifeStatistics, TheMedianOfTheOtherMoves) {
  const double nan = std::nan("");
  struct Case {
    std::vector<double> moves;
    std::vector<double> medians;
  };
  const std::vector<Case> cases = {
      // Four others (even): the mean of the middle two; ties give the same others.
      {{5.0, 1.0, 3.0, 3.0, 2.0}, {2.5, 3.0, 2.5, 2.5, 3.0}},
      // A replicate left out (NaN) is no other and has no median; two others are enough.
      {{1.0, nan, 4.0, 2.0}, {3.0, nan, 1.5, 2.5}},
      // One other is not.
      {{1.0, 2.0, nan}, {nan, nan, nan}},
  };
  for (const Case& c : cases) {
    const std::vector<double> medians = medianOfOthers(c.moves);
    ASSERT_EQ(medians.size(), c.medians.size());
    for (std::size_t j = 0; j < medians.size(); ++j) {
      if (std::isnan(c.medians[j])) {
        EXPECT_TRUE(std::isnan(medians[j])) << j;
      } else {
        EXPECT_DOUBLE_EQ(medians[j], c.medians[j]) << j;
      }
    }
  }
  EXPECT_TRUE(isFlaggedAgainstMedian(0.0301, 0.01, 3.0));
  EXPECT_FALSE(isFlaggedAgainstMedian(0.0299, 0.01, 3.0));
  EXPECT_FALSE(isFlaggedAgainstMedian(0.0009, 0.0, 3.0));
  EXPECT_FALSE(isFlaggedAgainstMedian(0.1, nan, 3.0));
}

TEST(JackknifeRuns, AnExactTransformationGivesEveryReplicateTheSameSolution) {
  for (ModelKind model : kModels) {
    SCOPED_TRACE(nameOf(model));
    CriterionSetup setup = eightItems(model, 11);
    testing::placeOldFromNew(setup, 1.2, -0.3);
    const JackknifeResults jackknife = FullRun(setup).jackknife();
    for (int m = 0; m < kLinkingMethodCount; ++m) {
      const MethodJackknife& method = jackknife.methods[m];
      SCOPED_TRACE(m);
      EXPECT_EQ(method.defined, m < 3 || modelFacts(model).hasStockingLord);
      if (!method.defined) continue;
      EXPECT_EQ(method.used, 8);
      for (const Replicate& replicate : method.replicates) {
        EXPECT_NEAR(replicate.solution.slope, 1.2, kMinimizerTolerance);
        EXPECT_NEAR(replicate.solution.intercept, -0.3, kMinimizerTolerance);
      }
      EXPECT_LT(method.errorSlope, kMinimizerTolerance);
      EXPECT_LT(method.errorIntercept, kMinimizerTolerance);
      EXPECT_LT(method.errorScale, kMinimizerTolerance);
      for (bool flag : method.flags) EXPECT_FALSE(flag);
    }
  }
}

// Twelve DR items, the Old Form an exact transformation with small item-level noise,
// except that item 5's difficulty drifted by 0.8 on the Old scale.
TEST(JackknifeRuns, ADriftedItemIsTheOneFlagged) {
  CriterionSetup setup = testing::makeModelSetup(ModelKind::DR, 12);
  testing::fillSampleForms(setup, 5);
  testing::placeOldFromNew(setup, 1.1, 0.2);
  const float noise[] = {0.03f, -0.02f, 0.01f, -0.04f, 0.0f, 0.02f,
                         -0.01f, 0.04f, -0.03f, 0.01f, 0.02f, -0.02f};
  for (int j = 0; j < 12; ++j) setup.problem.oldForm.b[j] += noise[j];
  setup.problem.oldForm.b[4] += 0.8f;
  const JackknifeResults jackknife = FullRun(setup).jackknife();
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    SCOPED_TRACE(m);
    const MethodJackknife& method = jackknife.methods[m];
    for (int j = 0; j < 12; ++j) EXPECT_EQ(method.flags[j], j == 4) << "item " << j + 1;
  }
}

TEST(JackknifeRuns, ParallelReplicatesAreIdenticalOnOneAndThreeThreads) {
  CriterionSetup setup = eightItems(ModelKind::GR, 3);
  testing::placeOldFromNew(setup, 0.9, 0.4);
  for (int j = 0; j < 8; ++j) setup.problem.oldForm.a[j] *= 1.0f + 0.05f * static_cast<float>(j % 3);
  const FullRun run(setup);
  const JackknifeResults serial = run.jackknife(1);
  const JackknifeResults threaded = run.jackknife(3);
  auto same = [](double first, double second) {
    return std::memcmp(&first, &second, sizeof first) == 0;
  };
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const MethodJackknife& one = serial.methods[m];
    const MethodJackknife& three = threaded.methods[m];
    for (std::size_t j = 0; j < one.replicates.size(); ++j) {
      EXPECT_TRUE(same(one.replicates[j].solution.slope, three.replicates[j].solution.slope));
      EXPECT_TRUE(same(one.replicates[j].solution.intercept, three.replicates[j].solution.intercept));
      EXPECT_TRUE(same(one.moves[j], three.moves[j]));
    }
    EXPECT_TRUE(same(one.errorSlope, three.errorSlope));
    EXPECT_TRUE(same(one.errorIntercept, three.errorIntercept));
    EXPECT_TRUE(same(one.errorScale, three.errorScale));
  }
  EXPECT_EQ(jackknifeTable(serial), jackknifeTable(threaded));
}

// ---- Which replicates count ----

MinimizerResult endedWith(Termination termination, double slope, double intercept, double value = 0.5) {
  MinimizerResult result;
  result.x = Vector2{slope, intercept};
  result.value = value;
  result.termination = termination;
  return result;
}

TEST(JackknifeCounting, AReplicateWithoutAMinimumIsRestartedOnceFromTheFullSolution) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    MinimizerResult first;
    std::optional<LinkingSolution> full;
    Termination second;      // what the restart ends with
    bool restarted;
    Replicate::Status status;
    int termCode;
    double slope;            // of the replicate's solution
  };
  const LinkingSolution full{1.25, -0.5};
  const Case cases[] = {
      {"gradient small", endedWith(Termination::GradientSmall, 1.1, 0.1), full,
       Termination::GradientSmall, false, Replicate::Status::Used, 1, 1.1},
      {"step small", endedWith(Termination::StepSmall, 1.1, 0.1), full, Termination::GradientSmall,
       false, Replicate::Status::Used, 2, 1.1},
      {"no lower point, restart reaches a minimum", endedWith(Termination::NoLowerPoint, 1.1, 0.1),
       full, Termination::GradientSmall, true, Replicate::Status::Used, 1, 1.3},
      {"no lower point twice", endedWith(Termination::NoLowerPoint, 1.1, 0.1), full,
       Termination::NoLowerPoint, true, Replicate::Status::Excluded, 3, 1.3},
      {"iteration limit, restart ends on a small step",
       endedWith(Termination::IterationLimit, 1.1, 0.1), full, Termination::StepSmall, true,
       Replicate::Status::Used, 2, 1.3},
      {"maximum steps, restart at the limit", endedWith(Termination::MaxStepsRepeated, 9.0, 9.0),
       full, Termination::IterationLimit, true, Replicate::Status::Excluded, 4, 1.3},
      {"code 1 at a value off the numbers", endedWith(Termination::GradientSmall, 1.1, 0.1, nan),
       full, Termination::GradientSmall, true, Replicate::Status::Used, 1, 1.3},
      {"no full solution to restart from", endedWith(Termination::NoLowerPoint, 1.1, 0.1),
       std::nullopt, Termination::GradientSmall, false, Replicate::Status::Excluded, 3, 1.1},
      {"full solution off the numbers", endedWith(Termination::NoLowerPoint, 1.1, 0.1),
       LinkingSolution{nan, 0.0}, Termination::GradientSmall, false, Replicate::Status::Excluded, 3,
       1.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    Vector2 restartPoint{};
    const Replicate replicate = countedReplicate(c.first, c.full, [&](const Vector2& start) {
      ++calls;
      restartPoint = start;
      return endedWith(c.second, 1.3, -0.4);
    });
    EXPECT_EQ(calls, c.restarted ? 1 : 0);
    if (c.restarted) {
      EXPECT_EQ(restartPoint[0], c.full->slope);
      EXPECT_EQ(restartPoint[1], c.full->intercept);
      EXPECT_EQ(replicate.firstTermCode, terminationCode(c.first.termination));
    }
    EXPECT_EQ(replicate.restarted, c.restarted);
    EXPECT_EQ(replicate.status, c.status);
    EXPECT_EQ(replicate.termCode, c.termCode);
    EXPECT_EQ(replicate.solution.slope, c.slope);
  }
}

// Replicates that start far from the solution with too few iterations end at the limit;
// restarted from the full solution they converge, count, and give the SE of replicates
// minimized separately from near the solution with room to converge.
TEST(JackknifeRuns, ReplicatesCutShortCountAfterARestartAndGiveTheSeparateRunsError) {
  for (ModelKind model : {ModelKind::DR, ModelKind::GR, ModelKind::NR}) {
    SCOPED_TRACE(nameOf(model));
    CriterionSetup setup = eightItems(model, 7);
    testing::placeOldFromNew(setup, 1.15, 0.2);
    for (int j = 0; j < 8; ++j) setup.problem.oldForm.a[j] *= 1.0f + 0.04f * static_cast<float>(j % 3 - 1);
    const FullRun run(setup);
    ThreadPool threads(1);
    const CriteriaOptions criteria{setup.haebara, setup.stockingLord};
    const JackknifeInputs farStart{setup.problem, run.selection, criteria, Vector2{4.0, 3.0}, 3};
    const JackknifeResults jackknife = runJackknife(farStart, run.results, threads);
    for (LinkingMethod m : {LinkingMethod::Haebara, LinkingMethod::StockingLord}) {
      const MethodJackknife& method = jackknife.methods[static_cast<std::size_t>(m)];
      if (!method.defined) continue;
      SCOPED_TRACE(kMethodKeywords[static_cast<int>(m)]);
      EXPECT_EQ(method.restarted, 8);
      EXPECT_EQ(method.restartedCounted, 8);
      EXPECT_EQ(method.used, 8);
      const Method criterion = m == LinkingMethod::Haebara ? Method::Haebara : Method::StockingLord;
      std::vector<double> slopes, intercepts;
      for (int j = 0; j < 8; ++j) {
        const Replicate& replicate = method.replicates[static_cast<std::size_t>(j)];
        EXPECT_EQ(replicate.firstTermCode, terminationCode(Termination::IterationLimit));
        const LinkingProblem without = withoutItem(setup.problem, j);
        const CriterionObjective objective(without, setup.options(criterion), criterion);
        MinimizerOptions options;
        options.maxIterations = 100;
        options.maxStepLength = maxStepLengthFor(Vector2{1.0, 0.0});
        const MinimizerResult separate = minimizeCriterion(objective, Vector2{1.0, 0.0}, options);
        ASSERT_LE(terminationCode(separate.termination), 2);
        slopes.push_back(separate.x[0]);
        intercepts.push_back(separate.x[1]);
      }
      EXPECT_NEAR(method.errorSlope / jackknifeStatistic(slopes).error, 1.0, 0.02);
      EXPECT_NEAR(method.errorIntercept / jackknifeStatistic(intercepts).error, 1.0, 0.02);
    }
    StringOutput listing;
    listJackknife(jackknife, false, listing);
    EXPECT_NE(listing.text().find(
                  "  0\n\nHA: 8 replicates ended with a termcode other than 1 or 2 and were minimized again"
                  "\n    from the method's solution above; 8 then reached termcode 1 or 2 and count,"
                  "\n    0 are left out with the code of the second minimization." +
                  std::string(modelFacts(model).hasStockingLord ? "\nSL: 8" : "\n\n   [Replicates")),
              std::string::npos)
        << listing.text();
  }
}

// Standardized with T terms per grid point, the criterion of an item alone is its part of
// the whole divided by its own terms (DR: 1, GR: its categories), whatever the directions
// and grids: so share_j = T_j F_j / sum_k T_k F_k, without the shares' own formula.
TEST(JackknifeShares, EachItemsShareOfTheHaebaraCriterion) {
  const CriterionOptions optionsTable[] = {{Symmetry::Both, true},      {Symmetry::Both, false},
                                           {Symmetry::NewToOld, true},  {Symmetry::OldToNew, true},
                                           {Symmetry::OldToNew, false}};
  const Vector2 x{1.05, -0.1};
  for (ModelKind model : {ModelKind::DR, ModelKind::GR}) {
    CriterionSetup setup = eightItems(model, 9);
    // Grids with different weight sums, so the divisors of the two directions differ.
    testing::setGrid(setup.problem.oldGrid, {-2.0f, -0.5f, 0.5f, 2.0f}, {0.5f, 2.0f, 1.5f, 0.25f});
    testing::setGrid(setup.problem.newGrid, {-1.5f, 0.0f, 1.0f}, {1.0f, 1.0f, 3.0f});
    for (const CriterionOptions& options : optionsTable) {
      SCOPED_TRACE(std::string(nameOf(model)) + " symmetry " +
                   std::to_string(static_cast<int>(options.symmetry)) +
                   (options.standardize ? " standardized" : ""));
      const std::vector<double> shares = haebaraShares(setup.problem, options, x);
      std::vector<double> parts;
      double total = 0.0;
      for (int j = 0; j < 8; ++j) {
        const double terms =
            model == ModelKind::DR || !options.standardize ? 1.0 : setup.problem.categoryCount[j];
        parts.push_back(terms * criterionValue(withItemAlone(setup.problem, j), options,
                                               Method::Haebara, x));
        total += parts.back();
      }
      double sum = 0.0;
      for (int j = 0; j < 8; ++j) {
        EXPECT_NEAR(shares[j], parts[j] / total, kTight);
        sum += shares[j];
      }
      EXPECT_NEAR(sum, 1.0, kTight);
    }
  }
  // An exact fit has no criterion to share.
  CriterionSetup exact = eightItems(ModelKind::DR, 9);
  testing::placeOldFromNew(exact, 1.0, 0.0);
  for (double share : haebaraShares(exact.problem, exact.haebara, Vector2{1.0, 0.0})) {
    EXPECT_TRUE(std::isnan(share));
  }
}

}  // namespace
}  // namespace varnik
