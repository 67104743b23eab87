// What the linking stages produce: the moment solutions, the first
// characteristic-curve solutions and, with option LM, the search solutions.
#pragma once

#include <array>
#include <optional>
#include <vector>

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

struct RunResults {
  MomentSolutions moments;
  FirstSolutions first;
  std::optional<SearchSolutions> search;  // set by the search, which runs only with LM
  SearchDetails searchDetails;            // set with search
  // Option TP: the methods whose file was written, in the order MM, MS, HA, SL.
  std::array<bool, 4> transformedWritten{};
};

}  // namespace varnik
