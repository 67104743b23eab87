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
  StepExponents(const LinkingProblem& problem, const FormParameters& form, double divisor,
                bool divided) {
    const double D = problem.scaleConstant;
    const int stride = strideOf(problem);
    multiplier_.resize(form.b.size());
    offset_.resize(form.b.size());
    for (int j = 0; j < problem.itemCount; ++j) {
      const int row = j * stride;
      const double slope = form.a[j];
      double stepSum = 0.0;  // column 0 of b is not read
      for (int k = 0; k < problem.categoryCount[j]; ++k) {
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

struct PartialCreditModel {
  static long long termsPerPoint(const LinkingProblem& problem) {
    return categoryTermCount(problem);
  }

  template <Direction d>
  class Target {
  public:
    explicit Target(const LinkingProblem& problem)
        : problem_(problem), exponents_(problem, targetFormOf<d>(problem), 1.0, false) {}
    int scratchSize() const { return strideOf(problem_); }

    template <class Sink>
    void terms(double theta, double* E, Sink&& sink) const {
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int K = problem_.categoryCount[j];
        const int row = j * strideOf(problem_);
        for (int k = 0; k < K; ++k) E[k] = exponents_.exponent(row + k, theta);
        const float* weights = problem_.categoryWeights.data() + row;
        softmaxValues(K, E, [weights](int k) { return static_cast<double>(weights[k]); }, sink);
      }
    }

  private:
    const LinkingProblem& problem_;
    StepExponents exponents_;
  };

  // Old to New: dz/dB = m_k, dz/dA = m_k theta; New to Old: dz/dB = -m_k,
  // dz/dA = -m_k theta* with theta* = (theta - B) / A.
  template <Direction d>
  class Placed {
  public:
    Placed(const LinkingProblem& problem, const Vector2& x)
        : problem_(problem),
          exponents_(problem, placedFormOf<d>(problem), x[0], d == Direction::NewToOld),
          A_(x[0]),
          B_(x[1]) {}
    int scratchSize() const { return strideOf(problem_); }

    template <class Sink>
    void values(double theta, double* E, Sink&& sink) const {
      const double ability = placedAbility(theta);
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int K = problem_.categoryCount[j];
        const int row = j * strideOf(problem_);
        for (int k = 0; k < K; ++k) E[k] = exponents_.exponent(row + k, ability);
        const float* weights = problem_.categoryWeights.data() + row;
        softmaxValues(K, E, [weights](int k) { return static_cast<double>(weights[k]); }, sink);
      }
    }

    template <class Sink>
    void derivatives(double theta, double* E, Sink&& sink) const {
      const double ability = placedAbility(theta);
      const double factor = d == Direction::NewToOld ? (theta - B_) / A_ : theta;  // once per point
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int K = problem_.categoryCount[j];
        const int row = j * strideOf(problem_);
        for (int k = 0; k < K; ++k) E[k] = exponents_.exponent(row + k, ability);
        const float* weights = problem_.categoryWeights.data() + row;
        softmaxDerivatives(K, E, exponents_.multipliers(row), d == Direction::NewToOld, factor,
                           [weights](int k) { return static_cast<double>(weights[k]); }, sink);
      }
    }

  private:
    double placedAbility(double theta) const {
      return d == Direction::NewToOld ? theta - B_ : A_ * theta + B_;
    }

    const LinkingProblem& problem_;
    StepExponents exponents_;
    double A_;
    double B_;
  };
};

}  // namespace

const ModelCriterion kPartialCreditCriterion = generateCriterion<PartialCreditModel>();

}  // namespace varnik::criteria
