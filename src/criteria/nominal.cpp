// Nominal-response model: every category has its own slope and intercept,
// P_k = exp(z_k) / sum_h exp(z_h); no scaling constant, no category weights,
// no Stocking-Lord criterion.
#include "criteria/framework.h"
#include "criteria/linear_exponents.h"
#include "criteria/softmax.h"

namespace varnik::criteria {

namespace {

constexpr auto kUnitWeight = [](int) { return 1.0; };

struct NominalModel {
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
      const int stride = strideOf(problem_);
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int K = problem_.categoryCount[j];
        if (K <= 0) continue;
        const int row = j * stride;
        for (int k = 0; k < K; ++k) E[k] = storedExponent(form_, row + k, theta);
        const double sum = exponentials(K, E);
        softmaxValues(K, E, sum, kUnitWeight, sink);
      }
    }

  private:
    const LinkingProblem& problem_;
    const FormParameters& form_;
  };

  // New to Old: dP/dB = -P (alpha_k - mean alpha), dP/dA = theta* dP/dB;
  // Old to New: dP/dB = P (a_k - mean a), dP/dA = theta dP/dB. One exponential per category.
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
          stride_(strideOf(problem)),
          exponents_(placedFormOf<d>(problem), x),
          slots_(problem.itemCount, [&problem](int j) { return problem.categoryCount[j]; }),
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
      if (K <= 0) return;
      const int row = j * stride_;
      double* E = slots + slots_.first(j);
      for (int k = 0; k < K; ++k) E[k] = exponents_.exponent(row + k, point.theta);
      E[K] = criteria::exponentials(K, E);
    }

    template <bool kDerivatives>
    void prepare(const Pair&, const double* slots0, const double* slots1, Lanes* pairSlots) const {
      packLanes(slots_.total(), slots0, slots1, pairSlots);
    }

    template <class Sink>
    void values(const Pair&, int j, const PairSlots& slots, Sink&& sink) const {
      const int K = problem_.categoryCount[j];
      if (K <= 0) return;
      const Lanes* E = slots.prepared + slots_.first(j);
      softmaxValues(K, E, E[K], kUnitWeight, sink);
    }

    template <class Sink>
    void derivatives(const Pair& pair, int j, const PairSlots& slots, Sink&& sink) const {
      const int K = problem_.categoryCount[j];
      if (K <= 0) return;
      const Lanes* E = slots.prepared + slots_.first(j);
      softmaxDerivatives(K, E, E[K], exponents_.multipliers(j * stride_),
                         d == Direction::NewToOld, pair.factor, kUnitWeight, sink);
    }

  private:
    const LinkingProblem& problem_;
    int stride_;
    PlacedLinearExponents<d> exponents_;
    ItemSlots slots_;
    double A_;
    double B_;
  };
};

}  // namespace

const ModelCriterion kNominalCriterion = generateCriterion<NominalModel>();

}  // namespace varnik::criteria
