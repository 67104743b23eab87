// Validation of the item jackknife (option JK), not part of CI. One Old Form per model
// is fixed; 200 New Forms are simulated from it with known A and B and independent
// noise on every item's parameters. For each method the root mean square of the 200
// jackknife SEs of A (and of B) is set against the standard deviation of the 200
// estimates: the jackknife SE should agree with it within 25%. A second pass
// shifts one item of each New Form (drift) and counts how often each item is flagged.
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVARNIK_BENCHMARK=ON -DVARNIK_TESTS=OFF
//   cmake --build build-bench -j4 && ./build-bench/varnik_jackknife_validation [replications]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
// With `drifted` the items shifted (from 0) in place of kDriftedItem; with groupSize
// every run of groupSize items shares one more shift of SD groupNoise (a passage).
struct NewFormDesign {
  std::vector<int> drifted;
  int groupSize = 0;
  double groupNoise = 0.0;
  double itemNoise = kLocationNoise;
  double drift = kDrift;  // the shift of each drifted item
};

void simulateNewForm(LinkingProblem& p, RandomSource& random, bool drift,
                     double trueSlope = kTrueSlope, double trueIntercept = kTrueIntercept,
                     const NewFormDesign& design = NewFormDesign{}) {
  const int stride = static_cast<int>(rowStride(p.model, p.maxCategories));
  double groupShift = 0.0;
  for (int j = 0; j < p.itemCount; ++j) {
    if (design.groupSize > 0 && j % design.groupSize == 0) {
      groupShift = design.groupNoise * random.stream.normalDeviate(random.seed);
    }
    const double slopeFactor = std::exp(kSlopeNoise * random.stream.normalDeviate(random.seed));
    double shift = design.itemNoise * random.stream.normalDeviate(random.seed) + groupShift;
    if (drift && design.drifted.empty() && j == kDriftedItem) shift += kDrift;
    for (int d : design.drifted) {
      if (d == j) shift += design.drift;
    }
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
    long cleanFlags[3][kLinkingMethodCount] = {};
    long driftFlags[3][kLinkingMethodCount] = {};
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
          const bool flags[3] = {static_cast<bool>(method.flags[j]), inclusiveFlag(method, j),
                                 static_cast<bool>(method.medianFlags[j])};
          for (int rule = 0; rule < 3; ++rule) {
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
    const char* const rules[3] = {"leave-one-out (the program's)", "sqrt(n-1) move > 2 SE.Scale",
                                  "c * median of the others"};
    for (int rule = 0; rule < 3; ++rule) {
      std::printf("  %-32s", rules[rule]);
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

bool jackknifeDefined(const Scenario& scenario, LinkingMethod method) {
  return method != LinkingMethod::StockingLord || modelFacts(scenario.oldOnly.model).hasStockingLord;
}

// The masking study: 20 items, clean, with item 4 drifted, and with items 4 and 9
// drifted (b + 0.5). For Haebara and Stocking-Lord: the share of clean items flagged, and
// how often the drifted items are flagged, by the leave-one-out rule (Move > 2 T(j)) and
// by the median rule (Move > c * median of the other moves) with the program's c of each
// method; and the c that would give the median rule exactly the leave-one-out rule's clean
// rate, which the program's factors are rounded from.
void runMaskingStudy(Scenario scenario, int replications, ThreadPool& threads) {
  const CriterionOptions haebara{Symmetry::Both, true};
  const CriterionOptions stockingLord{Symmetry::NewToOld, true};
  const int n = scenario.oldOnly.itemCount;
  const std::vector<std::vector<int>> designs = {{}, {3}, {3, 8}};
  std::printf("\n%s, %d replications, drift b + %.1f (masking study; median factors c: MM %.2f,"
              " MS %.2f, HA %.2f, SL %.2f)\n", scenario.name, replications, kDrift,
              kMedianFlagFactors[0], kMedianFlagFactors[1], kMedianFlagFactors[2], kMedianFlagFactors[3]);
  std::printf("| drifted | method | clean flagged, 2 T(j) | clean flagged, median | drifted flagged, 2 T(j) |"
              " drifted flagged, median | all drifted flagged, 2 T(j) | all drifted flagged, median |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const std::vector<int>& drifted : designs) {
    RandomSource random{RandomStream(), kStartSeed};
    const LinkingMethod methods[4] = {LinkingMethod::MeanMean, LinkingMethod::MeanSigma,
                                      LinkingMethod::Haebara, LinkingMethod::StockingLord};
    long clean[2][4] = {}, hits[2][4] = {}, all[2][4] = {};
    long cleanCount = 0;
    std::vector<double> cleanRatios[4];
    for (int r = 0; r < replications; ++r) {
      LinkingProblem p = scenario.oldOnly;
      NewFormDesign design;
      design.drifted = drifted;
      simulateNewForm(p, random, !drifted.empty(), kTrueSlope, kTrueIntercept, design);
      const RunResults results = fullRun(p, scenario.selection, haebara, stockingLord);
      const CriteriaOptions criteria{haebara, stockingLord};
      const JackknifeInputs inputs{p, scenario.selection, criteria, Vector2{1.0, 0.0}, 20};
      const JackknifeResults jackknife = runJackknife(inputs, results, threads);
      cleanCount += n - static_cast<long>(drifted.size());
      for (int m = 0; m < 4; ++m) {
        const MethodJackknife& method = jackknife.methods[static_cast<std::size_t>(methods[m])];
        if (!method.defined || !method.full) continue;
        bool everyOne[2] = {true, true};
        for (int j = 0; j < n; ++j) {
          const bool flags[2] = {static_cast<bool>(method.flags[j]), static_cast<bool>(method.medianFlags[j])};
          const bool isDrifted = std::find(drifted.begin(), drifted.end(), j) != drifted.end();
          if (!isDrifted && drifted.empty() && method.medianMoves[j] > 0.0) {
            cleanRatios[m].push_back(method.moves[j] / method.medianMoves[j]);
          }
          for (int rule = 0; rule < 2; ++rule) {
            if (isDrifted) {
              hits[rule][m] += flags[rule] ? 1 : 0;
              everyOne[rule] = everyOne[rule] && flags[rule];
            } else if (flags[rule]) {
              ++clean[rule][m];
            }
          }
        }
        for (int rule = 0; rule < 2; ++rule) all[rule][m] += everyOne[rule] ? 1 : 0;
      }
    }
    for (int m = 0; m < 4; ++m) {
      if (!jackknifeDefined(scenario, methods[m])) continue;
      std::string which;
      for (int d : drifted) which += (which.empty() ? "" : ", ") + std::to_string(d + 1);
      std::printf("| %s | %s | %.1f%% | %.1f%% |", which.empty() ? "none" : which.c_str(),
                  kMethodNames[static_cast<int>(methods[m])], 100.0 * clean[0][m] / cleanCount,
                  100.0 * clean[1][m] / cleanCount);
      if (drifted.empty()) {
        // The median factor that matches the leave-one-out rule's clean rate.
        std::vector<double> ratios = cleanRatios[m];
        std::sort(ratios.begin(), ratios.end());
        const double rate = static_cast<double>(clean[0][m]) / cleanCount;
        const std::size_t at = static_cast<std::size_t>((1.0 - rate) * (ratios.size() - 1));
        std::printf(" c for the same rate: %.2f | | | |\n", ratios.empty() ? 0.0 : ratios[at]);
        continue;
      }
      const double count = static_cast<double>(replications) * drifted.size();
      std::printf(" %.1f%% | %.1f%% | %.1f%% | %.1f%% |\n", 100.0 * hits[0][m] / count,
                  100.0 * hits[1][m] / count, 100.0 * all[0][m] / replications,
                  100.0 * all[1][m] / replications);
    }
  }
}

// Passages: 40 DR items (or GR) in 10 groups of 4; each group shares a shift of SD 0.1 on
// the New Form beside each item's own of SD 0.05. The item jackknife against the group
// jackknife, both against the SD of the estimates.
void runPassageStudy(Scenario scenario, int replications, ThreadPool& threads) {
  const CriterionOptions haebara{Symmetry::Both, true};
  const CriterionOptions stockingLord{Symmetry::NewToOld, true};
  const int n = scenario.oldOnly.itemCount;
  const int groupSize = 4;
  std::vector<ItemGroup> groups;
  for (int g = 0; g * groupSize < n; ++g) {
    ItemGroup group{"P" + std::to_string(g + 1), {}};
    for (int k = 0; k < groupSize && g * groupSize + k < n; ++k) group.items.push_back(g * groupSize + k);
    groups.push_back(group);
  }
  std::printf("\n%s in %zu groups of %d, %d replications: group shift SD 0.10, item shift SD 0.05\n",
              scenario.name, groups.size(), groupSize, replications);
  RandomSource random{RandomStream(), kStartSeed};
  Accumulator byItem[kLinkingMethodCount], byGroup[kLinkingMethodCount];
  for (int r = 0; r < replications; ++r) {
    LinkingProblem p = scenario.oldOnly;
    NewFormDesign design;
    design.groupSize = groupSize;
    design.groupNoise = 0.10;
    design.itemNoise = 0.05;
    simulateNewForm(p, random, false, kTrueSlope, kTrueIntercept, design);
    const RunResults results = fullRun(p, scenario.selection, haebara, stockingLord);
    const CriteriaOptions criteria{haebara, stockingLord};
    for (int pass = 0; pass < 2; ++pass) {
      JackknifeInputs inputs{p, scenario.selection, criteria, Vector2{1.0, 0.0}, 20};
      if (pass == 1) inputs.groups = groups;
      const JackknifeResults jackknife = runJackknife(inputs, results, threads);
      Accumulator* into = pass == 0 ? byItem : byGroup;
      for (int m = 0; m < kLinkingMethodCount; ++m) {
        const MethodJackknife& method = jackknife.methods[m];
        if (!method.defined || !method.full || !std::isfinite(method.errorSlope)) continue;
        Accumulator& a = into[m];
        a.slopes.push_back(method.full->slope);
        a.intercepts.push_back(method.full->intercept);
        a.slopeErrorSquares += method.errorSlope * method.errorSlope;
        a.interceptErrorSquares += method.errorIntercept * method.errorIntercept;
        ++a.withErrors;
      }
    }
  }
  std::printf("| method | SD of A | item SE of A | ratio | group SE of A | ratio | SD of B | item SE of B | ratio | group SE of B | ratio |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    if (byItem[m].withErrors == 0 || byGroup[m].withErrors == 0) continue;
    const double sdA = sd(byItem[m].slopes);
    const double sdB = sd(byItem[m].intercepts);
    const double itemA = std::sqrt(byItem[m].slopeErrorSquares / byItem[m].withErrors);
    const double itemB = std::sqrt(byItem[m].interceptErrorSquares / byItem[m].withErrors);
    const double groupA = std::sqrt(byGroup[m].slopeErrorSquares / byGroup[m].withErrors);
    const double groupB = std::sqrt(byGroup[m].interceptErrorSquares / byGroup[m].withErrors);
    std::printf("| %s | %.4f | %.4f | %.2f | %.4f | %.2f | %.4f | %.4f | %.2f | %.4f | %.2f |\n",
                kMethodNames[m], sdA, itemA, itemA / sdA, groupA, groupA / sdA, sdB, itemB,
                itemB / sdB, groupB, groupB / sdB);
  }
}

// A form of two blocks: the items of `first`, then those of `second` (each of one model).
LinkingProblem joinedProblem(const LinkingProblem& first, const LinkingProblem& second) {
  LinkingProblem joined = second;
  joined.itemCount = first.itemCount + second.itemCount;
  joined.maxCategories = std::max(first.maxCategories, second.maxCategories);
  joined.categoryCount = first.categoryCount;
  joined.categoryCount.insert(joined.categoryCount.end(), second.categoryCount.begin(),
                              second.categoryCount.end());
  std::vector<ItemBlock> blocks = {first.newForm.blocks[0], second.newForm.blocks[0]};
  blocks[1].firstItem = first.itemCount;
  packBlocks(blocks);
  const Form* firstForms[] = {&first.newForm, &first.oldForm};
  const Form* secondForms[] = {&second.newForm, &second.oldForm};
  Form* forms[] = {&joined.newForm, &joined.oldForm};
  for (int f = 0; f < 2; ++f) {
    forms[f]->blocks = blocks;
    forms[f]->a = firstForms[f]->a;
    forms[f]->a.insert(forms[f]->a.end(), secondForms[f]->a.begin(), secondForms[f]->a.end());
    forms[f]->b = firstForms[f]->b;
    forms[f]->b.insert(forms[f]->b.end(), secondForms[f]->b.begin(), secondForms[f]->b.end());
    forms[f]->c = firstForms[f]->c;
    if (!secondForms[f]->c.empty()) {
      forms[f]->c.insert(forms[f]->c.end(), secondForms[f]->c.begin(), secondForms[f]->c.end());
    }
  }
  // The weights follow b's layout: the first block's entries (DR: unread) come first.
  joined.categoryWeights.assign(blocks[1].bOffset, 0.0f);
  joined.categoryWeights.insert(joined.categoryWeights.end(), second.categoryWeights.begin(),
                                second.categoryWeights.end());
  return joined;
}

// The Haebara solution from (1, 0) with the standard options and loss p.
Vector2 haebaraSolution(const LinkingProblem& p, double power) {
  CriterionOptions options{Symmetry::Both, true, power};
  const CriterionObjective objective(p, options, Method::Haebara);
  MinimizerOptions minimizer;
  minimizer.maxIterations = 20;
  minimizer.maxStepLength = maxStepLengthFor(Vector2{1.0, 0.0});
  return minimizeCriterion(objective, Vector2{1.0, 0.0}, minimizer).x;
}

// Robust Haebara: each New Form simulated clean, with one and with two items drifted by
// 1.0 in b (the same noise otherwise). How far the drift moves the p = 2 and the p = 1
// solutions (mean |dA|, |dB| and the scale distance over the Old grid), and on the clean
// forms whether the two solutions agree within 3 times the larger jackknife SE.
void runRobustStudy(const char* name, const std::function<LinkingProblem(RandomSource&, const NewFormDesign&)>& make,
                    const std::vector<std::vector<int>>& drifts, int replications, ThreadPool& threads) {
  RandomSource random{RandomStream(), kStartSeed};
  const double powers[3] = {2.0, 1.0, 0.5};
  double moveA[2][3] = {}, moveB[2][3] = {}, moveScale[2][3] = {};
  long agreeA = 0, agreeB = 0;
  double errorSquares[2][2] = {};  // [p][A, B]
  for (int r = 0; r < replications; ++r) {
    const RandomSource start = random;
    NewFormDesign design;
    const LinkingProblem clean = make(random, design);
    Vector2 cleanSolution[3];
    JackknifeResults jackknife[2];
    cleanSolution[2] = haebaraSolution(clean, powers[2]);
    for (int k = 0; k < 2; ++k) {
      cleanSolution[k] = haebaraSolution(clean, powers[k]);
      RunResults results;
      results.first.haebara.slope = cleanSolution[k][0];
      results.first.haebara.intercept = cleanSolution[k][1];
      results.first.haebara.termCode = 1;
      CriteriaOptions criteria;
      criteria.haebara.lossPower = powers[k];
      criteria.stockingLord.lossPower = powers[k];
      const JackknifeInputs inputs{clean, {}, criteria, Vector2{1.0, 0.0}, 20};
      jackknife[k] = runJackknife(inputs, results, threads);
    }
    const MethodJackknife& two = jackknife[0].methods[static_cast<int>(LinkingMethod::Haebara)];
    const MethodJackknife& one = jackknife[1].methods[static_cast<int>(LinkingMethod::Haebara)];
    agreeA += std::fabs(cleanSolution[1][0] - cleanSolution[0][0]) <=
                      3.0 * std::max(two.errorSlope, one.errorSlope) ? 1 : 0;
    agreeB += std::fabs(cleanSolution[1][1] - cleanSolution[0][1]) <=
                      3.0 * std::max(two.errorIntercept, one.errorIntercept) ? 1 : 0;
    for (int k = 0; k < 2; ++k) {
      const MethodJackknife& method = k == 0 ? two : one;
      errorSquares[k][0] += method.errorSlope * method.errorSlope;
      errorSquares[k][1] += method.errorIntercept * method.errorIntercept;
    }
    for (std::size_t d = 0; d < drifts.size() && d < 2; ++d) {
      RandomSource again = start;
      NewFormDesign drifted;
      drifted.drifted = drifts[d];
      drifted.drift = 1.0;
      const LinkingProblem moved = make(again, drifted);
      for (int k = 0; k < 3; ++k) {
        const Vector2 x = haebaraSolution(moved, powers[k]);
        moveA[d][k] += std::fabs(x[0] - cleanSolution[k][0]);
        moveB[d][k] += std::fabs(x[1] - cleanSolution[k][1]);
        moveScale[d][k] += scaleDistance(clean.oldGrid, x[0] - cleanSolution[k][0], x[1] - cleanSolution[k][1]);
      }
    }
  }
  const double n = replications;
  for (std::size_t d = 0; d < drifts.size() && d < 2; ++d) {
    std::string which;
    for (int item : drifts[d]) which += (which.empty() ? "" : ", ") + std::to_string(item + 1);
    std::printf("| %s | %s | %.4f | %.4f | %.2f | %.4f | %.4f | %.2f | %.4f | %.4f | %.2f | %.4f | %.2f |\n",
                name, which.c_str(), moveA[d][0] / n, moveA[d][1] / n, moveA[d][1] / moveA[d][0],
                moveB[d][0] / n, moveB[d][1] / n, moveB[d][1] / moveB[d][0], moveScale[d][0] / n,
                moveScale[d][1] / n, moveScale[d][1] / moveScale[d][0], moveScale[d][2] / n,
                moveScale[d][2] / moveScale[d][0]);
  }
  std::printf("| %s | none: p = 1 within 3 SE of p = 2 | A %.1f%% | B %.1f%% | SE of A, p = 2 / 1: %.4f / %.4f |"
              " SE of B: %.4f / %.4f |\n", name, 100.0 * agreeA / n, 100.0 * agreeB / n,
              std::sqrt(errorSquares[0][0] / n), std::sqrt(errorSquares[1][0] / n),
              std::sqrt(errorSquares[0][1] / n), std::sqrt(errorSquares[1][1] / n));
}

void runRobustStudies(int replications, ThreadPool& threads) {
  std::printf("\nRobust Haebara, %d replications, drift b + 1.0 on the New scale\n", replications);
  std::printf("| form | drifted | dA, p = 2 | dA, p = 1 | ratio | dB, p = 2 | dB, p = 1 | ratio |"
              " scale move, p = 2 | p = 1 | ratio | p = 0.5 | ratio |\n"
              "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  const Scenario dr = dichotomousScenario(20, "DR, 20 items");
  const Scenario gr = gradedScenario(20);
  const Scenario drPart = dichotomousScenario(10, "DR part");
  const Scenario grPart = gradedScenario(10, "GR part");
  auto single = [](const Scenario& scenario) {
    return [&scenario](RandomSource& random, const NewFormDesign& design) {
      LinkingProblem p = scenario.oldOnly;
      simulateNewForm(p, random, !design.drifted.empty(), kTrueSlope, kTrueIntercept, design);
      return p;
    };
  };
  runRobustStudy("DR, 20 items", single(dr), {{3}, {3, 8}}, replications, threads);
  runRobustStudy("GR, 20 items", single(gr), {{3}, {3, 8}}, replications, threads);
  // Items 1-10 DR, 11-20 GR: item 4 (DR) drifts, then items 4 and 14 (GR).
  auto mixed = [&](RandomSource& random, const NewFormDesign& design) {
    LinkingProblem first = drPart.oldOnly;
    LinkingProblem second = grPart.oldOnly;
    NewFormDesign firstDesign = design;
    NewFormDesign secondDesign = design;
    firstDesign.drifted.clear();
    secondDesign.drifted.clear();
    for (int item : design.drifted) {
      if (item < 10) firstDesign.drifted.push_back(item);
      else secondDesign.drifted.push_back(item - 10);
    }
    simulateNewForm(first, random, !firstDesign.drifted.empty(), kTrueSlope, kTrueIntercept, firstDesign);
    simulateNewForm(second, random, !secondDesign.drifted.empty(), kTrueSlope, kTrueIntercept, secondDesign);
    return joinedProblem(first, second);
  };
  runRobustStudy("DR 10 + GR 10", mixed, {{3}, {3, 13}}, replications, threads);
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
  if (argc > 1 && std::string(argv[1]) == "masking") {
    // varnik_jackknife_validation masking [replications]
    const int replications = argc > 2 ? std::atoi(argv[2]) : 200;
    runMaskingStudy(dichotomousScenario(20, "DR, 20 items"), replications, threads);
    runMaskingStudy(gradedScenario(20), replications, threads);
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "robust") {
    // varnik_jackknife_validation robust [replications]
    runRobustStudies(argc > 2 ? std::atoi(argv[2]) : 200, threads);
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "passages") {
    // varnik_jackknife_validation passages [replications]
    const int replications = argc > 2 ? std::atoi(argv[2]) : 200;
    runPassageStudy(dichotomousScenario(40, "DR, 40 items"), replications, threads);
    runPassageStudy(gradedScenario(40, "GR, 40 items, 4 categories"), replications, threads);
    return 0;
  }
  const int replications = argc > 1 ? std::atoi(argv[1]) : 200;
  std::printf("Jackknife validation on %d threads\n", threads.threadCount());
  runScenario(dichotomousScenario(30, "DR, 30 items"), replications, threads);
  runScenario(dichotomousScenario(8, "DR, 8 items"), replications, threads);
  runScenario(gradedScenario(20), replications, threads);
  return 0;
}
