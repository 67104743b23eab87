// Multiple-choice model: the nominal curves gain an extra category 0 with no
// squared term of its own: its exponential E_0 enters every denominator, and
// d_k E_0 is added to the numerator of each observed category k = 1 ... K,
// P_k = (E_k + d_k E_0) / sum_h E_h. No Stocking-Lord criterion.
#include "criteria/framework.h"
#include "criteria/linear_exponents.h"
#include "criteria/softmax.h"

namespace varnik::criteria {

namespace {

// sink(P_k, 1) for k = 1 ... K from the K + 1 exponentials E, their sum and the
// proportions d; V is double or a pair of lanes.
template <class V, class Sink>
void observedValues(int K, const V* E, V sum, const float* d, Sink&& sink) {
  for (int k = 1; k <= K; ++k) sink((E[k] + d[k] * E[0]) / sum, 1.0);
}

// The exponentials of an item with K observed categories: K + 1 with category 0,
// none without observed categories.
int exponentialCount(int K) { return K < 1 ? 0 : K + 1; }

struct MultipleChoiceModel : PolytomousModel {
  template <Direction d>
  class Target : public SoftmaxTarget {
  public:
    explicit Target(const BlockView& block)
        : SoftmaxTarget(block), form_(targetFormOf<d>(block)) {}

    template <class Sink>
    void terms(double theta, double* E, Sink&& sink) const {
      for (int j = 0; j < block_.itemCount; ++j) {
        const int K = block_.categoryCount[j];
        if (K < 1) continue;
        const int row = j * strideOf(block_);
        for (int h = 0; h <= K; ++h) E[h] = storedExponent(form_, row + h, theta);
        const double sum = exponentials(K + 1, E);
        observedValues(K, E, sum, form_.c + row, sink);
      }
    }

  private:
    const BlockArrays& form_;
  };

  // New to Old: dP_k/dB = -Q_k / S_E, dP_k/dA = theta* dP_k/dB; Old to New:
  // dP_k/dB = Q_k / S_E, dP_k/dA = theta dP_k/dB; Q_k = m_k E_k + m_0 d_k E_0 - P_k S
  // with S = sum_h m_h E_h and S_E = sum_h E_h. One exponential per category, 0 included.
  template <Direction d>
  class Placed : public PlacedSoftmax {
  public:
    Placed(const BlockView& block, const Vector2& x)
        : PlacedSoftmax(block, x,
                        [&block](int j) { return exponentialCount(block.categoryCount[j]); }),
          form_(placedFormOf<d>(block)),
          exponents_(form_, x) {}

    Point point(double theta) const { return abilityPoint<d>(theta); }

    void exponentials(const Point& point, int j, double* slots) const {
      const int K = block_.categoryCount[j];
      if (K < 1) return;
      itemExponentials(j, K + 1, slots,
                       [&](int at) { return exponents_.exponent(at, point.theta); });
    }

    template <class Sink>
    void values(const Pair&, int j, const PairSlots& slots, Sink&& sink) const {
      const int K = block_.categoryCount[j];
      if (K < 1) return;
      const Lanes* E = itemLanes(slots, j);
      observedValues(K, E, E[K + 1], form_.c + j * stride_, sink);
    }

    template <class Sink>
    void derivatives(const Pair& pair, int j, const PairSlots& slots, Sink&& sink) const {
      const int K = block_.categoryCount[j];
      if (K < 1) return;
      const int row = j * stride_;
      const Lanes* E = itemLanes(slots, j);
      const Lanes sum = E[K + 1];
      const double* m = exponents_.multipliers(row);
      Lanes slopeSum{0.0, 0.0};  // S
      for (int h = 0; h <= K; ++h) slopeSum += m[h] * E[h];
      for (int k = 1; k <= K; ++k) {
        const double dk = form_.c[row + k];
        const Lanes P = (E[k] + dk * E[0]) / sum;
        const Lanes Q = m[k] * E[k] + m[0] * dk * E[0] - P * slopeSum;
        const Lanes dB = d == Direction::NewToOld ? -Q / sum : Q / sum;
        sink(P, 1.0, pair.factor * dB, dB);
      }
    }

  private:
    const BlockArrays& form_;
    PlacedLinearExponents<d> exponents_;
  };
};

}  // namespace

const ModelCriterion kMultipleChoiceCriterion = generateCriterion<MultipleChoiceModel>();

}  // namespace varnik::criteria
