// Partial-credit model: category k has the exponent z_k = m_k * u - D * a * S_k,
// with the slope multiplier m_k = (k + 1) * D * a (divided by A for New to Old),
// the step sum S_k = b_1 + ... + b_k, and u the ability as the set sees it: theta
// for the target, theta - B for New to Old, A theta + B for Old to New.
#include <vector>

#include "criteria/framework.h"
#include "criteria/softmax.h"

namespace varnik::criteria {

namespace {

// m_k and D a S_k of every category of one form, in the form's layout. divisor:
// A for the New-to-Old set, else 1 (an exact division, left out).
class StepExponents {
public:
  StepExponents(const BlockView& block, const BlockArrays& form, double divisor,
                bool divided) {
    const double D = block.scaleConstant;
    const int stride = strideOf(block);
    multiplier_.resize(form.rows);
    offset_.resize(form.rows);
    for (int j = 0; j < block.itemCount; ++j) {
      const int row = j * stride;
      const double slope = form.a[j];
      double stepSum = 0.0;  // column 0 of b is not read
      for (int k = 0; k < block.categoryCount[j]; ++k) {
        if (k > 0) stepSum += form.b[row + k];
        const double m = (k + 1) * D * slope;
        multiplier_[row + k] = divided ? m / divisor : m;
        offset_[row + k] = D * slope * stepSum;
      }
    }
  }
  // z_k = m_k * u - D a S_k.
  double exponent(int at, double ability) const {
    return multiplier_[at] * ability - offset_[at];
  }
  const double* multipliers(int row) const { return multiplier_.data() + row; }

private:
  std::vector<double> multiplier_;
  std::vector<double> offset_;
};

// The category weights of one item's row, read as doubles.
auto rowWeights(const float* weights) {
  return [weights](int k) { return static_cast<double>(weights[k]); };
}

struct PartialCreditModel : PolytomousModel {
  template <Direction d>
  class Target : public SoftmaxTarget {
  public:
    explicit Target(const BlockView& block)
        : SoftmaxTarget(block), exponents_(block, targetFormOf<d>(block), 1.0, false) {}

    template <class Sink>
    void terms(double theta, double* E, Sink&& sink) const {
      const int stride = strideOf(block_);
      for (int j = 0; j < block_.itemCount; ++j) {
        const int K = block_.categoryCount[j];
        if (K <= 0) continue;
        const int row = j * stride;
        for (int k = 0; k < K; ++k) E[k] = exponents_.exponent(row + k, theta);
        const double sum = exponentials(K, E);
        softmaxValues(K, E, sum, rowWeights(block_.categoryWeights + row), sink);
      }
    }

  private:
    StepExponents exponents_;
  };

  // Old to New: dz/dB = m_k, dz/dA = m_k theta; New to Old: dz/dB = -m_k,
  // dz/dA = -m_k theta* with theta* = (theta - B) / A. One exponential per category.
  template <Direction d>
  class Placed : public PlacedSoftmax {
  public:
    // theta, the ability the placed set sees and the ability factor, once per grid point.
    struct Point {
      double theta;
      double ability;
      double factor;
    };

    Placed(const BlockView& block, const Vector2& x)
        : PlacedSoftmax(block, x, [&block](int j) { return block.categoryCount[j]; }),
          exponents_(block, placedFormOf<d>(block), x[0], d == Direction::NewToOld) {}

    Point point(double theta) const {
      return d == Direction::NewToOld ? Point{theta, theta - B_, (theta - B_) / A_}
                                      : Point{theta, A_ * theta + B_, theta};
    }

    void exponentials(const Point& point, int j, double* slots) const {
      const int K = block_.categoryCount[j];
      if (K <= 0) return;
      itemExponentials(j, K, slots, [&](int at) { return exponents_.exponent(at, point.ability); });
    }

    template <class Sink>
    void values(const Pair&, int j, const PairSlots& slots, Sink&& sink) const {
      const int K = block_.categoryCount[j];
      if (K <= 0) return;
      const Lanes* E = itemLanes(slots, j);
      softmaxValues(K, E, E[K], rowWeights(block_.categoryWeights + j * stride_), sink);
    }

    template <class Sink>
    void derivatives(const Pair& pair, int j, const PairSlots& slots, Sink&& sink) const {
      const int K = block_.categoryCount[j];
      if (K <= 0) return;
      const int row = j * stride_;
      const Lanes* E = itemLanes(slots, j);
      softmaxDerivatives(K, E, E[K], exponents_.multipliers(row), d == Direction::NewToOld,
                         pair.factor, rowWeights(block_.categoryWeights + row), sink);
    }

  private:
    StepExponents exponents_;
  };
};

}  // namespace

const ModelCriterion kPartialCreditCriterion = generateCriterion<PartialCreditModel>();

}  // namespace varnik::criteria
