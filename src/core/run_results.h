// What the linking stages produce: the moment solutions, the first
// characteristic-curve solutions and, with option LM, the search solutions.
#pragma once

#include <optional>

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

struct RunResults {
  MomentSolutions moments;
  FirstSolutions first;
  std::optional<SearchSolutions> search;  // set by the search, which runs only with LM
};

}  // namespace varnik
