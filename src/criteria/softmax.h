// Normalized-exponential curves (PC, NR, MC): the overflow-safe exponent shift,
// the passes over one item's categories at one grid point and the scaffolding the
// three models' Target and Placed share.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "criteria/framework.h"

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

// The target side of a softmax model: the scratch holds one item's exponents, at
// most a row of the per-category arrays.
class SoftmaxTarget {
public:
  int scratchSize() const { return strideOf(block_); }

protected:
  explicit SoftmaxTarget(const BlockView& block) : block_(block) {}

  const BlockView& block_;
};

// The placed side of a softmax model: item j's exponentials and their sum sit at
// slots_.first(j) of a point's slots, and prepare puts every slot of the pair into
// lanes, since the emission reads each exponential more than once.
class PlacedSoftmax : public PlacedBase {
public:
  int items() const { return block_.itemCount; }
  int slotCount() const { return slots_.total(); }
  int pairSlotCount() const { return slots_.total(); }

  template <bool kDerivatives>
  void prepare(const Pair&, const double* slots0, const double* slots1, Lanes* pairSlots) const {
    packLanes(slots_.total(), slots0, slots1, pairSlots);
  }

protected:
  // count(j): the exponentials of item j.
  template <class Count>
  PlacedSoftmax(const BlockView& block, const Vector2& x, Count&& count)
      : PlacedBase(x), block_(block), stride_(strideOf(block)), slots_(block.itemCount, count) {}

  // Item j's count exponentials from exponent(at) for the entries at of its row, then
  // their sum after them.
  template <class Exponent>
  void itemExponentials(int j, int count, double* slots, Exponent&& exponent) const {
    const int row = j * stride_;
    double* E = slots + slots_.first(j);
    for (int k = 0; k < count; ++k) E[k] = exponent(row + k);
    E[count] = criteria::exponentials(count, E);
  }

  // Item j's exponentials of the pair, in lanes, their sum after them.
  const Lanes* itemLanes(const PairSlots& slots, int j) const {
    return slots.prepared + slots_.first(j);
  }

  const BlockView& block_;
  int stride_;
  ItemSlots slots_;
};

}  // namespace varnik::criteria
