// IRT true-score and observed-score equating of a New Form to an Old Form (Kolen and
// Brennan, Test Equating, Scaling, and Linking, ch. 6) at given linking constants,
// theta(Old) = A theta(New) + B. Pure functions of the forms, the grids and (A, B).
#pragma once

#include <vector>

#include "core/equating_results.h"
#include "core/linking_problem.h"
#include "core/run_results.h"
#include "equating/scored_form.h"

namespace varnik {

// Newton's iteration on TCC_New(theta) = score stops when a step is at most this times
// (1 + |theta|); a step that leaves the bracket is replaced by bisection.
constexpr double kTrueScoreTolerance = 1e-12;
constexpr int kTrueScoreIterations = 400;

// Each integer New raw score's theta on the New scale, or its rule: what does not change
// with the constants, so that a jackknife replicate only evaluates the Old Form.
struct TrueScoreRoots {
  std::vector<int> scores;
  std::vector<TrueScoreKind> kinds;
  std::vector<double> newTheta;  // Newton rows; -inf or +inf for the others
  ScoreLimits newCurve;          // TCC_New at -inf and +inf
  ScoreLimits newRaw;            // lowest and highest raw scores
};

// The rows from the lowest to the highest New raw score (whole numbers within the range).
// Scores at or below TCC_New(-inf) take the line from (lowest raw, lowest raw of Old) to
// (TCC_New(-inf), TCC_Old(-inf)): with DR items and categories scored from 0 that is Kolen
// and Brennan's score * sum c_Old / sum c_New. Symmetrically above TCC_New(+inf).
// Where the curve's limit is itself the raw score (0 without DR items, the maximum), the
// Old curve's limit, at an infinite theta.
TrueScoreRoots solveTrueScores(const ScoredForm& newForm);

// The Old Form's true score at theta(Old) = A theta + B of every row.
std::vector<TrueScoreRow> equateTrueScores(const TrueScoreRoots& roots, const ScoredForm& oldForm,
                                           const LinkingSolution& constants);

// Raw-score distribution of a form over points (the form's own scale) with weights that
// sum to 1, by Lord and Wingersky's recursion over items and their categories; entry s is
// raw score lowest + s. Scores must be whole numbers.
std::vector<double> rawScoreDistribution(const ScoredForm& form, const std::vector<double>& points,
                                         const std::vector<double>& weights);

// Equipercentile equating of f (New) onto g (Old), both from their lowest raw score:
// P(x) = F(x - 1) + f(x) / 2, e(x) = (P(x) - G(y - 1)) / g(y) + y - 1/2 with y the smallest
// score for which G(y) > P(x); lowestOld + size(g) - 1/2 where there is none.
std::vector<double> equipercentile(const std::vector<double>& f, const std::vector<double>& g,
                                   int lowestOld);

// Populations: the New grid placed on the Old scale (A theta + B) and the Old grid, each
// with its weights divided by their sum; w1 for the first, 1 - w1 for the second.
ObservedScoreTable equateObservedScores(const ScoredForm& newForm, const ScoredForm& oldForm,
                                        const AbilityGrid& newGrid, const AbilityGrid& oldGrid,
                                        const LinkingSolution& constants, double w1);

// Moments of values[x] under the distribution f (divided by its sum).
ScoreMoments scoreMoments(const std::vector<double>& values, const std::vector<double>& f);

}  // namespace varnik
