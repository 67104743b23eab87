// What option EQ produces: for each linking method whose constants were asked for, the
// true-score and observed-score conversion tables from New Form raw scores to Old Form
// equivalents, with their jackknife errors under JK. Plain records, written by the
// equating stage and read by the listing, the table file and the results file.
#pragma once

#include <optional>
#include <vector>

#include "core/run_options.h"
#include "core/run_results.h"

namespace varnik {

// How a true-score row was found: TCC_New(theta) = score solved (Newton); the line below
// the New curve's lowest value (Kolen and Brennan's rule for lower asymptotes) or above
// its highest; or the curve's limit, reached at a theta that is not finite.
enum class TrueScoreKind { Newton, Low, High, Limit };

struct TrueScoreRow {
  int score = 0;
  TrueScoreKind kind = TrueScoreKind::Newton;
  double theta = 0.0;    // on the Old scale; -inf or +inf where no finite theta gives the score
  double equated = 0.0;  // the Old Form's true score there
};

// Population moments; kurtosis is m4 / m2^2 (3 for a normal distribution).
struct ScoreMoments {
  double mean = 0.0;
  double sd = 0.0;
  double skewness = 0.0;
  double kurtosis = 0.0;
};

// Raw-score distributions, entry s for raw score lowest + s: population 1 is the New
// grid placed on the Old scale, population 2 the Old grid.
struct ScoreDistributions {
  int lowest = 0;
  std::vector<double> population1;
  std::vector<double> population2;
  std::vector<double> synthetic;  // w1 * population1 + w2 * population2
};

struct ObservedScoreTable {
  ScoreDistributions newForm;
  ScoreDistributions oldForm;
  std::vector<double> equated;  // per New raw score, from the lowest
};

struct MethodEquating {
  LinkingMethod method = LinkingMethod::StockingLord;
  LinkingSolution constants;
  std::vector<TrueScoreRow> trueScores;     // empty without TS
  std::optional<ObservedScoreTable> observed;  // empty without OS
  // Under the New Form's synthetic distribution (New raw, OSE, TSE) and the Old Form's
  // (Old raw); only with OS, TSE only with TS too.
  std::optional<ScoreMoments> newMoments, observedMoments, trueMoments, oldMoments;
  // With JK: the jackknife SE of each row (NaN with fewer than two replicates used).
  std::vector<double> trueErrors;
  std::vector<double> observedErrors;
  int replicatesUsed = 0;
};

// The forms as equated and the tables of every method applied.
struct EquatingResults {
  bool wholeForms = false;  // ID blocks: every item of both files
  int newItems = 0;
  int oldItems = 0;
  int newLowest = 0, newHighest = 0;  // the possible raw scores
  int oldLowest = 0, oldHighest = 0;
  double newLowerAsymptotes = 0.0;  // sum of c over the DR items
  double oldLowerAsymptotes = 0.0;
  bool nominalItems = false;  // NR items scored in category order
  double synthetic1 = 0.5, synthetic2 = 0.5;
  std::vector<MethodEquating> methods;  // in the order EQ names them
  std::vector<LinkingMethod> notApplied;
};

}  // namespace varnik
