// Multiple-choice model: Haebara criterion (code 50). The nominal curves gain
// an extra category 0 with no squared term of its own: its exponential E_0
// enters every denominator, and d_k E_0 is added to the numerator of each
// observed category k = 1 ... K.
#include <cmath>

#include "criteria/framework.h"
#include "criteria/linear_exponents.h"
#include "criteria/softmax.h"

namespace varnik {

namespace {

using criteria::HaebaraError;
using criteria::LinearExponents;
using criteria::Placement;

// Shifts and denominators of one item's two sets over h = 0 ... K.
struct Normalization {
  double targetShift;
  double transformedShift;
  double targetSum;
  double transformedSum;
};

class MultipleChoiceCurves {
public:
  MultipleChoiceCurves(const RunSettings& settings, const Vector2& x, bool oldGrid)
      : settings_(settings),
        target_(oldGrid ? settings.problem.oldForm : settings.problem.newForm),
        source_(oldGrid ? settings.problem.newForm : settings.problem.oldForm),
        oldGrid_(oldGrid),
        A_(x[0]),
        B_(x[1]) {}

  template <class Sink>
  void values(double theta, Sink&& sink) const {
    const int stride = settings_.problem.maxCategories + 1;
    for (int j = 0; j < settings_.problem.itemCount; ++j) {
      const int K = settings_.problem.categoryCount[j];
      const int row = j * stride;
      const LinearExponents target = targetExponents(row);
      const LinearExponents transformed = transformedExponents(row);
      const Normalization norm = normalize(K, theta, target, transformed);
      if (K < 1) continue;
      double m;
      const double targetZero = std::exp(target.exponent(0, theta, m) - norm.targetShift);
      const double transformedZero = std::exp(transformed.exponent(0, theta, m) - norm.transformedShift);
      for (int k = 1; k <= K; ++k) {
        const double targetP =
            (std::exp(target.exponent(k, theta, m) - norm.targetShift) + target_.c[row + k] * targetZero) /
            norm.targetSum;
        const double transformedP = (std::exp(transformed.exponent(k, theta, m) - norm.transformedShift) +
                                     source_.c[row + k] * transformedZero) /
                                    norm.transformedSum;
        sink(targetP, transformedP, 1.0);
      }
    }
  }

  // Old grid: dP_k/dB = -Q_k / D, dP_k/dA = theta* dP_k/dB; New grid: dP_k/dB = Q_k / D,
  // dP_k/dA = theta dP_k/dB; Q_k = m_k E_k + m_0 d_k E_0 - P_k S with S = sum_h m_h E_h.
  template <class Sink>
  void derivatives(double theta, Sink&& sink) const {
    const int stride = settings_.problem.maxCategories + 1;
    const double factor = oldGrid_ ? (theta - B_) / A_ : theta;  // theta* once per grid point
    for (int j = 0; j < settings_.problem.itemCount; ++j) {
      const int K = settings_.problem.categoryCount[j];
      const int row = j * stride;
      const LinearExponents target = targetExponents(row);
      const LinearExponents transformed = transformedExponents(row);
      const Normalization norm = normalize(K, theta, target, transformed);
      double slopeSum = 0.0;  // S
      for (int h = 0; h <= K; ++h) {
        double m;
        const double z = transformed.exponent(h, theta, m);
        slopeSum += m * std::exp(z - norm.transformedShift);
      }
      if (K < 1) continue;
      double unused;
      double zeroMultiplier;
      const double targetZero = std::exp(target.exponent(0, theta, unused) - norm.targetShift);
      const double transformedZero =
          std::exp(transformed.exponent(0, theta, zeroMultiplier) - norm.transformedShift);
      for (int k = 1; k <= K; ++k) {
        double m;
        const double targetP =
            (std::exp(target.exponent(k, theta, unused) - norm.targetShift) + target_.c[row + k] * targetZero) /
            norm.targetSum;
        const double transformedE = std::exp(transformed.exponent(k, theta, m) - norm.transformedShift);
        const double d = source_.c[row + k];
        const double transformedP = (transformedE + d * transformedZero) / norm.transformedSum;
        const double Q = m * transformedE + zeroMultiplier * d * transformedZero - transformedP * slopeSum;
        const double dB = oldGrid_ ? -Q / norm.transformedSum : Q / norm.transformedSum;
        const double dA = factor * dB;
        sink(targetP, transformedP, 1.0, dA, dB);
      }
    }
  }

private:
  LinearExponents targetExponents(int row) const {
    return LinearExponents(&target_.a[row], &target_.b[row], Placement::AsStored, A_, B_);
  }
  LinearExponents transformedExponents(int row) const {
    return LinearExponents(&source_.a[row], &source_.b[row],
                           oldGrid_ ? Placement::NewToOld : Placement::OldToNew, A_, B_);
  }

  static Normalization normalize(int K, double theta, const LinearExponents& target,
                                 const LinearExponents& transformed) {
    double m;
    double largestTarget = criteria::kNoExponent;
    double largestTransformed = criteria::kNoExponent;
    for (int h = 0; h <= K; ++h) {
      largestTarget = criteria::largerExponent(largestTarget, target.exponent(h, theta, m));
      largestTransformed = criteria::largerExponent(largestTransformed, transformed.exponent(h, theta, m));
    }
    Normalization norm{criteria::exponentShift(largestTarget), criteria::exponentShift(largestTransformed),
                       0.0, 0.0};
    for (int h = 0; h <= K; ++h) {
      norm.targetSum += std::exp(target.exponent(h, theta, m) - norm.targetShift);
      norm.transformedSum += std::exp(transformed.exponent(h, theta, m) - norm.transformedShift);
    }
    return norm;
  }

  const RunSettings& settings_;
  const FormParameters& target_;
  const FormParameters& source_;
  bool oldGrid_;
  double A_;
  double B_;
};

}  // namespace

double mcHaebaraValue(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::haebaraFrame(settings, criteria::categoryTermCount(settings));
  return criteria::frameValue<HaebaraError>(settings, frame, MultipleChoiceCurves(settings, x, true),
                                            MultipleChoiceCurves(settings, x, false));
}

Vector2 mcHaebaraGradient(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::haebaraFrame(settings, criteria::categoryTermCount(settings));
  return criteria::frameGradient<HaebaraError>(settings, frame, MultipleChoiceCurves(settings, x, true),
                                               MultipleChoiceCurves(settings, x, false));
}

}  // namespace varnik
