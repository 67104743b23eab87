// Multiple-choice model: the nominal curves gain an extra category 0 with no
// squared term of its own: its exponential E_0 enters every denominator, and
// d_k E_0 is added to the numerator of each observed category k = 1 ... K,
// P_k = (E_k + d_k E_0) / sum_h E_h. No Stocking-Lord criterion.
#include "criteria/framework.h"
#include "criteria/linear_exponents.h"
#include "criteria/softmax.h"

namespace varnik::criteria {

namespace {

// sink(P_k, 1) for k = 1 ... K; E holds the K + 1 exponents on entry, d the proportions.
template <class Sink>
void observedValues(int K, double* E, const float* d, Sink&& sink) {
  const double sum = exponentials(K + 1, E);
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
        observedValues(K, E, form_.c.data() + row, sink);
      }
    }

  private:
    const LinkingProblem& problem_;
    const FormParameters& form_;
  };

  // New to Old: dP_k/dB = -Q_k / S_E, dP_k/dA = theta* dP_k/dB; Old to New:
  // dP_k/dB = Q_k / S_E, dP_k/dA = theta dP_k/dB; Q_k = m_k E_k + m_0 d_k E_0 - P_k S
  // with S = sum_h m_h E_h and S_E = sum_h E_h.
  template <Direction d>
  class Placed {
  public:
    Placed(const LinkingProblem& problem, const Vector2& x)
        : problem_(problem),
          form_(placedFormOf<d>(problem)),
          exponents_(form_, x),
          A_(x[0]),
          B_(x[1]) {}
    int scratchSize() const { return strideOf(problem_); }

    template <class Sink>
    void values(double theta, double* E, Sink&& sink) const {
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int K = problem_.categoryCount[j];
        if (K < 1) continue;
        const int row = j * strideOf(problem_);
        for (int h = 0; h <= K; ++h) E[h] = exponents_.exponent(row + h, theta);
        observedValues(K, E, form_.c.data() + row, sink);
      }
    }

    template <class Sink>
    void derivatives(double theta, double* E, Sink&& sink) const {
      const double factor = d == Direction::NewToOld ? (theta - B_) / A_ : theta;  // once per point
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int K = problem_.categoryCount[j];
        if (K < 1) continue;
        const int row = j * strideOf(problem_);
        for (int h = 0; h <= K; ++h) E[h] = exponents_.exponent(row + h, theta);
        const double sum = exponentials(K + 1, E);
        const double* m = exponents_.multipliers(row);
        double slopeSum = 0.0;  // S
        for (int h = 0; h <= K; ++h) slopeSum += m[h] * E[h];
        for (int k = 1; k <= K; ++k) {
          const double dk = form_.c[row + k];
          const double P = (E[k] + dk * E[0]) / sum;
          const double Q = m[k] * E[k] + m[0] * dk * E[0] - P * slopeSum;
          const double dB = d == Direction::NewToOld ? -Q / sum : Q / sum;
          sink(P, 1.0, factor * dB, dB);
        }
      }
    }

  private:
    const LinkingProblem& problem_;
    const FormParameters& form_;
    PlacedLinearExponents<d> exponents_;
    double A_;
    double B_;
  };
};

}  // namespace

const ModelCriterion kMultipleChoiceCriterion = generateCriterion<MultipleChoiceModel>();

}  // namespace varnik::criteria
