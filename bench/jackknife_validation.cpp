// Validation of the item jackknife (option JK), not part of CI. One Old Form per model
// is fixed; 200 New Forms are simulated from it with known A and B and independent
// noise on every item's parameters. For each method the root mean square of the 200
// jackknife SEs of A (and of B) is set against the standard deviation of the 200
// estimates: the jackknife SE should agree with it within 25%. A second pass
// shifts one item of each New Form (drift) and counts how often each item is flagged.
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVARNIK_BENCHMARK=ON -DVARNIK_TESTS=OFF
//   cmake --build build-bench -j4 && ./build-bench/varnik_jackknife_validation [replications]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/warning_log.h"
#include "criteria/criterion.h"
#include "linking/jackknife.h"
#include "linking/moment_methods.h"
#include "numerics/minimizer.h"
#include "numerics/random_stream.h"
#include "numerics/thread_pool.h"
#include "platform/thread_count.h"

namespace varnik {
namespace {

constexpr double kTrueSlope = 1.1;  // theta(Old) = A theta(New) + B
constexpr double kTrueIntercept = -0.3;
constexpr double kSlopeNoise = 0.08;       // SD of log a, per item
constexpr double kLocationNoise = 0.10;    // SD of an item's shift of all its b, per item
constexpr double kBoundaryNoise = 0.03;    // SD of each boundary's own noise (GR)
constexpr double kDrift = 0.5;             // the drifted item's shift on the New scale
constexpr int kDriftedItem = 3;            // from 0
constexpr int kStartSeed = -20240611;
const char* const kMethodNames[kLinkingMethodCount] = {"Mean/Mean", "Mean/Sigma", "Haebara",
                                                     "Stocking-Lord"};

struct Scenario {
  const char* name;
  LinkingProblem oldOnly;  // the Old Form and the grids; New Form filled per replication
  std::vector<int> selection;
};

AbilityGrid defaultGrid() {
  AbilityGrid grid;
  grid.count = 25;
  for (int i = 0; i < 25; ++i) {
    grid.theta.push_back(static_cast<float>(i * 0.25 - 3.0));
    grid.weight.push_back(1.0f);
  }
  return grid;
}

// A fixed Old Form of n DR items (deterministic spread of a, b, c).
Scenario dichotomousScenario(int n, const char* name) {
  Scenario s{name, {}, {}};
  LinkingProblem& p = s.oldOnly;
  p.model = ModelKind::DR;
  p.itemCount = n;
  p.maxCategories = 1;
  p.categoryCount.assign(static_cast<std::size_t>(n), 0);
  for (int j = 0; j < n; ++j) {
    p.oldForm.a.push_back(static_cast<float>(0.6 + 1.2 * ((j * 7) % n) / (n - 1.0)));
    p.oldForm.b.push_back(static_cast<float>(-2.0 + 4.0 * ((j * 11) % n) / (n - 1.0)));
    p.oldForm.c.push_back(static_cast<float>(0.05 + 0.15 * ((j * 13) % n) / (n - 1.0)));
  }
  p.oldForm.blocks = singleModelBlocks(p);
  p.newForm = p.oldForm;
  p.newGrid = defaultGrid();
  p.oldGrid = defaultGrid();
  return s;
}

// A fixed Old Form of n GR items with 4 categories.
Scenario gradedScenario(int n, const char* name = "GR, 20 items, 4 categories") {
  Scenario s{name, {}, {}};
  LinkingProblem& p = s.oldOnly;
  const int K = 4;
  p.model = ModelKind::GR;
  p.itemCount = n;
  p.maxCategories = K;
  p.categoryCount.assign(static_cast<std::size_t>(n), K);
  p.oldForm.b.assign(static_cast<std::size_t>(n * K), 0.0f);
  p.categoryWeights.assign(static_cast<std::size_t>(n * K), 0.0f);
  for (int j = 0; j < n; ++j) {
    p.oldForm.a.push_back(static_cast<float>(0.7 + 1.0 * ((j * 7) % n) / (n - 1.0)));
    const double location = -1.5 + 3.0 * ((j * 11) % n) / (n - 1.0);
    for (int k = 1; k < K; ++k) {
      p.oldForm.b[static_cast<std::size_t>(j * K + k)] = static_cast<float>(location + 0.8 * (k - 2));
    }
    for (int k = 0; k < K; ++k) p.categoryWeights[static_cast<std::size_t>(j * K + k)] = static_cast<float>(k);
  }
  p.oldForm.blocks = singleModelBlocks(p);
  p.newForm = p.oldForm;
  p.newGrid = defaultGrid();
  p.oldGrid = defaultGrid();
  return s;
}

// The New Form: the Old Form's items on the New scale (a A, (b - B) / A), each item
// with its own noise; the drifted item, when asked for, shifted by kDrift.
void simulateNewForm(LinkingProblem& p, RandomSource& random, bool drift,
                     double trueSlope = kTrueSlope, double trueIntercept = kTrueIntercept) {
  const int stride = static_cast<int>(rowStride(p.model, p.maxCategories));
  for (int j = 0; j < p.itemCount; ++j) {
    const double slopeFactor = std::exp(kSlopeNoise * random.stream.normalDeviate(random.seed));
    double shift = kLocationNoise * random.stream.normalDeviate(random.seed);
    if (drift && j == kDriftedItem) shift += kDrift;
    p.newForm.a[j] = static_cast<float>(trueSlope * p.oldForm.a[j] * slopeFactor);
    if (p.model == ModelKind::DR) {
      p.newForm.b[j] = static_cast<float>((p.oldForm.b[j] - trueIntercept) / trueSlope + shift);
      continue;
    }
    for (int k = 1; k < p.categoryCount[j]; ++k) {
      const std::size_t at = static_cast<std::size_t>(j * stride + k);
      const double own = kBoundaryNoise * random.stream.normalDeviate(random.seed);
      p.newForm.b[at] = static_cast<float>((p.oldForm.b[at] - trueIntercept) / trueSlope + shift + own);
    }
  }
}

// The run's first solutions from (1, 0) with the standard options.
RunResults fullRun(const LinkingProblem& p, const std::vector<int>& selection,
                   const CriterionOptions& haebara, const CriterionOptions& stockingLord) {
  RunResults results;
  StringOutput listing;
  WarningLog warnings;
  results.moments = computeMomentSolutions(p, selection, listing, warnings);
  for (Method method : {Method::Haebara, Method::StockingLord}) {
    const CriterionObjective objective(p, method == Method::Haebara ? haebara : stockingLord, method);
    MinimizerOptions options;
    options.maxIterations = 20;
    options.maxStepLength = maxStepLengthFor(Vector2{1.0, 0.0});
    const MinimizerResult result = minimizeCriterion(objective, Vector2{1.0, 0.0}, options);
    SolutionRecord& record = method == Method::Haebara ? results.first.haebara : results.first.stockingLord;
    record.slope = result.x[0];
    record.intercept = result.x[1];
    record.termCode = terminationCode(result.termination);
  }
  return results;
}

struct Accumulator {
  std::vector<double> slopes, intercepts;
  double slopeErrorSquares = 0.0, interceptErrorSquares = 0.0;
  int withErrors = 0;
};

double sd(const std::vector<double>& values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  const double mean = sum / values.size();
  double squares = 0.0;
  for (double v : values) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / (values.size() - 1.0));
}

double mean(const std::vector<double>& values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return sum / values.size();
}

// The rejected alternative flag: a removal moves the scale by more than twice the jackknife
// SE of the scale from all replicates, scaled to one removal (sqrt(n - 1) move > 2 SE).
bool inclusiveFlag(const MethodJackknife& method, std::size_t j) {
  if (method.used < 2 || !(method.errorScale > 0.0) || !(method.moves[j] >= 1e-3)) return false;
  return std::sqrt(method.used - 1.0) * method.moves[j] > 2.0 * method.errorScale;
}

void runScenario(Scenario scenario, int replications, ThreadPool& threads) {
  const CriterionOptions haebara{Symmetry::Both, true};
  const CriterionOptions stockingLord{Symmetry::NewToOld, true};
  const int n = scenario.oldOnly.itemCount;
  std::printf("\n%s, %d replications, A = %.2f, B = %.2f, noise: log a %.2f, b shift %.2f%s\n",
              scenario.name, replications, kTrueSlope, kTrueIntercept, kSlopeNoise, kLocationNoise,
              scenario.oldOnly.model == ModelKind::GR ? ", boundaries 0.03" : "");
  for (int pass = 0; pass < 2; ++pass) {
    const bool drift = pass == 1;
    RandomSource random{RandomStream(), kStartSeed};
    Accumulator accumulators[kLinkingMethodCount];
    // Flag counts: [rule][method]: clean item-replications flagged, drifted item flagged.
    long cleanFlags[2][kLinkingMethodCount] = {};
    long driftFlags[2][kLinkingMethodCount] = {};
    long cleanCount = 0;
    long largestShare = 0;  // replications where the drifted item has the largest HA share
    for (int r = 0; r < replications; ++r) {
      LinkingProblem p = scenario.oldOnly;
      simulateNewForm(p, random, drift);
      const RunResults results = fullRun(p, scenario.selection, haebara, stockingLord);
      const CriteriaOptions criteria{haebara, stockingLord};
      const JackknifeInputs inputs{p, scenario.selection, criteria, Vector2{1.0, 0.0}, 20};
      const JackknifeResults jackknife = runJackknife(inputs, results, threads);
      cleanCount += n - (drift ? 1 : 0);
      int largest = 0;
      for (int j = 1; j < n; ++j) {
        if (jackknife.haebaraShares[j] > jackknife.haebaraShares[largest]) largest = j;
      }
      if (largest == kDriftedItem) ++largestShare;
      for (int m = 0; m < kLinkingMethodCount; ++m) {
        const MethodJackknife& method = jackknife.methods[m];
        if (!method.defined || !method.full) continue;
        Accumulator& a = accumulators[m];
        a.slopes.push_back(method.full->slope);
        a.intercepts.push_back(method.full->intercept);
        if (std::isfinite(method.errorSlope)) {
          a.slopeErrorSquares += method.errorSlope * method.errorSlope;
          a.interceptErrorSquares += method.errorIntercept * method.errorIntercept;
          ++a.withErrors;
        }
        for (int j = 0; j < n; ++j) {
          const bool flags[2] = {static_cast<bool>(method.flags[j]), inclusiveFlag(method, j)};
          for (int rule = 0; rule < 2; ++rule) {
            if (!flags[rule]) continue;
            if (drift && j == kDriftedItem) {
              ++driftFlags[rule][m];
            } else {
              ++cleanFlags[rule][m];
            }
          }
        }
      }
    }
    if (!drift) {
      std::printf("\n| method | SD of A | jackknife SE of A | ratio | SD of B | jackknife SE of B | ratio |\n");
      std::printf("|---|---|---|---|---|---|---|\n");
      for (int m = 0; m < kLinkingMethodCount; ++m) {
        const Accumulator& a = accumulators[m];
        if (a.withErrors == 0) continue;
        const double sdA = sd(a.slopes);
        const double sdB = sd(a.intercepts);
        const double seA = std::sqrt(a.slopeErrorSquares / a.withErrors);
        const double seB = std::sqrt(a.interceptErrorSquares / a.withErrors);
        std::printf("| %s | %.4f | %.4f | %.2f | %.4f | %.4f | %.2f |\n", kMethodNames[m], sdA, seA,
                    seA / sdA, sdB, seB, seB / sdB);
      }
      std::printf("(mean estimates:");
      for (int m = 0; m < kLinkingMethodCount; ++m) {
        if (accumulators[m].withErrors == 0) continue;
        std::printf(" %s %.4f %.4f;", kMethodNames[m], mean(accumulators[m].slopes),
                    mean(accumulators[m].intercepts));
      }
      std::printf(")\n");
    }
    std::printf("\n%s: share of clean item replicates flagged%s\n",
                drift ? "With item 4 drifted" : "Without drift",
                drift ? ", and of replications flagging the drifted item" : "");
    for (int rule = 0; rule < 2; ++rule) {
      std::printf("  %-32s", rule == 0 ? "leave-one-out (the program's)" : "sqrt(n-1) move > 2 SE.Scale");
      for (int m = 0; m < kLinkingMethodCount; ++m) {
        if (accumulators[m].withErrors == 0) continue;
        std::printf("  %s %5.1f%%", kMethodNames[m], 100.0 * cleanFlags[rule][m] / cleanCount);
        if (drift) std::printf(" / %5.1f%%", 100.0 * driftFlags[rule][m] / replications);
      }
      std::printf("\n");
    }
    std::printf("  item 4 has the largest Haebara share in %.1f%% of the replications\n",
                100.0 * largestShare / replications);
  }
}

// Which replicates count, on one large GR form: how many replicates end without a
// minimum from the start point, how many a restart from the full solution brings to one,
// and the SEs against those of every replicate minimized separately (whatever its code).
void runRestartStudy(int n, double trueSlope, ThreadPool& threads) {
  const CriterionOptions haebara{Symmetry::Both, true};
  const CriterionOptions stockingLord{Symmetry::NewToOld, true};
  Scenario scenario = gradedScenario(n, "GR");
  LinkingProblem p = scenario.oldOnly;
  RandomSource random{RandomStream(), kStartSeed};
  simulateNewForm(p, random, false, trueSlope, kTrueIntercept);
  const RunResults results = fullRun(p, scenario.selection, haebara, stockingLord);
  const CriteriaOptions criteria{haebara, stockingLord};
  const JackknifeInputs inputs{p, scenario.selection, criteria, Vector2{1.0, 0.0}, 20};
  const JackknifeResults jackknife = runJackknife(inputs, results, threads);
  std::printf("\nGR, %d items, A = %.2f, B = %.2f, start (1, 0), IT 20\n", n, trueSlope, kTrueIntercept);
  std::printf("| method | first ended without a minimum | counted after the restart | left out |"
              " SE of A, first minimizations only | SE of A, counted | SE of A, separate runs |"
              " SE of B, first only | SE of B, counted | SE of B, separate runs |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  for (LinkingMethod m : {LinkingMethod::Haebara, LinkingMethod::StockingLord}) {
    const MethodJackknife& method = jackknife.methods[static_cast<std::size_t>(m)];
    const Method criterion = m == LinkingMethod::Haebara ? Method::Haebara : Method::StockingLord;
    // Separate runs: each problem without one item minimized on its own from the start,
    // its end point taken whatever the code.
    std::vector<double> allSlopes(static_cast<std::size_t>(n)), allIntercepts(static_cast<std::size_t>(n));
    threads.parallelFor(n, [&](int j) {
      const LinkingProblem without = withoutItem(p, j);
      const CriterionObjective objective(without, criteria.of(criterion), criterion);
      MinimizerOptions options;
      options.maxIterations = 20;
      options.maxStepLength = maxStepLengthFor(Vector2{1.0, 0.0});
      const MinimizerResult result = minimizeCriterion(objective, Vector2{1.0, 0.0}, options);
      allSlopes[static_cast<std::size_t>(j)] = result.x[0];
      allIntercepts[static_cast<std::size_t>(j)] = result.x[1];
    });
    // The replicates still left out, minimized once more from two other points (their
    // own end point and the counted replicates' mean): none should reach a minimum.
    int leftOutReachingAMinimum = 0;
    for (std::size_t j = 0; j < method.replicates.size(); ++j) {
      const Replicate& replicate = method.replicates[j];
      if (replicate.status != Replicate::Status::Excluded) continue;
      const LinkingProblem without = withoutItem(p, static_cast<int>(j));
      const CriterionObjective objective(without, criteria.of(criterion), criterion);
      for (const Vector2& start : {Vector2{replicate.solution.slope, replicate.solution.intercept},
                                   Vector2{method.meanSlope, method.meanIntercept}}) {
        MinimizerOptions options;
        options.maxIterations = 20;
        options.maxStepLength = maxStepLengthFor(start);
        const int code = terminationCode(minimizeCriterion(objective, start, options).termination);
        if (code == 1 || code == 2) {
          ++leftOutReachingAMinimum;
          break;
        }
      }
    }
    std::vector<double> firstSlopes, firstIntercepts;
    for (const Replicate& replicate : method.replicates) {
      if (replicate.restarted || replicate.status != Replicate::Status::Used) continue;
      firstSlopes.push_back(replicate.solution.slope);
      firstIntercepts.push_back(replicate.solution.intercept);
    }
    const JackknifeStatistic firstA = jackknifeStatistic(firstSlopes);
    const JackknifeStatistic firstB = jackknifeStatistic(firstIntercepts);
    const JackknifeStatistic allA = jackknifeStatistic(allSlopes);
    const JackknifeStatistic allB = jackknifeStatistic(allIntercepts);
    std::printf("| %s | %d | %d | %d (%d reach a minimum from elsewhere) | %.6f | %.6f | %.6f | %.6f | %.6f | %.6f |\n",
                kMethodNames[static_cast<int>(m)], method.restarted, method.restartedCounted,
                method.leftOut, leftOutReachingAMinimum, firstA.error, method.errorSlope, allA.error, firstB.error,
                method.errorIntercept, allB.error);
  }
}

}  // namespace
}  // namespace varnik

int main(int argc, char** argv) {
  using namespace varnik;
  // VARNIK_THREADS, as for the program, keeps the study off a shared machine's other cores.
  const char* asked = std::getenv("VARNIK_THREADS");
  const int threadCount = asked != nullptr && parseThreadCount(asked) > 0 ? parseThreadCount(asked)
                                                                          : availableCores();
  ThreadPool threads(threadCount);
  if (argc > 1 && std::string(argv[1]) == "restarts") {
    // The restart study alone: varnik_jackknife_validation restarts [items]
    const int items = argc > 2 ? std::atoi(argv[2]) : 2000;
    runRestartStudy(items, 1.1, threads);
    runRestartStudy(items, 1.5, threads);
    return 0;
  }
  const int replications = argc > 1 ? std::atoi(argv[1]) : 200;
  std::printf("Jackknife validation on %d threads\n", threads.threadCount());
  runScenario(dichotomousScenario(30, "DR, 30 items"), replications, threads);
  runScenario(dichotomousScenario(8, "DR, 8 items"), replications, threads);
  runScenario(gradedScenario(20), replications, threads);
  return 0;
}
