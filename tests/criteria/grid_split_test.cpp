// A criterion call large enough to split its grid points over threads gives the
// bits of the serial call, for any number of threads, with and without kept targets.
#include "criteria/grid_split.h"

#include <gtest/gtest.h>

#include <cmath>

#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"
#include "criteria/target_curves.h"
#include "numerics/thread_pool.h"

namespace varnik::testing {
namespace {

// Equally spaced points from -4 to 4 with uneven weights; the tests take enough of
// them that the sample setup's terms per point times the points pass the split threshold.
std::vector<float> gridPoints(int count, float shift) {
  std::vector<float> theta(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) theta[i] = -4.0f + 8.0f * i / (count - 1) + shift;
  return theta;
}
std::vector<float> gridWeights(int count) {
  std::vector<float> weight(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) weight[i] = 0.25f + static_cast<float>(i % 7) / 8.0f;
  return weight;
}

class CriterionParallel : public ::testing::TestWithParam<Criterion> {};

INSTANTIATE_TEST_SUITE_P(Criteria, CriterionParallel, ::testing::ValuesIn(allCriteria()),
                         CriterionTestName());

TEST_P(CriterionParallel, SplitGridGivesTheSerialBits) {
  const Method method = GetParam().method;
  CriterionSetup setup = sampleSetup(GetParam().model);
  // The sample setups hold 3 (DR) to 9 terms per point; 3 terms need the most points.
  const int points = static_cast<int>(1.25 * criteria::kSplitWork / 3.0) + 1;
  setGrid(setup.problem.oldGrid, gridPoints(points, 0.0f), gridWeights(points));
  setGrid(setup.problem.newGrid, gridPoints(points - 17, 0.125f), gridWeights(points - 17));
  setup.options(method).symmetry = Symmetry::Both;
  const TargetCurves targets(setup.problem);
  const Vector2 starts[] = {{1.0, 0.0}, {0.8, 0.35}, {0.0, 0.1}};
  for (int threadCount : {2, 3, 8}) {
    ThreadPool threads(threadCount);
    for (const TargetCurves* kept : {static_cast<const TargetCurves*>(nullptr), &targets}) {
      const CriterionResources resources{kept, &threads};
      for (const Vector2& x : starts) {
        const std::string what = std::to_string(threadCount) + " threads, " +
                                 (kept ? "kept" : "computed") + " targets, at (" +
                                 std::to_string(x[0]) + ", " + std::to_string(x[1]) + ")";
        const CriterionOptions& options = setup.options(method);
        const ValueAndGradient serial = criterionValueAndGradient(setup.problem, options, method, x);
        const ValueAndGradient split =
            criterionValueAndGradient(setup.problem, options, method, x, resources);
        EXPECT_TRUE(sameBits(split.value, serial.value)) << what;
        EXPECT_TRUE(sameBits(split.gradient[0], serial.gradient[0])) << what;
        EXPECT_TRUE(sameBits(split.gradient[1], serial.gradient[1])) << what;
        EXPECT_TRUE(sameBits(criterionValue(setup.problem, options, method, x, resources),
                             serial.value))
            << what;
      }
    }
  }
}

// Minimizations that run side by side on the pool each split nothing further (their
// calls run serially inside the pool's loop) and still give the serial bits.
TEST(CriterionParallel, CallsFromInsidePoolTasksGiveTheSerialBits) {
  CriterionSetup setup = sampleSetup(ModelKind::GR);
  const int points = static_cast<int>(1.25 * criteria::kSplitWork / 9.0) + 1;
  setGrid(setup.problem.oldGrid, gridPoints(points, 0.0f), gridWeights(points));
  setGrid(setup.problem.newGrid, gridPoints(points, 0.25f), gridWeights(points));
  const TargetCurves targets(setup.problem);
  ThreadPool threads(4);
  const CriterionResources resources{&targets, &threads};
  constexpr int kCalls = 12;
  std::vector<ValueAndGradient> results(kCalls);
  threads.parallelFor(kCalls, [&](int k) {
    const Vector2 x{0.8 + 0.05 * k, 0.1 * k - 0.5};
    results[static_cast<std::size_t>(k)] =
        criterionValueAndGradient(setup.problem, setup.haebara, Method::Haebara, x, resources);
  });
  for (int k = 0; k < kCalls; ++k) {
    const Vector2 x{0.8 + 0.05 * k, 0.1 * k - 0.5};
    const ValueAndGradient serial =
        criterionValueAndGradient(setup.problem, setup.haebara, Method::Haebara, x);
    EXPECT_EQ(results[k].value, serial.value) << k;
    EXPECT_EQ(results[k].gradient, serial.gradient) << k;
  }
}

// Target curves partly kept: the kept and the computed points meet inside a range of
// points given to one thread, and every call still gives the serial bits.
TEST(CriterionParallel, PartlyKeptCurvesGiveTheSerialBits) {
  CriterionSetup setup = sampleSetup(ModelKind::GR);
  const int points = static_cast<int>(1.25 * criteria::kSplitWork / 9.0) + 1;
  setGrid(setup.problem.oldGrid, gridPoints(points, 0.0f), gridWeights(points));
  setGrid(setup.problem.newGrid, gridPoints(points, 0.25f), gridWeights(points));
  // The scores and two thirds of New to Old's points (9 terms each).
  const int kept = points * 2 / 3;
  const std::size_t budget = 2 * static_cast<std::size_t>(points) * sizeof(double) +
                             static_cast<std::size_t>(kept) * 9 * sizeof(double);
  ThreadPool threads(4);
  const TargetCurves targets(setup.problem, budget, &threads);
  ASSERT_EQ(targets.held(criteria::Direction::NewToOld)->keptPoints, kept);
  ASSERT_EQ(targets.held(criteria::Direction::OldToNew)->keptPoints, 0);
  const CriterionResources resources{&targets, &threads};
  for (Method method : {Method::Haebara, Method::StockingLord}) {
    CriterionOptions& options = setup.options(method);
    options.symmetry = Symmetry::Both;
    const Vector2 x{0.9, 0.2};
    const ValueAndGradient serial = criterionValueAndGradient(setup.problem, options, method, x);
    const ValueAndGradient split =
        criterionValueAndGradient(setup.problem, options, method, x, resources);
    EXPECT_TRUE(sameBits(split.value, serial.value));
    EXPECT_TRUE(sameBits(split.gradient[0], serial.gradient[0]));
    EXPECT_TRUE(sameBits(split.gradient[1], serial.gradient[1]));
    EXPECT_TRUE(sameBits(criterionValue(setup.problem, options, method, x, resources), serial.value));
  }
}

// The target curves of a large grid, computed on threads, hold the serial bits.
TEST(CriterionParallel, TargetCurvesOnThreadsHoldTheSerialBits) {
  for (ModelKind model : {ModelKind::DR, ModelKind::PC, ModelKind::MC}) {
    CriterionSetup setup = sampleSetup(model);
    const int points = static_cast<int>(1.25 * criteria::kSplitWork / 3.0) + 1;
    setGrid(setup.problem.oldGrid, gridPoints(points, 0.0f), gridWeights(points));
    const TargetCurves serial(setup.problem);
    ThreadPool threads(3);
    const TargetCurves split(setup.problem, TargetCurves::kDefaultBudget, &threads);
    for (criteria::Direction d : {criteria::Direction::NewToOld, criteria::Direction::OldToNew}) {
      ASSERT_NE(split.held(d), nullptr);
      EXPECT_EQ(split.held(d)->terms, serial.held(d)->terms);
      EXPECT_EQ(split.held(d)->scores, serial.held(d)->scores);
    }
  }
}

TEST(CriterionParallel, SmallCallsAndSerialPoolsDoNotSplit) {
  ThreadPool threads(4);
  ThreadPool serial(1);
  EXPECT_EQ(criteria::splitChunks(nullptr, 5000, 1e6), 1);
  EXPECT_EQ(criteria::splitChunks(&serial, 5000, 1e6), 1);
  EXPECT_EQ(criteria::splitChunks(&threads, 5000, criteria::kSplitWork / 2), 1);
  EXPECT_EQ(criteria::splitChunks(&threads, 5000, 1e6), 4 * criteria::kChunksPerThread);
  // Few points: no range of fewer than the minimum.
  EXPECT_EQ(criteria::splitChunks(&threads, 9, 1e6), 9 / criteria::kMinimumChunkPoints);
}

}  // namespace
}  // namespace varnik::testing
