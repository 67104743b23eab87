// What the linking stages produce: the moment solutions, the first
// characteristic-curve solutions and, with option LM, the search solutions; with JK
// the jackknife's replicates.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/linking_problem.h"

namespace varnik {

struct LinkingSolution {
  double slope = 0.0;
  double intercept = 0.0;
};

// Outcome of one minimization: the last iterate, the iterations it took, why it
// ended (the termination code 1 to 5 as listed), and the gradient and criterion there.
struct SolutionRecord {
  double slope = 0.0;
  double intercept = 0.0;
  int iterations = 0;
  int termCode = 0;
  double gradientSlope = 0.0;
  double gradientIntercept = 0.0;
  double criterionAtSolution = 0.0;
};

// Empty where the method could not be applied; the listing then shows (0, 0) and
// marks its plug-in columns.
struct MomentSolutions {
  std::optional<LinkingSolution> meanMean;
  std::optional<LinkingSolution> meanSigma;
};

// Minimizations from the start point; Stocking-Lord stays at its zero record for
// a model without that criterion.
struct FirstSolutions {
  SolutionRecord haebara;
  SolutionRecord stockingLord;
};

// The lowest solution of each method over the first solution and the search.
struct SearchSolutions {
  LinkingSolution haebara;
  LinkingSolution stockingLord;
};

// One distinct minimum the search met for a method: a solution with termination
// code 1 that lies farther than the tolerance from every one met before it.
struct SearchMinimum {
  double slope = 0.0;
  double intercept = 0.0;
  double criterion = 0.0;  // at its first meeting
  int hits = 0;            // search runs that ended at it with code 1
};

// The search's record of one method besides its lowest solution.
struct SearchDetail {
  // Entry 0 is the method's first solution, whatever its code; its hits count the
  // search runs only.
  std::vector<SearchMinimum> minima;
  std::array<int, 5> terminationCounts{};  // search runs ending with codes 1 ... 5
  int notFinite = 0;                       // search runs ending at values not finite
  int bestNumber = 0;                      // start of the lowest solution; 0: the first solution
  double bestStartSlope = 0.0;
  double bestStartIntercept = 0.0;
  SolutionRecord best;
};

struct SearchDetails {
  SearchDetail haebara;
  SearchDetail stockingLord;
};

// One method linked without one common item (option JK). A replicate whose method
// cannot be applied, or whose minimization ends with a code other than 1 or 2 (or off
// the finite numbers), is left out of the statistics.
struct Replicate {
  enum class Status { Used, NotApplied, Excluded };
  Status status = Status::NotApplied;
  LinkingSolution solution;
  int termCode = 0;  // the minimization's code; 0 for a moment method
  // The first minimization ended without a minimum and the replicate was minimized
  // again from the full run's solution; termCode is the second minimization's.
  bool restarted = false;
  int firstTermCode = 0;  // of the first minimization, when restarted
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
  int restarted = 0;         // replicates minimized again from the full solution
  int restartedCounted = 0;  // of those, the ones that then reached a minimum
  double meanSlope = 0.0;  // over the used replicates
  double meanIntercept = 0.0;
  double errorSlope = 0.0;      // jackknife SE of A
  double errorIntercept = 0.0;  // of B
  double errorScale = 0.0;      // of A * theta + B, root mean square over the Old grid
  std::vector<double> moves;    // per item: distance of the replicate's scale from the full one
  std::vector<double> typicalMoves;  // per item: typical move of the other removals
  std::vector<bool> flags;           // per item: the move is more than twice the typical one
  // Per item: the median of the other removals' moves, and whether the move exceeds
  // the method's kMedianFlagFactors times it (the screen one drifted item cannot mask for another).
  std::vector<double> medianMoves;
  std::vector<bool> medianFlags;
};

// Common items the jackknife leaves out together (option IG); items numbered from 0.
struct ItemGroup {
  std::string name;
  std::vector<int> items;
};

// Replicate r leaves out common item r, or with groups group r: the per-item vectors
// of MethodJackknife and haebaraShares then run over the groups.
struct JackknifeResults {
  int itemCount = 0;
  std::vector<std::string> identifiers;  // of the common items (ID blocks); empty otherwise
  std::vector<ItemGroup> groups;  // with IG: one per replicate, by first item; empty otherwise
  bool medianScreen = false;      // JS: the outputs show the median screen too
  std::array<MethodJackknife, 4> methods;  // by LinkingMethod: MM, MS, HA, SL
  // Each item's (group's) fraction of the Haebara criterion at the full Haebara
  // solution (NaN when that criterion is 0 or not finite).
  std::vector<double> haebaraShares;
  // The curve replicates started from their method's full solution with a Newton step
  // for the items left out (large forms), not from the first solutions' start point.
  bool newtonStarts = false;
  int replicateCount() const {
    return groups.empty() ? itemCount : static_cast<int>(groups.size());
  }
};

// Option CD: how far the New Form's curves, put on the Old scale by each method's final
// solution, lie from the Old Form's over the Old grid (weighted root mean squares; NaN
// where a method was not applied or the value is not defined).
struct CurveDifferences {
  std::vector<std::array<double, 4>> items;  // per item, by LinkingMethod: its curves
  std::array<double, 4> testCurves{};        // the test characteristic curves (NaN without SL)
  // The rules of thumb that were exceeded, each naming the items that differ most.
  std::vector<std::string> notes;
};

// One item of a transformed New Form as TP wrote it: identifier ("" without ID blocks),
// model and its values in the order the file gives them.
struct TransformedItem {
  std::string identifier;
  ModelKind model = ModelKind::None;
  std::vector<double> values;
};

struct RunResults {
  MomentSolutions moments;
  FirstSolutions first;
  std::optional<SearchSolutions> search;  // set by the search, which runs only with LM
  SearchDetails searchDetails;            // set with search
  // Option TP: the methods whose file was written, in the order MM, MS, HA, SL.
  std::array<bool, 4> transformedWritten{};
  // The items of each file written with RT or CS, for the results file; empty otherwise.
  std::array<std::vector<TransformedItem>, 4> transformedItems;
  std::optional<JackknifeResults> jackknife;  // set with JK
  std::optional<CurveDifferences> curveDifferences;  // set with CD
};

}  // namespace varnik
