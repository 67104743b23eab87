// The item jackknife: each common item left out in turn, the forms linked again by
// every method, and from these replicates the linking errors of A and B and the
// items whose removal moves the linked scale most.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/linking_problem.h"
#include "core/run_results.h"
#include "numerics/vector2.h"
#include "platform/platform.h"

namespace varnik {

class ThreadPool;

// The methods in the order of the final summary.
enum class JackknifeMethod : int { MeanMean = 0, MeanSigma = 1, Haebara = 2, StockingLord = 3 };
constexpr int kJackknifeMethods = 4;

// What the replicates read: the problem and the options of the first solutions.
struct JackknifeInputs {
  const LinkingProblem& problem;
  const std::vector<int>& momentCategorySelection;
  const CriteriaOptions& criteria;
  Vector2 start;      // the first solutions' start point (ST)
  int maxIterations;  // IT
};

// One method linked without one item. A replicate whose method cannot be applied, or
// whose minimization ends with a code other than 1 or 2 (or off the finite numbers),
// is left out of the statistics.
struct Replicate {
  enum class Status { Used, NotApplied, Excluded };
  Status status = Status::NotApplied;
  LinkingSolution solution;
  int termCode = 0;  // the minimization's code; 0 for a moment method
};

// The replicates of one method and what follows from them. Undefined values are NaN:
// means with no replicate used, errors with fewer than two, moves and flags where the
// method has no solution with all items or the replicate was left out.
struct MethodJackknife {
  bool defined = false;                 // Stocking-Lord only where the model has it
  std::optional<LinkingSolution> full;  // the final summary's solution; empty when not applied
  std::vector<Replicate> replicates;    // one per item, in item order
  int used = 0;
  int leftOut = 0;
  double meanSlope = 0.0;  // over the used replicates
  double meanIntercept = 0.0;
  double errorSlope = 0.0;      // jackknife SE of A
  double errorIntercept = 0.0;  // of B
  double errorScale = 0.0;      // of A * theta + B, root mean square over the Old grid
  std::vector<double> moves;    // per item: distance of the replicate's scale from the full one
  std::vector<double> typicalMoves;  // per item: typical move of the other removals
  std::vector<bool> flags;           // per item: see isFlaggedMove
};

struct JackknifeResults {
  int itemCount = 0;
  std::vector<std::string> identifiers;  // of the common items (ID blocks); empty otherwise
  std::array<MethodJackknife, kJackknifeMethods> methods;
  // Each item's fraction of the Haebara criterion at the full Haebara solution (NaN
  // when that criterion is 0 or not finite).
  std::vector<double> haebaraShares;
};

// The problem without item `item` (numbered from 0), or with that item alone: every
// per-item array (identifiers too) sliced by the model's row layout; grids, D and
// maxCategories stay.
LinkingProblem withoutItem(const LinkingProblem& problem, int item);
LinkingProblem withItemAlone(const LinkingProblem& problem, int item);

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

// Item j's part of the Haebara criterion's sum at x, as a fraction of the whole.
std::vector<double> haebaraShares(const LinkingProblem& problem, const CriterionOptions& options,
                                  const Vector2& x);

// Every replicate of every method (tasks side by side on threads, each writing only its
// own slot; identical bits for any number of threads), then the statistics against the
// final summary's solutions in results.
JackknifeResults runJackknife(const JackknifeInputs& inputs, const RunResults& results,
                              ThreadPool& threads);

// The listing's section after the final summary. searchGiven says the replicates did
// not search although the run did (option LM).
void listJackknife(const JackknifeResults& jackknife, bool searchGiven, TextOutput& listing);

// The per-item table of option JK name: tab-separated with a heading line, every
// number with 17 significant digits, NA where a value is undefined.
std::string jackknifeTable(const JackknifeResults& jackknife);

}  // namespace varnik
