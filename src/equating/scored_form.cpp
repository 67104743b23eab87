/*
 * Computes the response curves of single items and adds them into the true score, slope, limits
 * and raw-score range of a form. An evaluation runs from the form's sum to one item, then to its
 * category probabilities, where the item's model picks the formula; the softmax models share one
 * path through linear exponents. Limits at infinite ability come from separate closed forms, not
 * from the curves at a huge theta. Nothing is kept between calls, and each item's vectors must
 * already match its model and category count.
 */
#include "equating/scored_form.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace varnik {

namespace {

// Most categories an item has in practice; larger items use the heap.
constexpr int kStackCategories = 16;

// 1 / (1 + exp(-z)), saturating to 0 or 1 beyond the double range.
double logistic(double z) { return 1.0 / (1.0 + std::exp(-z)); }

// Linear exponents z_k = alpha_k theta + beta_k of the softmax models (PC, NR).
// PC: z_k = (k + 1) D a theta - D a S_k with S_k = b_1 + ... + b_k.
void linearExponents(const ScoredItem& item, double D, double* alpha, double* beta) {
  const int K = item.categories;
  if (item.model == ModelKind::NR) {
    for (int k = 0; k < K; ++k) {
      alpha[k] = item.slopes[static_cast<std::size_t>(k)];
      beta[k] = item.locations[static_cast<std::size_t>(k)];
    }
    return;
  }
  // D scales PC only; NR slopes and intercepts are used as given.
  const double Da = D * item.slopes[0];
  double stepSum = 0.0;
  for (int k = 0; k < K; ++k) {
    // With D a = 1 and steps 0.5 and 1, beta is 0, -0.5, -1.5. Neighbouring exponents then differ
    // by theta - b_k, so two adjacent categories are equally likely exactly at their step.
    if (k > 0) stepSum += item.locations[static_cast<std::size_t>(k - 1)];
    alpha[k] = (k + 1) * Da;
    beta[k] = -(Da * stepSum);
  }
}

// P_k = exp(z_k - max) / sum_h exp(z_h - max) and, with dp, dP_k/dtheta =
// P_k (alpha_k - sum_h P_h alpha_h).
void softmax(const ScoredItem& item, double D, double theta, double* p, double* dp) {
  const int K = item.categories;
  double alphaStack[kStackCategories], betaStack[kStackCategories];
  std::vector<double> heap;
  double* alpha = alphaStack;
  double* beta = betaStack;
  if (K > kStackCategories) {
    heap.resize(2 * static_cast<std::size_t>(K));
    alpha = heap.data();
    beta = heap.data() + K;
  }
  linearExponents(item, D, alpha, beta);
  double largest = -std::numeric_limits<double>::infinity();
  for (int k = 0; k < K; ++k) largest = std::max(largest, alpha[k] * theta + beta[k]);
  double sum = 0.0;
  for (int k = 0; k < K; ++k) {
    // The largest exponent becomes exp(0) = 1, so no term overflows and the sum is at least 1; far
    // smaller terms just fade to 0.
    p[k] = std::exp(alpha[k] * theta + beta[k] - largest);
    sum += p[k];
  }
  for (int k = 0; k < K; ++k) p[k] /= sum;
  if (dp == nullptr) return;
  double meanAlpha = 0.0;
  for (int k = 0; k < K; ++k) meanAlpha += p[k] * alpha[k];
  for (int k = 0; k < K; ++k) dp[k] = p[k] * (alpha[k] - meanAlpha);
}

// Probabilities and, with dp, their derivatives.
void curves(const ScoredItem& item, double D, double theta, double* p, double* dp) {
  switch (item.model) {
    case ModelKind::DR: {
      const double Da = D * item.slopes[0];
      const double L = logistic(Da * (theta - item.locations[0]));
      const double c = item.asymptote;
      p[1] = c + (1.0 - c) * L;
      // Taken as the complement, so the pair sums to 1: c = 0.2 and L = 0.5 give 0.6 right and 0.4
      // wrong.
      p[0] = 1.0 - p[1];
      if (dp != nullptr) {
        dp[1] = (1.0 - c) * Da * L * (1.0 - L);
        dp[0] = -dp[1];
      }
      return;
    }
    case ModelKind::GR: {
      // P_k = P*_k - P*_(k+1), P*_0 = 1, P*_K = 0; dP*_k/dtheta = D a P*_k (1 - P*_k).
      const double Da = D * item.slopes[0];
      const int K = item.categories;
      double previous = 1.0, previousSlope = 0.0;
      for (int k = 0; k < K; ++k) {
        double current = 0.0, currentSlope = 0.0;
        // The last category keeps current at 0 and so receives all that remains. Cumulative values
        // 0.8 and 0.3 give 0.2, 0.5 and 0.3. With a positive slope the boundaries must not
        // descend, or a difference turns negative.
        if (k + 1 < K) {
          current = logistic(Da * (theta - item.locations[static_cast<std::size_t>(k)]));
          currentSlope = Da * current * (1.0 - current);
        }
        p[k] = previous - current;
        if (dp != nullptr) dp[k] = previousSlope - currentSlope;
        previous = current;
        previousSlope = currentSlope;
      }
      return;
    }
    case ModelKind::PC:
    case ModelKind::NR: softmax(item, D, theta, p, dp); return;
    case ModelKind::MC:
    case ModelKind::None:
    case ModelKind::MX: break;
  }
}

// The limit of a softmax item's expected score as theta goes to -inf (sign -1) or +inf:
// the categories of the smallest (largest) alpha share the probability in proportion to
// exp(beta).
double softmaxLimit(const ScoredItem& item, double D, int sign) {
  const int K = item.categories;
  std::vector<double> alpha(static_cast<std::size_t>(K)), beta(static_cast<std::size_t>(K));
  linearExponents(item, D, alpha.data(), beta.data());
  // Multiplying by sign turns the search for the smallest alpha into one for the largest.
  double extreme = sign * alpha[0];
  for (int k = 1; k < K; ++k) extreme = std::max(extreme, sign * alpha[k]);
  double largest = -std::numeric_limits<double>::infinity();
  for (int k = 0; k < K; ++k) {
    // Exact equality is enough because extreme is a copy of one of these products, so at least one
    // category matches. For alpha (-1, -1, 2), beta (0, ln 3, 0) and scores 0, 1, 2, the limit at
    // -inf is shared 1/4 to 3/4, giving 0.75.
    if (sign * alpha[k] == extreme) largest = std::max(largest, beta[k]);
  }
  double sum = 0.0, scored = 0.0;
  for (int k = 0; k < K; ++k) {
    if (sign * alpha[k] != extreme) continue;
    const double e = std::exp(beta[k] - largest);
    sum += e;
    scored += e * item.scores[static_cast<std::size_t>(k)];
  }
  return scored / sum;
}

double itemLimit(const ScoredItem& item, double D, int sign) {
  const std::vector<double>& s = item.scores;
  switch (item.model) {
    case ModelKind::DR: {
      const double slope = item.slopes[0];
      // A zero slope makes the curve flat, so its value at theta 0 is also its limit; a zero slope
      // times an infinite theta would be NaN.
      if (slope == 0.0) return itemScoreAndSlope(item, D, 0.0).score;
      // Right with probability c at the low end, 1 at the high end.
      const bool low = (slope > 0.0) == (sign < 0);
      return low ? s[0] * (1.0 - item.asymptote) + s[1] * item.asymptote : s[1];
    }
    case ModelKind::GR: {
      const double slope = item.slopes[0];
      if (slope == 0.0) return itemScoreAndSlope(item, D, 0.0).score;
      const bool low = (slope > 0.0) == (sign < 0);
      // At the low end every cumulative curve falls to 0, leaving the first category certain; at
      // the high end all reach 1, leaving the last.
      return low ? s.front() : s.back();
    }
    case ModelKind::PC:
    // Zero slopes need no test here: all alphas tie and every category takes its share.
    case ModelKind::NR: return softmaxLimit(item, D, sign);
    case ModelKind::MC:
    case ModelKind::None:
    case ModelKind::MX: break;
  }
  return 0.0;
}

}  // namespace

void categoryProbabilities(const ScoredItem& item, double D, double theta, double* p) {
  curves(item, D, theta, p, nullptr);
}

ScoreAndSlope itemScoreAndSlope(const ScoredItem& item, double D, double theta) {
  const int K = item.categories;
  double pStack[kStackCategories], dpStack[kStackCategories];
  std::vector<double> heap;
  double* p = pStack;
  double* dp = dpStack;
  if (K > kStackCategories) {
    heap.resize(2 * static_cast<std::size_t>(K));
    p = heap.data();
    dp = heap.data() + K;
  }
  curves(item, D, theta, p, dp);
  ScoreAndSlope result{0.0, 0.0};
  for (int k = 0; k < K; ++k) {
    result.score += item.scores[static_cast<std::size_t>(k)] * p[k];
    // Scores are constants, so the same weights serve the derivative.
    result.slope += item.scores[static_cast<std::size_t>(k)] * dp[k];
  }
  return result;
}

double trueScore(const ScoredForm& form, double theta) {
  // Costs as much as asking for both; the slope is dropped.
  return trueScoreAndSlope(form, theta).score;
}

ScoreAndSlope trueScoreAndSlope(const ScoredForm& form, double theta) {
  ScoreAndSlope total{0.0, 0.0};
  for (const ScoredItem& item : form.items) {
    const ScoreAndSlope one = itemScoreAndSlope(item, form.scaleConstant, theta);
    total.score += one.score;
    total.slope += one.slope;
  }
  return total;
}

ScoreLimits trueScoreLimits(const ScoredForm& form) {
  ScoreLimits limits{0.0, 0.0};
  for (const ScoredItem& item : form.items) {
    // Lower means theta at -inf, not the smaller value: a DR item with a negative slope, c = 0.2
    // and scores 0 and 1 adds 1 here and 0.2 to upper.
    limits.lower += itemLimit(item, form.scaleConstant, -1);
    limits.upper += itemLimit(item, form.scaleConstant, +1);
  }
  return limits;
}

ScoreLimits rawScoreRange(const ScoredForm& form) {
  ScoreLimits range{0.0, 0.0};
  for (const ScoredItem& item : form.items) {
    // Category scores may stand in any order, hence the search; each item needs at least one,
    // since the result is dereferenced.
    range.lower += *std::min_element(item.scores.begin(), item.scores.end());
    range.upper += *std::max_element(item.scores.begin(), item.scores.end());
  }
  return range;
}

double lowerAsymptoteSum(const ScoredForm& form) {
  double sum = 0.0;
  for (const ScoredItem& item : form.items) {
    if (item.model == ModelKind::DR) sum += item.asymptote;
  }
  return sum;
}

bool hasIntegerScores(const ScoredForm& form) {
  for (const ScoredItem& item : form.items) {
    for (double score : item.scores) {
      // The negated comparison also rejects NaN, and the size bound rejects infinity, which equals
      // its own floor.
      if (!(std::floor(score) == score) || std::fabs(score) > 1e9) return false;
    }
  }
  return true;
}

}  // namespace varnik
