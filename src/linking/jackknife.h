// The item jackknife: each common item left out in turn, the forms linked again by
// every method, and from these replicates the linking errors of A and B and the
// items whose removal moves the linked scale most.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/item_blocks.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "core/run_results.h"
#include "criteria/criterion.h"
#include "numerics/minimizer.h"
#include "numerics/vector2.h"
#include "platform/platform.h"
#include "platform/progress_line.h"

namespace varnik {

class ThreadPool;

// What the replicates read: the problem and the options of the first solutions.
struct JackknifeInputs {
  const LinkingProblem& problem;
  const std::vector<int>& momentCategorySelection;
  const CriteriaOptions& criteria;
  Vector2 start;      // the first solutions' start point (ST)
  int maxIterations;  // IT
  // With option IG: replicate r leaves out group r (jackknifeGroups); empty: one item each.
  std::vector<ItemGroup> groups = {};
  // The full problem's kept target curves (threads are runJackknife's own).
  CriterionResources resources = {};
  // Every replicate from the start point, however many items the forms have.
  bool fromScratch = false;
};

// The replicates' groups from option IG and the linked items' identifiers: each group
// with the members that are linked (EX may leave some out; a group left empty goes),
// and every item of no group as a group of its own named by its identifier, ordered by
// their first items. Empty without groups given: the jackknife leaves out one item each.
std::vector<ItemGroup> jackknifeGroups(const std::vector<std::string>& identifiers,
                                       const std::vector<RunOptions::ItemGroup>& given);

// Which replicates count. A replicate counts when its minimization reaches a minimum
// (termcode 1 or 2, finite values). One that ends otherwise (a line search that finds
// no lower point near a flat minimum of many items, most often) is minimized once more
// from the full run's solution of its method, which lies within one item's pull of the
// replicate's minimum; it counts if that minimization reaches a minimum, and is left out
// with that minimization's code otherwise. A restart from the first minimization's own
// end point would not help: the same line search fails there again.
Replicate countedReplicate(const MinimizerResult& first, const std::optional<LinkingSolution>& full,
                           const std::function<MinimizerResult(const Vector2&)>& minimizeFrom);

// Mean and SE = sqrt((n - 1) / n * sum (v - mean)^2) of n values, summed in order; the
// SE is NaN for fewer than two values, the mean for none.
struct JackknifeStatistic {
  double mean;
  double error;
};
JackknifeStatistic jackknifeStatistic(const std::vector<double>& values);

// Root mean square over the grid, with its weights, of dSlope * theta + dIntercept:
// how far one linear scale lies from another where the grid's abilities are. NaN when
// the weights do not sum to a positive number.
double scaleDistance(const AbilityGrid& grid, double dSlope, double dIntercept);

// A removal's move is flagged when it exceeds twice the typical move of the other
// removals (the root mean square of the distances of their scales from the scale of
// their mean A and B) and is not negligible. A typical move needs two other replicates.
bool isFlaggedMove(double move, double typicalMove);

// The screen that resists masking: a removal's move is flagged when it exceeds
// kMedianFlagFactors[method] times the median of the other removals' moves (a median needs two
// other replicates) and is not negligible. A drifted item inflates the root mean square
// of the others' distances that isFlaggedMove compares with, and so hides a second
// drifted item; it shifts their median by one rank only. The factor gives the rule the
// false-flag rate of isFlaggedMove on clean forms (the validation study), by method:
// the spread of the moves about their median differs between the methods.
extern const double kMedianFlagFactors[kLinkingMethodCount];
bool isFlaggedAgainstMedian(double move, double medianMove, double factor);

// For each of `moves` (NaN for a replicate left out), the median of the other finite
// moves; NaN with fewer than two others.
std::vector<double> medianOfOthers(const std::vector<double>& moves);

// Item j's part of the Haebara criterion's sum at x, as a fraction of the whole.
std::vector<double> haebaraShares(const LinkingProblem& problem, const CriterionOptions& options,
                                  const Vector2& x);

// Every replicate of every method (tasks side by side on threads, each writing only its
// own slot; identical bits for any number of threads), then the statistics against the
// final summary's solutions in results.
// With progress (a terminal), each finished task counts on its line.
JackknifeResults runJackknife(const JackknifeInputs& inputs, const RunResults& results,
                              ThreadPool& threads, ProgressLine* progress = nullptr);

// The listing's section after the final summary. searchGiven says the replicates did
// not search although the run did (option LM).
void listJackknife(const JackknifeResults& jackknife, bool searchGiven, TextOutput& listing);

// The per-item table of option JK name: tab-separated with a heading line, every
// number with 17 significant digits, NA where a value is undefined.
std::string jackknifeTable(const JackknifeResults& jackknife);

}  // namespace varnik
