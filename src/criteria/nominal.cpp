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
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int K = problem_.categoryCount[j];
        const int row = j * strideOf(problem_);
        for (int k = 0; k < K; ++k) E[k] = storedExponent(form_, row + k, theta);
        softmaxValues(K, E, kUnitWeight, sink);
      }
    }

  private:
    const LinkingProblem& problem_;
    const FormParameters& form_;
  };

  // New to Old: dP/dB = -P (alpha_k - mean alpha), dP/dA = theta* dP/dB;
  // Old to New: dP/dB = P (a_k - mean a), dP/dA = theta dP/dB.
  template <Direction d>
  class Placed {
  public:
    Placed(const LinkingProblem& problem, const Vector2& x)
        : problem_(problem), exponents_(placedFormOf<d>(problem), x), A_(x[0]), B_(x[1]) {}
    int scratchSize() const { return strideOf(problem_); }

    template <class Sink>
    void values(double theta, double* E, Sink&& sink) const {
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int K = problem_.categoryCount[j];
        const int row = j * strideOf(problem_);
        for (int k = 0; k < K; ++k) E[k] = exponents_.exponent(row + k, theta);
        softmaxValues(K, E, kUnitWeight, sink);
      }
    }

    template <class Sink>
    void derivatives(double theta, double* E, Sink&& sink) const {
      const double factor = d == Direction::NewToOld ? (theta - B_) / A_ : theta;  // once per point
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int K = problem_.categoryCount[j];
        const int row = j * strideOf(problem_);
        for (int k = 0; k < K; ++k) E[k] = exponents_.exponent(row + k, theta);
        softmaxDerivatives(K, E, exponents_.multipliers(row), d == Direction::NewToOld, factor,
                           kUnitWeight, sink);
      }
    }

  private:
    const LinkingProblem& problem_;
    PlacedLinearExponents<d> exponents_;
    double A_;
    double B_;
  };
};

}  // namespace

const ModelCriterion kNominalCriterion = generateCriterion<NominalModel>();

}  // namespace varnik::criteria
