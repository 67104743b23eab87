// Normalized-exponential curves (PC, NR, MC): the overflow-safe exponent shift
// and the passes over one item's categories at one grid point.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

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

// Replaces the exponents z_0 ... z_(count-1) of one set by E_k = exp(z_k - shift)
// and returns their sum in category order: one exponential per category.
inline double exponentials(int count, double* z) {
  double largest = kNoExponent;
  for (int k = 0; k < count; ++k) largest = largerExponent(largest, z[k]);
  const double shift = exponentShift(largest);
  double sum = 0.0;
  for (int k = 0; k < count; ++k) {
    z[k] = std::exp(z[k] - shift);
    sum += z[k];
  }
  return sum;
}

// sink(P_k, weight_k) for P_k = E_k / sum; V is double or a pair of lanes.
template <class V, class Weight, class Sink>
void softmaxValues(int count, const V* E, V sum, Weight&& weight, Sink&& sink) {
  for (int k = 0; k < count; ++k) sink(E[k] / sum, weight(k));
}

// sink(P_k, weight_k, dA, dB) with dP_k/dB = -P_k (m_k - L) when decreasing (New
// to Old), +P_k (m_k - L) otherwise, L = sum_k P_k m_k, and dP_k/dA =
// abilityFactor * dP_k/dB; m holds the multipliers dz_k/dB up to the sign.
template <class V, class Weight, class Sink>
void softmaxDerivatives(int count, const V* E, V sum, const double* m, bool decreasing,
                        V abilityFactor, Weight&& weight, Sink&& sink) {
  V meanMultiplier{};  // L, 0 in every lane
  for (int k = 0; k < count; ++k) meanMultiplier += E[k] / sum * m[k];
  for (int k = 0; k < count; ++k) {
    const V P = E[k] / sum;
    const V dB = decreasing ? -P * (m[k] - meanMultiplier) : P * (m[k] - meanMultiplier);
    sink(P, weight(k), abilityFactor * dB, dB);
  }
}

// Where each item's exponentials sit in one point's slots: its K exponentials and
// then their sum (extra leading categories added by the caller), flat over the items.
class ItemSlots {
public:
  ItemSlots() = default;
  // count(j): the exponentials of item j.
  template <class Count>
  ItemSlots(int items, Count&& count) : first_(static_cast<std::size_t>(items) + 1, 0) {
    for (int j = 0; j < items; ++j) first_[j + 1] = first_[j] + count(j) + 1;
  }
  int first(int j) const { return first_[j]; }
  int total() const { return first_.empty() ? 0 : first_.back(); }

private:
  std::vector<int> first_;
};

}  // namespace varnik::criteria
