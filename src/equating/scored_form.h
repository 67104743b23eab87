// A form as equating sees it: each item with its own model, its parameters widened to
// double, and the score of each category. The curves here are the items' response
// functions at one ability; true and observed scores are built on them.
#pragma once

#include <vector>

#include "core/linking_problem.h"

namespace varnik {

struct ScoredItem {
  ModelKind model = ModelKind::DR;
  int categories = 2;          // DR: 2 (wrong, right)
  std::vector<double> slopes;  // NR: one per category; the others: one
  // DR: b; GR: boundaries b_1 ... b_(K-1); PC: steps b_1 ... b_(K-1); NR: intercepts, one
  // per category.
  std::vector<double> locations;
  double asymptote = 0.0;      // DR: c
  std::vector<double> scores;  // per category
};

struct ScoredForm {
  std::vector<ScoredItem> items;
  double scaleConstant = 1.7;  // D, for DR, GR and PC
};

// P_k(theta) of every category into p (item.categories entries), without overflow.
void categoryProbabilities(const ScoredItem& item, double D, double theta, double* p);

// The expected score and its derivative by theta at theta.
struct ScoreAndSlope {
  double score;
  double slope;
};
ScoreAndSlope itemScoreAndSlope(const ScoredItem& item, double D, double theta);

// Sums over the items, in item order.
double trueScore(const ScoredForm& form, double theta);
ScoreAndSlope trueScoreAndSlope(const ScoredForm& form, double theta);

// The true score's limits as theta goes to -infinity and +infinity, summed over items.
struct ScoreLimits {
  double lower;
  double upper;
};
ScoreLimits trueScoreLimits(const ScoredForm& form);

// The lowest and highest raw scores (sums of each item's smallest and largest score).
ScoreLimits rawScoreRange(const ScoredForm& form);

// Sum of c over the DR items.
double lowerAsymptoteSum(const ScoredForm& form);

// True when every category score is a whole number (what observed scores need).
bool hasIntegerScores(const ScoredForm& form);

}  // namespace varnik
