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

struct MultipleChoiceModel {
  static long long termsPerPoint(const LinkingProblem& problem) {
    return categoryTermCount(problem);
  }

  template <Direction d>
  class Target {
  public:
    explicit Target(const LinkingProblem& problem)
        : problem_(problem), form_(targetFormOf<d>(problem)) {}
    int scratchSize() const { return strideOf(problem_); }

    template <class Sink>
    void terms(double theta, double* E, Sink&& sink) const {
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int K = problem_.categoryCount[j];
        if (K < 1) continue;
        const int row = j * strideOf(problem_);
        for (int h = 0; h <= K; ++h) E[h] = storedExponent(form_, row + h, theta);
        const double sum = exponentials(K + 1, E);
        observedValues(K, E, sum, form_.c.data() + row, sink);
      }
    }

  private:
    const LinkingProblem& problem_;
    const FormParameters& form_;
  };

  // New to Old: dP_k/dB = -Q_k / S_E, dP_k/dA = theta* dP_k/dB; Old to New:
  // dP_k/dB = Q_k / S_E, dP_k/dA = theta dP_k/dB; Q_k = m_k E_k + m_0 d_k E_0 - P_k S
  // with S = sum_h m_h E_h and S_E = sum_h E_h. One exponential per category, 0 included.
  template <Direction d>
  class Placed {
  public:
    // theta and the ability factor, once per grid point.
    struct Point {
      double theta;
      double factor;
    };
    struct Pair {
      Lanes factor;
    };

    Placed(const LinkingProblem& problem, const Vector2& x)
        : problem_(problem),
          form_(placedFormOf<d>(problem)),
          stride_(strideOf(problem)),
          exponents_(form_, x),
          slots_(problem.itemCount,
                 [&problem](int j) {
                   return problem.categoryCount[j] < 1 ? 0 : problem.categoryCount[j] + 1;
                 }),
          A_(x[0]),
          B_(x[1]) {}

    Point point(double theta) const {
      return Point{theta, d == Direction::NewToOld ? (theta - B_) / A_ : theta};
    }
    int items() const { return problem_.itemCount; }
    Pair pair(const Point& first, const Point& second) const {
      return Pair{lanes(first.factor, second.factor)};
    }
    int slotCount() const { return slots_.total(); }
    int pairSlotCount() const { return slots_.total(); }

    void exponentials(const Point& point, int j, double* slots) const {
      const int K = problem_.categoryCount[j];
      if (K < 1) return;
      const int row = j * stride_;
      double* E = slots + slots_.first(j);
      for (int h = 0; h <= K; ++h) E[h] = exponents_.exponent(row + h, point.theta);
      E[K + 1] = criteria::exponentials(K + 1, E);
    }

    template <bool kDerivatives>
    void prepare(const Pair&, const double* slots0, const double* slots1, Lanes* pairSlots) const {
      packLanes(slots_.total(), slots0, slots1, pairSlots);
    }

    template <class Sink>
    void values(const Pair&, int j, const PairSlots& slots, Sink&& sink) const {
      const int K = problem_.categoryCount[j];
      if (K < 1) return;
      const Lanes* E = slots.prepared + slots_.first(j);
      observedValues(K, E, E[K + 1], form_.c.data() + j * stride_, sink);
    }

    template <class Sink>
    void derivatives(const Pair& pair, int j, const PairSlots& slots, Sink&& sink) const {
      const int K = problem_.categoryCount[j];
      if (K < 1) return;
      const int row = j * stride_;
      const Lanes* E = slots.prepared + slots_.first(j);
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
    const LinkingProblem& problem_;
    const FormParameters& form_;
    int stride_;
    PlacedLinearExponents<d> exponents_;
    ItemSlots slots_;
    double A_;
    double B_;
  };
};

}  // namespace

const ModelCriterion kMultipleChoiceCriterion = generateCriterion<MultipleChoiceModel>();

}  // namespace varnik::criteria
