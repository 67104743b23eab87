// Normalized-exponential curves (PC, NR, MC): the overflow-safe exponent shift
// and the passes over one item's categories at one grid point.
#pragma once

#include <cmath>
#include <limits>

namespace varnik::criteria {

// While a set's largest exponent lies within this bound, exp of every exponent
// is finite and the direct formula is used unchanged (shift 0, so the results
// are exactly those of the direct formula). Beyond it the set is shifted by its
// largest exponent, which leaves the probabilities unchanged in exact
// arithmetic and keeps every exponential in [0, 1] with a denominator >= 1.
constexpr double kDirectExponentLimit = 700.0;

inline double exponentShift(double largest) {
  return (largest >= -kDirectExponentLimit && largest <= kDirectExponentLimit) ? 0.0 : largest;
}

// Tracks the largest exponent of a set; NaN exponents pass through to the result.
inline double largerExponent(double largest, double z) { return z > largest ? z : largest; }

constexpr double kNoExponent = -std::numeric_limits<double>::infinity();

// The passes over one item whose target and transformed sets both have
// categories k = 0 ... K - 1. Item provides:
//   int count();  void restart();  void advance(int k)  (k = 0, 1, ... after restart)
//   double target(), transformed(): the two exponents of category k
//   double multiplier(): dz/dB of the transformed exponent, up to the sign
//   double weight(): the category weight of category k
// The value takes two passes (denominators, terms), the gradient three
// (denominators, L = sum_k P_k m_k, terms), after one pass for the shifts.

template <class Item>
void softmaxShifts(Item& item, double& targetShift, double& transformedShift) {
  double largestTarget = kNoExponent;
  double largestTransformed = kNoExponent;
  item.restart();
  for (int k = 0; k < item.count(); ++k) {
    item.advance(k);
    largestTarget = largerExponent(largestTarget, item.target());
    largestTransformed = largerExponent(largestTransformed, item.transformed());
  }
  targetShift = exponentShift(largestTarget);
  transformedShift = exponentShift(largestTransformed);
}

template <class Item>
void softmaxDenominators(Item& item, double targetShift, double transformedShift, double& targetSum,
                         double& transformedSum) {
  targetSum = 0.0;
  transformedSum = 0.0;
  item.restart();
  for (int k = 0; k < item.count(); ++k) {
    item.advance(k);
    targetSum += std::exp(item.target() - targetShift);
    transformedSum += std::exp(item.transformed() - transformedShift);
  }
}

// sink(target, transformed, weight) for each category.
template <class Item, class Sink>
void softmaxValues(Item& item, Sink&& sink) {
  if (item.count() <= 0) return;
  double targetShift, transformedShift, targetSum, transformedSum;
  softmaxShifts(item, targetShift, transformedShift);
  softmaxDenominators(item, targetShift, transformedShift, targetSum, transformedSum);
  item.restart();
  for (int k = 0; k < item.count(); ++k) {
    item.advance(k);
    const double target = std::exp(item.target() - targetShift) / targetSum;
    const double transformed = std::exp(item.transformed() - transformedShift) / transformedSum;
    sink(target, transformed, item.weight());
  }
}

// sink(target, transformed, weight, dA, dB) for each category, with
// dP_k/dB = -P_k (m_k - L) when decreasing (New to Old), +P_k (m_k - L) otherwise,
// and dP_k/dA = abilityFactor * dP_k/dB.
template <class Item, class Sink>
void softmaxDerivatives(Item& item, bool decreasing, double abilityFactor, Sink&& sink) {
  if (item.count() <= 0) return;
  double targetShift, transformedShift, targetSum, transformedSum;
  softmaxShifts(item, targetShift, transformedShift);
  softmaxDenominators(item, targetShift, transformedShift, targetSum, transformedSum);
  double meanMultiplier = 0.0;  // L
  item.restart();
  for (int k = 0; k < item.count(); ++k) {
    item.advance(k);
    const double transformed = std::exp(item.transformed() - transformedShift) / transformedSum;
    meanMultiplier += transformed * item.multiplier();
  }
  item.restart();
  for (int k = 0; k < item.count(); ++k) {
    item.advance(k);
    const double target = std::exp(item.target() - targetShift) / targetSum;
    const double transformed = std::exp(item.transformed() - transformedShift) / transformedSum;
    const double dB = decreasing ? -transformed * (item.multiplier() - meanMultiplier)
                                 : transformed * (item.multiplier() - meanMultiplier);
    const double dA = abilityFactor * dB;
    sink(target, transformed, item.weight(), dA, dB);
  }
}

}  // namespace varnik::criteria
