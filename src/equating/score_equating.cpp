#include "equating/score_equating.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace varnik {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The bracket's search stops beyond this distance from the start: a curve still short of
// the score there is flat to the last bit and the row takes the curve's limit.
constexpr double kFarthestTheta = 1e12;

struct Bracket {
  double low;   // TCC(low) < score
  double high;  // TCC(high) > score
  bool found;
};

// Steps out from start by doubling distances until the curve is below and above score.
Bracket bracketRoot(const ScoredForm& form, double score, double start) {
  Bracket bracket{start, start, false};
  const double atStart = trueScore(form, start) - score;
  if (atStart == 0.0) return Bracket{start, start, true};
  double step = 1.0;
  if (atStart < 0.0) {
    double theta = start;
    while (step <= kFarthestTheta) {
      theta = start + step;
      if (trueScore(form, theta) - score > 0.0) break;
      bracket.low = theta;
      step *= 2.0;
    }
    bracket.high = theta;
  } else {
    double theta = start;
    while (step <= kFarthestTheta) {
      theta = start - step;
      if (trueScore(form, theta) - score < 0.0) break;
      bracket.high = theta;
      step *= 2.0;
    }
    bracket.low = theta;
  }
  bracket.found = step <= kFarthestTheta;
  return bracket;
}

// TCC(theta) = score by Newton's method kept inside a bracket: a step that leaves it, or
// a slope that is not positive, bisects instead, so the iteration always converges.
double solveTheta(const ScoredForm& form, double score, double start, bool& found) {
  Bracket bracket = bracketRoot(form, score, start);
  found = bracket.found;
  if (!found) return bracket.low;
  if (bracket.low == bracket.high) return bracket.low;
  double low = std::min(bracket.low, bracket.high);
  double high = std::max(bracket.low, bracket.high);
  // The curve need not increase (NR items scored in category order): keep which end is
  // below the score.
  const bool increasing = bracket.low < bracket.high;
  double theta = std::clamp(start, low, high);
  for (int iteration = 0; iteration < kTrueScoreIterations; ++iteration) {
    const ScoreAndSlope at = trueScoreAndSlope(form, theta);
    const double g = at.score - score;
    if (g == 0.0) return theta;
    if ((g < 0.0) == increasing) {
      low = theta;
    } else {
      high = theta;
    }
    double next = theta - g / at.slope;
    if (!(next > low && next < high)) next = low + (high - low) / 2.0;
    const double step = next - theta;
    theta = next;
    if (std::fabs(step) <= kTrueScoreTolerance * (1.0 + std::fabs(theta))) return theta;
    if (!(high - low > kTrueScoreTolerance * (1.0 + std::fabs(theta)))) return theta;
  }
  return theta;
}

// to[s] += from[s] * p for s < n, the recursion's inner loop, four entries at a time in the
// compiler's generic vectors: each entry is still one product and one sum, as written, so
// the result is the same as entry by entry.
void addScaled(double* to, const double* from, double p, std::size_t n) {
  using Four = double __attribute__((vector_size(4 * sizeof(double))));
  const Four scale = {p, p, p, p};
  std::size_t s = 0;
  for (; s + 4 <= n; s += 4) {
    Four sum, term;
    std::memcpy(&sum, to + s, sizeof sum);
    std::memcpy(&term, from + s, sizeof term);
    sum += term * scale;
    std::memcpy(to + s, &sum, sizeof sum);
  }
  for (; s < n; ++s) to[s] += from[s] * p;
}

// The line through (x0, y0) and (x1, y1) at x.
double line(double x, double x0, double y0, double x1, double y1) {
  return (x - x0) * (y1 - y0) / (x1 - x0) + y0;
}

}  // namespace

TrueScoreRoots solveTrueScores(const ScoredForm& newForm) {
  TrueScoreRoots roots;
  roots.newCurve = trueScoreLimits(newForm);
  roots.newRaw = rawScoreRange(newForm);
  const int lowest = static_cast<int>(std::ceil(roots.newRaw.lower));
  const int highest = static_cast<int>(std::floor(roots.newRaw.upper));
  double start = 0.0;
  for (int score = lowest; score <= highest; ++score) {
    const double tau = score;
    TrueScoreKind kind = TrueScoreKind::Newton;
    double theta = 0.0;
    if (tau <= roots.newCurve.lower) {
      kind = roots.newCurve.lower > roots.newRaw.lower ? TrueScoreKind::Low : TrueScoreKind::Limit;
      theta = -kInfinity;
    } else if (tau >= roots.newCurve.upper) {
      kind = roots.newCurve.upper < roots.newRaw.upper ? TrueScoreKind::High : TrueScoreKind::Limit;
      theta = kInfinity;
    } else {
      bool found = false;
      theta = solveTheta(newForm, tau, start, found);
      if (found) {
        start = theta;
      } else {
        // Flat beyond the double range: the curve's limit on its side.
        const bool below = tau - roots.newCurve.lower < roots.newCurve.upper - tau;
        kind = TrueScoreKind::Limit;
        theta = below ? -kInfinity : kInfinity;
      }
    }
    roots.scores.push_back(score);
    roots.kinds.push_back(kind);
    roots.newTheta.push_back(theta);
  }
  return roots;
}

std::vector<TrueScoreRow> equateTrueScores(const TrueScoreRoots& roots, const ScoredForm& oldForm,
                                           const LinkingSolution& constants) {
  const ScoreLimits oldCurve = trueScoreLimits(oldForm);
  const ScoreLimits oldRaw = rawScoreRange(oldForm);
  const ScoreLimits& newCurve = roots.newCurve;
  const ScoreLimits& newRaw = roots.newRaw;
  std::vector<TrueScoreRow> rows(roots.scores.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    TrueScoreRow& row = rows[r];
    row.score = roots.scores[r];
    row.kind = roots.kinds[r];
    const double tau = row.score;
    const double theta = roots.newTheta[r];
    switch (row.kind) {
      case TrueScoreKind::Newton:
        row.theta = constants.slope * theta + constants.intercept;
        row.equated = trueScore(oldForm, row.theta);
        break;
      case TrueScoreKind::Low:
        row.theta = -kInfinity;
        row.equated = line(tau, newRaw.lower, oldRaw.lower, newCurve.lower, oldCurve.lower);
        break;
      case TrueScoreKind::High:
        row.theta = kInfinity;
        row.equated = line(tau, newCurve.upper, oldCurve.upper, newRaw.upper, oldRaw.upper);
        break;
      case TrueScoreKind::Limit:
        row.theta = theta;
        row.equated = theta < 0.0 ? oldCurve.lower : oldCurve.upper;
        break;
    }
  }
  return rows;
}

std::vector<double> rawScoreDistribution(const ScoredForm& form, const std::vector<double>& points,
                                         const std::vector<double>& weights) {
  // Each item's scores shifted by its smallest, so that entry 0 is the lowest raw score.
  std::size_t span = 1;
  std::size_t widest = 1;
  std::vector<std::vector<int>> shifted;
  shifted.reserve(form.items.size());
  for (const ScoredItem& item : form.items) {
    const double lowest = *std::min_element(item.scores.begin(), item.scores.end());
    std::vector<int> steps;
    int top = 0;
    for (double score : item.scores) {
      steps.push_back(static_cast<int>(score - lowest));
      top = std::max(top, steps.back());
    }
    span += static_cast<std::size_t>(top);
    widest = std::max(widest, static_cast<std::size_t>(item.categories));
    shifted.push_back(std::move(steps));
  }
  std::vector<double> total(span, 0.0);
  std::vector<double> current(span), next(span), p(widest);
  for (std::size_t i = 0; i < points.size(); ++i) {
    // A point of weight 0 adds exactly nothing.
    if (weights[i] == 0.0) continue;
    std::fill(current.begin(), current.end(), 0.0);
    current[0] = 1.0;
    std::size_t length = 1;
    for (std::size_t j = 0; j < form.items.size(); ++j) {
      const ScoredItem& item = form.items[j];
      const std::vector<int>& steps = shifted[j];
      categoryProbabilities(item, form.scaleConstant, points[i], p.data());
      const std::size_t top = static_cast<std::size_t>(*std::max_element(steps.begin(), steps.end()));
      std::fill(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(length + top), 0.0);
      for (int k = 0; k < item.categories; ++k) {
        addScaled(next.data() + steps[static_cast<std::size_t>(k)], current.data(),
                  p[static_cast<std::size_t>(k)], length);
      }
      length += top;
      current.swap(next);
    }
    for (std::size_t s = 0; s < span; ++s) total[s] += weights[i] * current[s];
  }
  return total;
}

std::vector<double> equipercentile(const std::vector<double>& f, const std::vector<double>& g,
                                   int lowestOld) {
  std::vector<double> G(g.size());
  double cumulative = 0.0;
  for (std::size_t y = 0; y < g.size(); ++y) {
    cumulative += g[y];
    G[y] = cumulative;
  }
  std::vector<double> equated(f.size());
  double F = 0.0;  // F(x - 1)
  std::size_t y = 0;
  for (std::size_t x = 0; x < f.size(); ++x) {
    const double P = F + f[x] / 2.0;
    F += f[x];
    // P increases with x, so the search goes on from the last y.
    while (y < G.size() && !(G[y] > P)) ++y;
    if (y == G.size()) {
      equated[x] = lowestOld + static_cast<double>(g.size()) - 0.5;
      continue;
    }
    const double below = y == 0 ? 0.0 : G[y - 1];
    equated[x] = (P - below) / g[y] + (lowestOld + static_cast<double>(y)) - 0.5;
  }
  return equated;
}

ObservedScoreTable equateObservedScores(const ScoredForm& newForm, const ScoredForm& oldForm,
                                        const AbilityGrid& newGrid, const AbilityGrid& oldGrid,
                                        const LinkingSolution& constants, double w1) {
  const double A = constants.slope;
  const double B = constants.intercept;
  const double w2 = 1.0 - w1;
  // Population 1 is the New grid: the New Form at its points, the Old Form at A theta + B.
  // Population 2 is the Old grid: the Old Form at its points, the New at (theta - B) / A.
  const double newTotal = weightSum(newGrid);
  const double oldTotal = weightSum(oldGrid);
  std::vector<double> newPoints, placedNewPoints, newWeights;
  for (int i = 0; i < newGrid.count; ++i) {
    const double theta = newGrid.theta[static_cast<std::size_t>(i)];
    newPoints.push_back(theta);
    placedNewPoints.push_back(A * theta + B);
    newWeights.push_back(newGrid.weight[static_cast<std::size_t>(i)] / newTotal);
  }
  std::vector<double> oldPoints, placedOldPoints, oldWeights;
  for (int i = 0; i < oldGrid.count; ++i) {
    const double theta = oldGrid.theta[static_cast<std::size_t>(i)];
    oldPoints.push_back(theta);
    placedOldPoints.push_back((theta - B) / A);
    oldWeights.push_back(oldGrid.weight[static_cast<std::size_t>(i)] / oldTotal);
  }
  ObservedScoreTable table;
  auto fill = [&](ScoreDistributions& d, const ScoredForm& form, const std::vector<double>& first,
                  const std::vector<double>& second) {
    d.lowest = static_cast<int>(std::ceil(rawScoreRange(form).lower));
    d.population1 = rawScoreDistribution(form, first, newWeights);
    d.population2 = rawScoreDistribution(form, second, oldWeights);
    d.synthetic.resize(d.population1.size());
    for (std::size_t s = 0; s < d.synthetic.size(); ++s) {
      d.synthetic[s] = w1 * d.population1[s] + w2 * d.population2[s];
    }
  };
  fill(table.newForm, newForm, newPoints, placedOldPoints);
  fill(table.oldForm, oldForm, placedNewPoints, oldPoints);
  table.equated = equipercentile(table.newForm.synthetic, table.oldForm.synthetic,
                                 table.oldForm.lowest);
  return table;
}

ScoreMoments scoreMoments(const std::vector<double>& values, const std::vector<double>& f) {
  double total = 0.0, sum = 0.0;
  for (std::size_t x = 0; x < f.size(); ++x) {
    total += f[x];
    sum += f[x] * values[x];
  }
  ScoreMoments moments;
  moments.mean = sum / total;
  double m2 = 0.0, m3 = 0.0, m4 = 0.0;
  for (std::size_t x = 0; x < f.size(); ++x) {
    const double d = values[x] - moments.mean;
    const double d2 = d * d;
    m2 += f[x] * d2;
    m3 += f[x] * (d2 * d);
    m4 += f[x] * (d2 * d2);
  }
  m2 /= total;
  m3 /= total;
  m4 /= total;
  moments.sd = std::sqrt(m2);
  moments.skewness = m3 / (moments.sd * moments.sd * moments.sd);
  moments.kurtosis = m4 / (m2 * m2);
  return moments;
}

}  // namespace varnik
