// Nominal-response model: every category has its own slope and intercept,
// P_k = exp(z_k) / sum_h exp(z_h); no scaling constant, no category weights,
// no Stocking-Lord criterion.
#include "criteria/framework.h"
#include "criteria/linear_exponents.h"
#include "criteria/softmax.h"

namespace varnik::criteria {

namespace {

constexpr auto kUnitWeight = [](int) { return 1.0; };

struct NominalModel : PolytomousModel {
  template <Direction d>
  class Target : public SoftmaxTarget {
  public:
    explicit Target(const BlockView& block)
        : SoftmaxTarget(block), form_(targetFormOf<d>(block)) {}

    template <class Sink>
    void terms(double theta, double* E, Sink&& sink) const {
      const int stride = strideOf(block_);
      for (int j = 0; j < block_.itemCount; ++j) {
        const int K = block_.categoryCount[j];
        if (K <= 0) continue;
        const int row = j * stride;
        for (int k = 0; k < K; ++k) E[k] = storedExponent(form_, row + k, theta);
        const double sum = exponentials(K, E);
        softmaxValues(K, E, sum, kUnitWeight, sink);
      }
    }

  private:
    const BlockArrays& form_;
  };

  // New to Old: dP/dB = -P (alpha_k - mean alpha), dP/dA = theta* dP/dB;
  // Old to New: dP/dB = P (a_k - mean a), dP/dA = theta dP/dB. One exponential per category.
  template <Direction d>
  class Placed : public PlacedSoftmax {
  public:
    Placed(const BlockView& block, const Vector2& x)
        : PlacedSoftmax(block, x, [&block](int j) { return block.categoryCount[j]; }),
          exponents_(placedFormOf<d>(block), x) {}

    Point point(double theta) const { return abilityPoint<d>(theta); }

    void exponentials(const Point& point, int j, double* slots) const {
      const int K = block_.categoryCount[j];
      if (K <= 0) return;
      itemExponentials(j, K, slots, [&](int at) { return exponents_.exponent(at, point.theta); });
    }

    template <class Sink>
    void values(const Pair&, int j, const PairSlots& slots, Sink&& sink) const {
      const int K = block_.categoryCount[j];
      if (K <= 0) return;
      const Lanes* E = itemLanes(slots, j);
      softmaxValues(K, E, E[K], kUnitWeight, sink);
    }

    template <class Sink>
    void derivatives(const Pair& pair, int j, const PairSlots& slots, Sink&& sink) const {
      const int K = block_.categoryCount[j];
      if (K <= 0) return;
      const Lanes* E = itemLanes(slots, j);
      softmaxDerivatives(K, E, E[K], exponents_.multipliers(j * stride_),
                         d == Direction::NewToOld, pair.factor, kUnitWeight, sink);
    }

  private:
    PlacedLinearExponents<d> exponents_;
  };
};

}  // namespace

const ModelCriterion kNominalCriterion = generateCriterion<NominalModel>();

}  // namespace varnik::criteria
