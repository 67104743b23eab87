#include "linking/jackknife.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/warning_log.h"
#include "criteria/criterion.h"
#include "criteria/target_curves.h"
#include "linking/moment_methods.h"
#include "linking/replicate_start.h"
#include "linking/transformed_parameters.h"
#include "numerics/minimizer.h"
#include "numerics/thread_pool.h"

namespace varnik {

namespace {

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// A removal must move the scale by more than this many typical moves to be flagged.
constexpr double kFlagFactor = 2.0;
// Moves below this (in ability units) are never flagged: far below any use of the
// scale, and within reach of the minimizer's tolerances (an exact fit's replicates
// differ by up to about 1e-4, only by where each minimization happened to stop).
constexpr double kNegligibleMove = 1e-3;

// A minimization reached a minimum when it ended on a small gradient or step (codes 1
// and 2) at finite values.
bool reachedMinimum(const MinimizerResult& result) {
  const bool finite = std::isfinite(result.x[0]) && std::isfinite(result.x[1]) &&
                      std::isfinite(result.value);
  return finite && (result.termination == Termination::GradientSmall ||
                    result.termination == Termination::StepSmall);
}

}  // namespace

Replicate countedReplicate(const MinimizerResult& first, const std::optional<LinkingSolution>& full,
                           const std::function<MinimizerResult(const Vector2&)>& minimizeFrom) {
  MinimizerResult result = first;
  Replicate replicate;
  if (!reachedMinimum(first) && full && std::isfinite(full->slope) && std::isfinite(full->intercept)) {
    replicate.restarted = true;
    replicate.firstTermCode = terminationCode(first.termination);
    result = minimizeFrom(Vector2{full->slope, full->intercept});
  }
  replicate.solution = LinkingSolution{result.x[0], result.x[1]};
  replicate.termCode = terminationCode(result.termination);
  replicate.status = reachedMinimum(result) ? Replicate::Status::Used : Replicate::Status::Excluded;
  return replicate;
}

namespace {

// The replicate of a characteristic-curve method: one minimization from the start
// point, as the first solutions make it, or with newton from the Newton point of the
// items left out; then the second one countedReplicate may ask for.
Replicate curveReplicate(const LinkingProblem& problem, const CriterionOptions& options,
                         Method method, const JackknifeInputs& inputs,
                         const std::optional<LinkingSolution>& full, const NewtonStart* newton,
                         const std::vector<int>& leftOut) {
  // Stocking-Lord reads only the target scores: kept for the replicate (one double per
  // point), they spare each of its calls the target curves, with the same bits.
  std::optional<TargetCurves> scores;
  if (method == Method::StockingLord) {
    if (options.symmetry == Symmetry::Both) {
      scores.emplace(problem, 0);
    } else {
      scores.emplace(problem, options.symmetry == Symmetry::NewToOld ? criteria::Direction::NewToOld
                                                                     : criteria::Direction::OldToNew);
    }
  }
  const CriterionResources resources{scores ? &*scores : nullptr, nullptr};
  const CriterionObjective objective(problem, options, method, resources);
  auto optionsFrom = [&](const Vector2& start) {
    MinimizerOptions minimizer;
    minimizer.maxIterations = inputs.maxIterations;
    minimizer.maxStepLength = maxStepLengthFor(start);
    return minimizer;
  };
  auto minimizeFrom = [&](const Vector2& start) {
    return minimizeCriterion(objective, start, optionsFrom(start));
  };
  if (newton == nullptr) return countedReplicate(minimizeFrom(inputs.start), full, minimizeFrom);
  const NewtonStart::Step step = newton->step(leftOut, problem, resources);
  return countedReplicate(minimizeFromNewtonPoint(objective, step, optionsFrom(step.point)), full,
                          minimizeFrom);
}

// A moment solution that is not finite counts as not applied.
Replicate momentReplicate(const std::optional<LinkingSolution>& solution) {
  Replicate replicate;
  if (!solution || !std::isfinite(solution->slope) || !std::isfinite(solution->intercept)) {
    return replicate;
  }
  replicate.solution = *solution;
  replicate.status = Replicate::Status::Used;
  return replicate;
}

// Both moment replicates from the problem without the item; their tables and warnings
// go nowhere.
void momentReplicates(const LinkingProblem& problem, const std::vector<int>& selection,
                      Replicate& meanMean, Replicate& meanSigma) {
  StringOutput listing;
  WarningLog warnings;
  const MomentSolutions moments = computeMomentSolutions(problem, selection, listing, warnings);
  meanMean = momentReplicate(moments.meanMean);
  meanSigma = momentReplicate(moments.meanSigma);
}

// The typical move of one removal among the used replicates other than `skipped`: the
// root mean square, over those replicates, of the distance of each one's scale from the
// scale of their mean slope and intercept. NaN with fewer than two others.
double typicalMoveOfOthers(const std::vector<double>& slopes, const std::vector<double>& intercepts,
                           std::size_t skipped, const AbilityGrid& oldGrid) {
  if (slopes.size() < 3) return kUndefined;
  const std::size_t others = slopes.size() - 1;
  double slopeSum = 0.0;
  double interceptSum = 0.0;
  for (std::size_t k = 0; k < slopes.size(); ++k) {
    if (k == skipped) continue;
    slopeSum += slopes[k];
    interceptSum += intercepts[k];
  }
  const double meanSlope = slopeSum / static_cast<double>(others);
  const double meanIntercept = interceptSum / static_cast<double>(others);
  double squares = 0.0;
  for (std::size_t k = 0; k < slopes.size(); ++k) {
    if (k == skipped) continue;
    const double distance = scaleDistance(oldGrid, slopes[k] - meanSlope, intercepts[k] - meanIntercept);
    squares += distance * distance;
  }
  return std::sqrt(squares / static_cast<double>(others));
}

// Means, errors, moves and flags of one method from its replicates.
void summarize(MethodJackknife& method, double medianFactor, const AbilityGrid& oldGrid) {
  std::vector<double> slopes;
  std::vector<double> intercepts;
  for (const Replicate& replicate : method.replicates) {
    if (replicate.status != Replicate::Status::Used) continue;
    slopes.push_back(replicate.solution.slope);
    intercepts.push_back(replicate.solution.intercept);
  }
  method.used = static_cast<int>(slopes.size());
  for (const Replicate& replicate : method.replicates) {
    if (!replicate.restarted) continue;
    ++method.restarted;
    if (replicate.status == Replicate::Status::Used) ++method.restartedCounted;
  }
  method.leftOut = static_cast<int>(method.replicates.size()) - method.used;
  const JackknifeStatistic slope = jackknifeStatistic(slopes);
  const JackknifeStatistic intercept = jackknifeStatistic(intercepts);
  method.meanSlope = slope.mean;
  method.meanIntercept = intercept.mean;
  method.errorSlope = slope.error;
  method.errorIntercept = intercept.error;

  // SE.Scale^2 = (n - 1) / n * sum_j RMS_j^2, RMS_j the distance of replicate j's
  // scale from the scale of the mean slope and intercept.
  method.errorScale = kUndefined;
  if (method.used >= 2) {
    double sum = 0.0;
    for (int j = 0; j < method.used; ++j) {
      const double distance =
          scaleDistance(oldGrid, slopes[j] - method.meanSlope, intercepts[j] - method.meanIntercept);
      sum += distance * distance;
    }
    const double n = method.used;
    method.errorScale = std::sqrt((n - 1.0) / n * sum);
  }

  method.moves.assign(method.replicates.size(), kUndefined);
  method.typicalMoves.assign(method.replicates.size(), kUndefined);
  method.flags.assign(method.replicates.size(), false);
  method.medianMoves.assign(method.replicates.size(), kUndefined);
  method.medianFlags.assign(method.replicates.size(), false);
  if (!method.full) return;
  std::vector<std::size_t> usedItems;
  for (std::size_t j = 0; j < method.replicates.size(); ++j) {
    if (method.replicates[j].status == Replicate::Status::Used) usedItems.push_back(j);
  }
  for (std::size_t u = 0; u < usedItems.size(); ++u) {
    const std::size_t j = usedItems[u];
    const LinkingSolution& solution = method.replicates[j].solution;
    method.moves[j] = scaleDistance(oldGrid, solution.slope - method.full->slope,
                                    solution.intercept - method.full->intercept);
    method.typicalMoves[j] = typicalMoveOfOthers(slopes, intercepts, u, oldGrid);
    method.flags[j] = isFlaggedMove(method.moves[j], method.typicalMoves[j]);
  }
  method.medianMoves = medianOfOthers(method.moves);
  for (std::size_t j = 0; j < method.replicates.size(); ++j) {
    method.medianFlags[j] = isFlaggedAgainstMedian(method.moves[j], method.medianMoves[j], medianFactor);
  }
}

}  // namespace

std::vector<ItemGroup> jackknifeGroups(const std::vector<std::string>& identifiers,
                                       const std::vector<RunOptions::ItemGroup>& given) {
  std::vector<ItemGroup> groups;
  if (given.empty()) return groups;
  std::unordered_map<std::string, int> position;
  for (std::size_t j = 0; j < identifiers.size(); ++j) position.emplace(identifiers[j], static_cast<int>(j));
  std::vector<bool> grouped(identifiers.size(), false);
  for (const RunOptions::ItemGroup& group : given) {
    ItemGroup linked{group.name, {}};
    for (const std::string& member : group.members) {
      const auto found = position.find(member);
      // A member EX left out is not linked.
      if (found == position.end()) continue;
      linked.items.push_back(found->second);
      grouped[static_cast<std::size_t>(found->second)] = true;
    }
    std::sort(linked.items.begin(), linked.items.end());
    if (!linked.items.empty()) groups.push_back(std::move(linked));
  }
  for (std::size_t j = 0; j < identifiers.size(); ++j) {
    if (!grouped[j]) groups.push_back(ItemGroup{identifiers[j], {static_cast<int>(j)}});
  }
  std::sort(groups.begin(), groups.end(),
            [](const ItemGroup& x, const ItemGroup& y) { return x.items.front() < y.items.front(); });
  return groups;
}

JackknifeStatistic jackknifeStatistic(const std::vector<double>& values) {
  JackknifeStatistic statistic{kUndefined, kUndefined};
  if (values.empty()) return statistic;
  double sum = 0.0;
  for (double value : values) sum += value;
  const double n = static_cast<double>(values.size());
  statistic.mean = sum / n;
  if (values.size() < 2) return statistic;
  double squares = 0.0;
  for (double value : values) {
    const double deviation = value - statistic.mean;
    squares += deviation * deviation;
  }
  statistic.error = std::sqrt((n - 1.0) / n * squares);
  return statistic;
}

double scaleDistance(const AbilityGrid& grid, double dSlope, double dIntercept) {
  const double weights = weightSum(grid);
  if (!(weights > 0.0)) return kUndefined;
  double sum = 0.0;
  for (int i = 0; i < grid.count; ++i) {
    const double difference = dSlope * static_cast<double>(grid.theta[i]) + dIntercept;
    sum += grid.weight[i] * (difference * difference);
  }
  const double meanSquare = sum / weights;
  // Negative weights can make the mean square negative: no distance then.
  if (!(meanSquare >= 0.0)) return kUndefined;
  return std::sqrt(meanSquare);
}

// MM, MS, HA, SL: the means over 20-item DR and GR forms of the factor at which the
// median rule flags as many clean items as isFlaggedMove does (about 4%, 7.5%, 7.5% and
// 6%), rounded.
const double kMedianFlagFactors[kLinkingMethodCount] = {2.65, 3.45, 3.6, 2.8};

bool isFlaggedAgainstMedian(double move, double medianMove, double factor) {
  if (!(move >= kNegligibleMove) || !(medianMove >= 0.0)) return false;
  return move > factor * medianMove;
}

std::vector<double> medianOfOthers(const std::vector<double>& moves) {
  std::vector<double> sorted;
  for (double move : moves) {
    if (std::isfinite(move)) sorted.push_back(move);
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<double> medians(moves.size(), kUndefined);
  const std::size_t others = sorted.empty() ? 0 : sorted.size() - 1;
  if (others < 2) return medians;
  for (std::size_t j = 0; j < moves.size(); ++j) {
    if (!std::isfinite(moves[j])) continue;
    // Entry k of the others is sorted[k] below j's own place and sorted[k + 1] from it on;
    // among equal moves any place gives the same others.
    const std::size_t own = static_cast<std::size_t>(
        std::lower_bound(sorted.begin(), sorted.end(), moves[j]) - sorted.begin());
    auto other = [&](std::size_t k) { return k < own ? sorted[k] : sorted[k + 1]; };
    const std::size_t half = others / 2;
    medians[j] = others % 2 == 1 ? other(half) : 0.5 * (other(half - 1) + other(half));
  }
  return medians;
}

bool isFlaggedMove(double move, double typicalMove) {
  if (!(move >= kNegligibleMove) || !(typicalMove >= 0.0)) return false;
  return move > kFlagFactor * typicalMove;
}

std::vector<double> haebaraShares(const LinkingProblem& problem, const CriterionOptions& options,
                                  const Vector2& x) {
  // F = s1 / (T W_old) * f1 + s2 / (T W_new) * f2, with f1 and f2 sums over items and T
  // the terms of one grid point; T is common to every item, so item j's part is
  // proportional to s1 / W_old * f1_j + s2 / W_new * f2_j (without standardization
  // s1 f1_j + s2 f2_j), f1_j and f2_j being the unstandardized sums of the item alone.
  const bool newToOld = options.symmetry != Symmetry::OldToNew;
  const bool oldToNew = options.symmetry != Symmetry::NewToOld;
  const double newToOldFactor = options.standardize ? 1.0 / weightSum(problem.oldGrid) : 1.0;
  const double oldToNewFactor = options.standardize ? 1.0 / weightSum(problem.newGrid) : 1.0;
  const CriterionOptions newToOldAlone{Symmetry::NewToOld, false, options.lossPower};
  const CriterionOptions oldToNewAlone{Symmetry::OldToNew, false, options.lossPower};
  std::vector<double> parts(static_cast<std::size_t>(problem.itemCount), 0.0);
  double total = 0.0;
  for (int j = 0; j < problem.itemCount; ++j) {
    const LinkingProblem alone = withItemAlone(problem, j);
    double part = 0.0;
    if (newToOld) {
      part += newToOldFactor * criterionValue(alone, newToOldAlone, Method::Haebara, x);
    }
    if (oldToNew) {
      part += oldToNewFactor * criterionValue(alone, oldToNewAlone, Method::Haebara, x);
    }
    parts[static_cast<std::size_t>(j)] = part;
    total += part;
  }
  for (double& part : parts) {
    part = total > 0.0 && std::isfinite(total) ? part / total : kUndefined;
  }
  return parts;
}

JackknifeResults runJackknife(const JackknifeInputs& inputs, const RunResults& results,
                              ThreadPool& threads, ProgressLine* progress) {
  const LinkingProblem& problem = inputs.problem;
  const bool stockingLord = stockingLordDefined(problem);
  JackknifeResults jackknife;
  jackknife.itemCount = problem.itemCount;
  jackknife.identifiers = problem.newForm.identifiers;
  jackknife.groups = inputs.groups;
  const int n = jackknife.replicateCount();

  // The final summary's solutions: the search's where it ran.
  auto& methods = jackknife.methods;
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const LinkingMethod method = static_cast<LinkingMethod>(m);
    methods[m].defined = method != LinkingMethod::StockingLord || stockingLord;
    methods[m].full = finalSolution(stockingLordDefined(problem), results, method);
  }
  const LinkingSolution haebara =
      methods[static_cast<int>(LinkingMethod::Haebara)].full.value_or(LinkingSolution{});
  jackknife.haebaraShares =
      haebaraShares(problem, inputs.criteria.haebara, Vector2{haebara.slope, haebara.intercept});
  if (!jackknife.groups.empty()) {
    // A group's share is its items' sum.
    std::vector<double> shares;
    for (const ItemGroup& group : jackknife.groups) {
      double share = 0.0;
      for (int item : group.items) share += jackknife.haebaraShares[static_cast<std::size_t>(item)];
      shares.push_back(share);
    }
    jackknife.haebaraShares = std::move(shares);
  }
  // Without a second item (group) no replicate has anything to link.
  if (n < 2) return jackknife;

  for (MethodJackknife& method : methods) {
    if (method.defined) method.replicates.resize(static_cast<std::size_t>(n));
  }
  // Large forms start each curve replicate from its method's full solution; the
  // derivatives there are formed once, on all threads.
  // An L_p loss below 2 bends sharply where differences vanish, which no Newton step
  // from the full solution can follow: its replicates are made from scratch.
  jackknife.newtonStarts = !inputs.fromScratch && problem.itemCount >= kNewtonStartItems &&
                           inputs.criteria.haebara.lossPower == 2.0 &&
                           inputs.criteria.stockingLord.lossPower == 2.0;
  std::optional<NewtonStart> haebaraStart;
  std::optional<NewtonStart> stockingLordStart;
  const auto newtonStart = [&](std::optional<NewtonStart>& start, LinkingMethod method,
                               const CriterionOptions& options, Method criterion) {
    const std::optional<LinkingSolution>& full = methods[static_cast<std::size_t>(method)].full;
    if (!jackknife.newtonStarts || !methods[static_cast<std::size_t>(method)].defined || !full ||
        !std::isfinite(full->slope) || !std::isfinite(full->intercept)) {
      return;
    }
    start.emplace(problem, options, criterion, Vector2{full->slope, full->intercept},
                  CriterionResources{inputs.resources.targets, &threads});
  };
  newtonStart(haebaraStart, LinkingMethod::Haebara, inputs.criteria.haebara, Method::Haebara);
  newtonStart(stockingLordStart, LinkingMethod::StockingLord, inputs.criteria.stockingLord,
              Method::StockingLord);
  // Task j < n: item j's moment and Haebara replicates; task n + j: its Stocking-Lord
  // replicate. The dearer Haebara tasks are handed out first.
  const int tasks = stockingLord ? 2 * n : n;
  const auto replicateTask = [&](int task) {
    const int item = task % n;
    const std::size_t slot = static_cast<std::size_t>(item);
    auto replicateOf = [&](LinkingMethod method) -> Replicate& {
      return methods[static_cast<std::size_t>(method)].replicates[slot];
    };
    const std::vector<int> leftOut =
        jackknife.groups.empty() ? std::vector<int>{item} : jackknife.groups[slot].items;
    const LinkingProblem replicateProblem = withoutItems(problem, leftOut);
    if (task < n) {
      momentReplicates(replicateProblem, inputs.momentCategorySelection,
                       replicateOf(LinkingMethod::MeanMean), replicateOf(LinkingMethod::MeanSigma));
      replicateOf(LinkingMethod::Haebara) =
          curveReplicate(replicateProblem, inputs.criteria.haebara, Method::Haebara, inputs,
                         methods[static_cast<std::size_t>(LinkingMethod::Haebara)].full,
                         haebaraStart ? &*haebaraStart : nullptr, leftOut);
    } else {
      replicateOf(LinkingMethod::StockingLord) =
          curveReplicate(replicateProblem, inputs.criteria.stockingLord, Method::StockingLord, inputs,
                         methods[static_cast<std::size_t>(LinkingMethod::StockingLord)].full,
                         stockingLordStart ? &*stockingLordStart : nullptr, leftOut);
    }
  };
  // The progress line counts tasks as they finish in order; without one the loop has no
  // finishing step at all.
  if (progress != nullptr) progress->update(0);
  threads.parallelFor(tasks, replicateTask,
                      progress != nullptr ? std::function<void(int)>([progress](int task) {
                        progress->update(task + 1);
                      })
                                          : std::function<void(int)>());
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    if (methods[m].defined) summarize(methods[m], kMedianFlagFactors[m], problem.oldGrid);
  }
  return jackknife;
}

}  // namespace varnik
