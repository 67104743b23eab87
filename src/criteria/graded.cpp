// Graded-response model: category probabilities are differences of neighbouring
// boundary curves P*_k = 1 / (1 + exp(-D a (theta - b_k))), with P*_0 = 1 and
// P*_K = 0; each boundary is evaluated once per item, point and set. New to Old
// places the New item by slope a / A and boundaries A b + B; Old to New places the
// Old item by slope A a and boundaries (b - B) / A.
#include <cmath>
#include <vector>

#include "criteria/framework.h"

namespace varnik::criteria {

namespace {

// Saturates to 0 or 1 for exponents beyond the double range. negDSlope = -D * slope.
double boundaryCurve(double negDSlope, double theta, double location) {
  return 1.0 / (1.0 + std::exp(negDSlope * (theta - location)));
}

// Category k - 1 = previous boundary - current boundary, k = 1 ... K, in category order.
template <class Boundary, class Sink>
void categories(int K, const float* weights, Boundary&& boundary, Sink&& sink) {
  double previous = 1.0;
  for (int k = 1; k <= K; ++k) {
    const double current = k < K ? boundary(k) : 0.0;
    sink(previous - current, static_cast<double>(weights[k - 1]));
    previous = current;
  }
}

struct GradedModel {
  static long long termsPerPoint(const LinkingProblem& problem) {
    return categoryTermCount(problem);
  }

  template <Direction d>
  class Target {
  public:
    explicit Target(const LinkingProblem& problem)
        : problem_(problem), form_(targetFormOf<d>(problem)), D_(problem.scaleConstant) {}
    int scratchSize() const { return 0; }

    template <class Sink>
    void terms(double theta, double*, Sink&& sink) const {
      const int stride = strideOf(problem_);
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int row = j * stride;
        const double negDSlope = -D_ * form_.a[j];
        const float* b = form_.b.data() + row;
        categories(problem_.categoryCount[j], problem_.categoryWeights.data() + row,
                   [&](int k) { return boundaryCurve(negDSlope, theta, b[k]); }, sink);
      }
    }

  private:
    const LinkingProblem& problem_;
    const FormParameters& form_;
    double D_;
  };

  // Per item, once per call: -D times the placed slope, the placed boundaries in
  // the form's layout, and the slope the derivatives carry (a / A for New to Old,
  // the stored a for Old to New).
  template <Direction d>
  class Placed {
  public:
    Placed(const LinkingProblem& problem, const Vector2& x)
        : problem_(problem), D_(problem.scaleConstant), A_(x[0]), B_(x[1]) {
      const FormParameters& form = placedFormOf<d>(problem);
      const int stride = strideOf(problem);
      items_.resize(static_cast<std::size_t>(problem.itemCount));
      locations_.resize(form.b.size());
      for (int j = 0; j < problem.itemCount; ++j) {
        const int row = j * stride;
        Item& item = items_[j];
        if (d == Direction::NewToOld) {
          item.derivativeSlope = form.a[j] / A_;
          item.negDSlope = -D_ * item.derivativeSlope;
        } else {
          item.derivativeSlope = form.a[j];
          item.negDSlope = -D_ * (A_ * form.a[j]);
        }
        // Column 0 of the boundaries is not read.
        for (int k = 1; k < problem.categoryCount[j]; ++k) {
          locations_[row + k] = d == Direction::NewToOld ? A_ * form.b[row + k] + B_
                                                         : (form.b[row + k] - B_) / A_;
        }
      }
    }
    int scratchSize() const { return 0; }

    template <class Sink>
    void values(double theta, double*, Sink&& sink) const {
      const int stride = strideOf(problem_);
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int row = j * stride;
        const double negDSlope = items_[j].negDSlope;
        const double* location = locations_.data() + row;
        categories(problem_.categoryCount[j], problem_.categoryWeights.data() + row,
                   [&](int k) { return boundaryCurve(negDSlope, theta, location[k]); }, sink);
      }
    }

    // New to Old: dP*/dA = -theta* D alpha P* (1 - P*), dP*/dB = -D alpha P* (1 - P*);
    // Old to New: dP*/dA = theta D a P* (1 - P*), dP*/dB = D a P* (1 - P*).
    template <class Sink>
    void derivatives(double theta, double*, Sink&& sink) const {
      const int stride = strideOf(problem_);
      const float* weights = problem_.categoryWeights.data();
      // -theta* D or theta D, once per grid point, theta* = (theta - B) / A.
      const double factorD = d == Direction::NewToOld ? -((theta - B_) / A_) * D_ : theta * D_;
      const double slopeD = d == Direction::NewToOld ? -D_ : D_;
      for (int j = 0; j < problem_.itemCount; ++j) {
        const int K = problem_.categoryCount[j];
        const int row = j * stride;
        const Item& item = items_[j];
        const double coefficientA = factorD * item.derivativeSlope;
        const double coefficientB = slopeD * item.derivativeSlope;
        double previous = 1.0;
        double previousA = 0.0;
        double previousB = 0.0;
        for (int k = 1; k <= K; ++k) {
          double current = 0.0;
          double currentA = 0.0;
          double currentB = 0.0;
          if (k < K) {
            current = boundaryCurve(item.negDSlope, theta, locations_[row + k]);
            currentA = coefficientA * current * (1.0 - current);
            currentB = coefficientB * current * (1.0 - current);
          }
          sink(previous - current, static_cast<double>(weights[row + k - 1]),
               previousA - currentA, previousB - currentB);
          previous = current;
          previousA = currentA;
          previousB = currentB;
        }
      }
    }

  private:
    struct Item {
      double negDSlope;
      double derivativeSlope;
    };

    const LinkingProblem& problem_;
    double D_;
    double A_;
    double B_;
    std::vector<Item> items_;
    std::vector<double> locations_;
  };
};

}  // namespace

const ModelCriterion kGradedCriterion = generateCriterion<GradedModel>();

}  // namespace varnik::criteria
