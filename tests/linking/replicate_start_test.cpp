// Replicates started from the full solution: the Newton step built from the full
// criterion and the items left out is the replicate's own, and the replicate ends at
// a minimum of its own criterion, where one linked from scratch ends too.
#include "linking/replicate_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/model_facts.h"
#include "core/warning_log.h"
#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"
#include "linking/jackknife.h"
#include "linking/moment_methods.h"
#include "numerics/minimizer.h"
#include "numerics/thread_pool.h"
#include "platform/platform.h"

namespace varnik {
namespace {

using testing::Criterion;
using testing::CriterionSetup;

// Where two minimizations of one criterion may stop apart: both end at a relative
// gradient below eps^(1/3), which on these flat standardized criteria leaves A and B
// up to about 1e-4 from the exact minimum.
constexpr double kStopTolerance = 2e-4;

MinimizerOptions optionsFrom(const Vector2& start, int iterations = 50) {
  MinimizerOptions options;
  options.maxIterations = iterations;
  options.maxStepLength = maxStepLengthFor(start);
  return options;
}

MinimizerResult minimizeFrom(const Objective& objective, const Vector2& start) {
  return minimizeCriterion(objective, start, optionsFrom(start));
}

// Twelve items, forms that do not fit exactly, so that every replicate moves.
CriterionSetup twelveItems(ModelKind model) {
  const std::vector<int> categories = {2, 3, 4, 3, 2, 4, 3, 3, 4, 2, 3, 4};
  CriterionSetup setup = testing::makeModelSetup(model, 12, categories);
  testing::fillSampleForms(setup, 11);
  return setup;
}

struct Variant {
  Symmetry symmetry;
  bool standardize;
};
constexpr Variant kVariants[] = {{Symmetry::Both, true},
                                 {Symmetry::NewToOld, true},
                                 {Symmetry::OldToNew, false},
                                 {Symmetry::Both, false}};

class NewtonStartedReplicates : public ::testing::TestWithParam<Criterion> {};

// The step's Hessian is the replicate's own, in its own scale, and its point the
// Newton point of the replicate's own gradient: Haebara's from the full sums less the
// items', Stocking-Lord's gradient computed and its Hessian the full one, which differs
// from the replicate's by about one item's part in all.
TEST_P(NewtonStartedReplicates, TheStepIsTheReplicatesOwnNewtonStep) {
  const Method method = GetParam().method;
  for (const Variant& variant : kVariants) {
    CriterionSetup setup = twelveItems(GetParam().model);
    setup.options(method) = CriterionOptions{variant.symmetry, variant.standardize};
    const CriterionObjective full(setup.problem, setup.options(method), method);
    const MinimizerResult solution = minimizeFrom(full, Vector2{1.0, 0.0});
    const NewtonStart start(setup.problem, setup.options(method), method, solution.x);
    for (const std::vector<int>& items : {std::vector<int>{0}, std::vector<int>{5},
                                          std::vector<int>{2, 7, 11}}) {
      const LinkingProblem replicate = withoutItems(setup.problem, items);
      const auto gradientAt = [&](const Vector2& x) {
        return criterionGradient(replicate, setup.options(method), method, x);
      };
      const Vector2 g = gradientAt(solution.x);
      const Symmetric2 own = differenceHessian(gradientAt, solution.x, g);
      const NewtonStart::Step step = start.step(items, replicate);
      const std::string what = testing::criterionName(GetParam()) + " symmetry " +
                               std::to_string(static_cast<int>(variant.symmetry)) +
                               (variant.standardize ? " standardized" : "") + ", " +
                               std::to_string(items.size()) + " left out from " +
                               std::to_string(items[0]);
      // Stocking-Lord's full Hessian is within one item's part of a replicate of one item.
      const double part = method == Method::Haebara ? 1e-5 : 0.5;
      if (method == Method::Haebara || items.size() == 1) {
        EXPECT_NEAR(step.hessian.aa, own.aa, part * std::fabs(own.aa)) << what;
        EXPECT_NEAR(step.hessian.ab, own.ab, part * (std::fabs(own.aa) + std::fabs(own.bb))) << what;
        EXPECT_NEAR(step.hessian.bb, own.bb, part * std::fabs(own.bb)) << what;
      }
      if (method == Method::Haebara) {
        const Vector2 expected = newtonPoint(solution.x, g, own);
        EXPECT_NEAR(step.point[0], expected[0], 1e-7) << what;
        EXPECT_NEAR(step.point[1], expected[1], 1e-7) << what;
      }
      // Either way the step moves toward the replicate's minimum; Stocking-Lord's, with the
      // full Hessian twice the replicate's where a quarter of the items is left out, at
      // least part of the way.
      const CriterionObjective objective(replicate, setup.options(method), method);
      const MinimizerResult scratch = minimizeFrom(objective, Vector2{1.0, 0.0});
      const double before = std::hypot(solution.x[0] - scratch.x[0], solution.x[1] - scratch.x[1]);
      const double after = std::hypot(step.point[0] - scratch.x[0], step.point[1] - scratch.x[1]);
      const double kept = method == Method::Haebara || items.size() == 1 ? 0.5 : 0.9;
      EXPECT_LT(after, kept * before + kStopTolerance) << what;
    }
  }
}

// A replicate from its Newton point ends where the gradient test passes, as one linked
// from scratch does, and at the same A and B within where minimizations stop.
TEST_P(NewtonStartedReplicates, AReplicateFromItsNewtonPointMeetsOneFromScratch) {
  const Method method = GetParam().method;
  const CriterionSetup setup = twelveItems(GetParam().model);
  const CriterionObjective full(setup.problem, setup.options(method), method);
  const MinimizerResult solution = minimizeFrom(full, Vector2{1.0, 0.0});
  ASSERT_EQ(solution.termination, Termination::GradientSmall);
  const NewtonStart start(setup.problem, setup.options(method), method, solution.x);
  for (int item = 0; item < setup.problem.itemCount; ++item) {
    const LinkingProblem replicate = withoutItem(setup.problem, item);
    const CriterionObjective objective(replicate, setup.options(method), method);
    const NewtonStart::Step step = start.step({item}, replicate);
    const MinimizerResult fast = minimizeFromNewtonPoint(objective, step, optionsFrom(step.point));
    const MinimizerResult scratch = minimizeFrom(objective, Vector2{1.0, 0.0});
    const std::string what = testing::criterionName(GetParam()) + " without item " +
                             std::to_string(item + 1);
    ASSERT_TRUE(scratch.termination == Termination::GradientSmall ||
                scratch.termination == Termination::StepSmall)
        << what;
    EXPECT_EQ(fast.termination, Termination::GradientSmall) << what;
    // Its own criterion's value and gradient at the point it reports.
    const ValueAndGradient at = objective.valueAndGradient(fast.x);
    EXPECT_EQ(at.value, fast.value) << what;
    EXPECT_LE(relativeGradient(at.gradient, fast.x, at.value), standardGradientTolerance()) << what;
    EXPECT_NEAR(fast.x[0], scratch.x[0], kStopTolerance) << what;
    EXPECT_NEAR(fast.x[1], scratch.x[1], kStopTolerance) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(ReplicateStart, NewtonStartedReplicates, ::testing::ValuesIn(testing::allCriteria()),
                         testing::CriterionTestName());

// ---- Whole jackknifes ----

// The moment selection the reader leaves: the first selectable category alone.
std::vector<int> defaultSelection(const LinkingProblem& problem) {
  if (!modelFacts(problem.model).hasMomentSelection) return {};
  std::vector<int> selection(rowStride(problem.model, problem.maxCategories), 0);
  selection[static_cast<std::size_t>(1 - firstSelectableCategory(problem.model))] = 1;
  return selection;
}

// A jackknife of the setup as a run makes it: moments and first solutions, then the
// replicates from scratch or, for forms this large, from the full solutions.
JackknifeResults jackknifeOf(const CriterionSetup& setup, bool fromScratch, int threadCount) {
  const std::vector<int> selection = defaultSelection(setup.problem);
  RunResults results;
  StringOutput listing;
  WarningLog warnings;
  results.moments = computeMomentSolutions(setup.problem, selection, listing, warnings);
  for (Method method : {Method::Haebara, Method::StockingLord}) {
    if (method == Method::StockingLord && !modelFacts(setup.problem.model).hasStockingLord) break;
    const CriterionObjective objective(setup.problem, setup.options(method), method);
    const MinimizerResult result = minimizeFrom(objective, Vector2{1.0, 0.0});
    SolutionRecord& record =
        method == Method::Haebara ? results.first.haebara : results.first.stockingLord;
    record.slope = result.x[0];
    record.intercept = result.x[1];
    record.termCode = terminationCode(result.termination);
  }
  ThreadPool threads(threadCount);
  const CriteriaOptions criteria{setup.haebara, setup.stockingLord};
  JackknifeInputs inputs{setup.problem, selection, criteria, Vector2{1.0, 0.0}, 50};
  inputs.fromScratch = fromScratch;
  return runJackknife(inputs, results, threads);
}

// Forms of kNewtonStartItems items of every model: the replicates from the full
// solutions are those from scratch within where minimizations stop, every one of them
// used, the errors within 1%; the same bits on one and on three threads; one item fewer,
// or an L_p loss, and the replicates are made from scratch.
TEST(NewtonStartedJackknife, AgreesWithReplicatesFromScratchForEveryModel) {
  const int n = kNewtonStartItems;
  for (ModelKind model : {ModelKind::DR, ModelKind::GR, ModelKind::PC, ModelKind::NR,
                          ModelKind::MC}) {
    std::vector<int> categories;
    for (int j = 0; j < n; ++j) categories.push_back(2 + j % 3);
    CriterionSetup setup = testing::makeModelSetup(model, n, categories);
    testing::fillSampleForms(setup, 5);
    const std::string what = modelFacts(model).keyword;
    const JackknifeResults scratch = jackknifeOf(setup, true, 3);
    const JackknifeResults fast = jackknifeOf(setup, false, 3);
    EXPECT_FALSE(scratch.newtonStarts) << what;
    EXPECT_TRUE(fast.newtonStarts) << what;
    for (LinkingMethod m : {LinkingMethod::Haebara, LinkingMethod::StockingLord}) {
      const MethodJackknife& a = scratch.methods[static_cast<std::size_t>(m)];
      const MethodJackknife& b = fast.methods[static_cast<std::size_t>(m)];
      if (!a.defined) continue;
      EXPECT_EQ(b.used, n) << what;
      for (int j = 0; j < n; ++j) {
        const LinkingSolution& x = a.replicates[static_cast<std::size_t>(j)].solution;
        const LinkingSolution& y = b.replicates[static_cast<std::size_t>(j)].solution;
        EXPECT_NEAR(y.slope, x.slope, 1e-4) << what << " item " << j + 1;
        EXPECT_NEAR(y.intercept, x.intercept, 1e-4) << what << " item " << j + 1;
      }
      EXPECT_NEAR(b.errorSlope, a.errorSlope, 0.01 * a.errorSlope) << what;
      EXPECT_NEAR(b.errorIntercept, a.errorIntercept, 0.01 * a.errorIntercept) << what;
      EXPECT_NEAR(b.errorScale, a.errorScale, 0.01 * a.errorScale) << what;
    }
    EXPECT_EQ(jackknifeTable(jackknifeOf(setup, false, 1)), jackknifeTable(fast)) << what;
  }
  // Nor for an L_p loss below 2.
  CriterionSetup lp = testing::makeModelSetup(ModelKind::DR, n);
  testing::fillSampleForms(lp, 5);
  lp.haebara.lossPower = 1.5;
  EXPECT_FALSE(jackknifeOf(lp, false, 3).newtonStarts);
  CriterionSetup smaller = testing::makeModelSetup(ModelKind::GR, n - 1,
                                                   std::vector<int>(static_cast<std::size_t>(n - 1), 3));
  testing::fillSampleForms(smaller, 5);
  const JackknifeResults scratch = jackknifeOf(smaller, false, 3);
  EXPECT_FALSE(scratch.newtonStarts);
  EXPECT_EQ(jackknifeTable(scratch), jackknifeTable(jackknifeOf(smaller, true, 3)));
}

// The point and its fallbacks: x - H^-1 g by hand, and x itself where H is not positive
// definite or the numbers are not finite.
TEST(NewtonPoint, SolvesTheTwoByTwoSystemOrStays) {
  const double nan = std::nan("");
  const Vector2 x{1.0, -0.5};
  struct Case {
    Vector2 g;
    Symmetric2 h;
    Vector2 expected;
  } cases[] = {
      // H = [[2, 1], [1, 3]], det 5, H^-1 g for g = (1, 2): ((3 - 2) / 5, (4 - 1) / 5).
      {{1.0, 2.0}, {2.0, 1.0, 3.0}, {1.0 - 0.2, -0.5 - 0.6}},
      {{0.0, 0.0}, {2.0, 1.0, 3.0}, {1.0, -0.5}},
      {{1.0, 2.0}, {1.0, 2.0, 1.0}, {1.0, -0.5}},   // indefinite
      {{1.0, 2.0}, {-2.0, 0.0, -3.0}, {1.0, -0.5}}, // negative definite
      {{1.0, 2.0}, {0.0, 0.0, 0.0}, {1.0, -0.5}},
      {{nan, 2.0}, {2.0, 1.0, 3.0}, {1.0, -0.5}},
      {{1.0, 2.0}, {nan, 1.0, 3.0}, {1.0, -0.5}},
  };
  for (const Case& c : cases) {
    const Vector2 point = newtonPoint(x, c.g, c.h);
    EXPECT_DOUBLE_EQ(point[0], c.expected[0]);
    EXPECT_DOUBLE_EQ(point[1], c.expected[1]);
  }
}

// f = (A - 2)^2 + 10 (B + 1)^2 + (A - 2)^4: with its exact Hessian at the start the step
// lands near the minimum, and the steps with that Hessian held reach the gradient test;
// with a Hessian far off, or an iteration limit of 0, the minimizer takes over.
class Quartic : public Objective {
public:
  double value(const Vector2& x) const override {
    const double a = x[0] - 2.0;
    const double b = x[1] + 1.0;
    return a * a + 10.0 * (b * b) + (a * a) * (a * a);
  }
  Vector2 gradient(const Vector2& x) const override {
    ++calls;
    const double a = x[0] - 2.0;
    return Vector2{2.0 * a + 4.0 * a * (a * a), 20.0 * (x[1] + 1.0)};
  }
  ValueAndGradient valueAndGradient(const Vector2& x) const override {
    return ValueAndGradient{value(x), gradient(x)};
  }
  mutable int calls = 0;
};

TEST(NewtonPoint, HeldHessianStepsEndAtTheGradientTestOrHandOver) {
  const Vector2 start{2.1, -1.0};
  // Exact Hessian at the start: diag(2 + 12 * 0.01, 20).
  const Symmetric2 exact{2.12, 0.0, 20.0};
  {
    Quartic f;
    const Vector2 first = newtonPoint(start, f.gradient(start), exact);
    f.calls = 0;
    const MinimizerResult result = minimizeFromNewtonPoint(f, {first, exact}, optionsFrom(first));
    EXPECT_EQ(result.termination, Termination::GradientSmall);
    EXPECT_EQ(result.iterations, 0);
    EXPECT_LE(f.calls, kNewtonPoints);
    EXPECT_NEAR(result.x[0], 2.0, 1e-5);
    EXPECT_NEAR(result.x[1], -1.0, 1e-9);
  }
  {
    // A Hessian 100 times too large creeps: the minimizer finishes the work.
    Quartic f;
    const Symmetric2 far{212.0, 0.0, 2000.0};
    const MinimizerResult result = minimizeFromNewtonPoint(f, {start, far}, optionsFrom(start));
    EXPECT_GT(f.calls, kNewtonPoints);
    EXPECT_TRUE(result.termination == Termination::GradientSmall ||
                result.termination == Termination::StepSmall);
    EXPECT_NEAR(result.x[0], 2.0, 1e-4);
  }
  {
    Quartic f;
    const MinimizerResult result = minimizeFromNewtonPoint(f, {start, exact}, optionsFrom(start, 0));
    EXPECT_EQ(result.termination, Termination::IterationLimit);
    EXPECT_EQ(result.x, start);
  }
}

}  // namespace
}  // namespace varnik
