// Graded-response model: Haebara (code 20) and Stocking-Lord (code 25)
// criteria. Category probabilities are differences of neighbouring boundary
// curves; each boundary is evaluated once per item, point and set.
#include <cmath>

#include "criteria/framework.h"

namespace varnik {

namespace {

using criteria::HaebaraError;
using criteria::StockingLordError;

// 1 / (1 + exp(-D * slope * (theta - location))); saturates to 0 or 1 for
// exponents beyond the double range.
double boundaryCurve(double D, double slope, double theta, double location) {
  return 1.0 / (1.0 + std::exp(-D * slope * (theta - location)));
}

// Both sets of one item are traversed k = 0 ... K with the previous boundary
// values kept: P*_0 = 1 and P*_K = 0, and category k - 1 = previous - current.
// The Old-grid and New-grid curves differ only in the placement of the
// transformed set and in its derivatives, given by the Placement policy.

// Old grid: Old target against the New boundaries on the Old scale
// (slope a / A, boundary A * b + B).
struct NewToOld {
  double D, A, B;
  double slope(double aNew) const { return aNew / A; }
  double location(double bNew) const { return A * bNew + B; }
  double abilityFactor(double theta) const { return (theta - B) / A; }  // theta*
  double derivativeSlope(double, double placedSlope) const { return placedSlope; }
  // dP/dA = -theta* D alpha P (1 - P), dP/dB = -D alpha P (1 - P).
  double dA(double factor, double alpha, double P) const { return -factor * D * alpha * P * (1.0 - P); }
  double dB(double alpha, double P) const { return -D * alpha * P * (1.0 - P); }
};

// New grid: New target against the Old boundaries on the New scale
// (slope A * a, boundary (b - B) / A); derivatives carry the stored Old slope.
struct OldToNew {
  double D, A, B;
  double slope(double aOld) const { return A * aOld; }
  double location(double bOld) const { return (bOld - B) / A; }
  double abilityFactor(double theta) const { return theta; }
  double derivativeSlope(double storedSlope, double) const { return storedSlope; }
  double dA(double theta, double aOld, double P) const { return theta * D * aOld * P * (1.0 - P); }
  double dB(double aOld, double P) const { return D * aOld * P * (1.0 - P); }
};

template <class Placement>
class GradedCurves {
public:
  // target: the form whose curves are read as stored; source: the form placed by (A, B).
  GradedCurves(const RunSettings& settings, const FormParameters& target, const FormParameters& source,
               const Placement& placement)
      : settings_(settings), target_(target), source_(source), placement_(placement) {}

  template <class Sink>
  void values(double theta, Sink&& sink) const {
    const double D = placement_.D;
    const int stride = settings_.problem.maxCategories;
    const float* weights = settings_.problem.categoryWeights.data();
    for (int j = 0; j < settings_.problem.itemCount; ++j) {
      const int K = settings_.problem.categoryCount[j];
      const int row = j * stride;
      const double targetSlope = target_.a[j];
      const double slope = placement_.slope(source_.a[j]);
      double previousTarget = 1.0;
      double previous = 1.0;
      for (int k = 1; k <= K; ++k) {
        double currentTarget = 0.0;
        double current = 0.0;
        if (k < K) {
          currentTarget = boundaryCurve(D, targetSlope, theta, target_.b[row + k]);
          current = boundaryCurve(D, slope, theta, placement_.location(source_.b[row + k]));
        }
        sink(previousTarget - currentTarget, previous - current, weights[row + k - 1]);
        previousTarget = currentTarget;
        previous = current;
      }
    }
  }

  template <class Sink>
  void derivatives(double theta, Sink&& sink) const {
    const double D = placement_.D;
    const int stride = settings_.problem.maxCategories;
    const float* weights = settings_.problem.categoryWeights.data();
    const double factor = placement_.abilityFactor(theta);  // once per grid point
    for (int j = 0; j < settings_.problem.itemCount; ++j) {
      const int K = settings_.problem.categoryCount[j];
      const int row = j * stride;
      const double targetSlope = target_.a[j];
      const double storedSlope = source_.a[j];
      const double slope = placement_.slope(storedSlope);
      const double derivativeSlope = placement_.derivativeSlope(storedSlope, slope);
      double previousTarget = 1.0;
      double previous = 1.0;
      double previousA = 0.0;
      double previousB = 0.0;
      for (int k = 1; k <= K; ++k) {
        double currentTarget = 0.0;
        double current = 0.0;
        double currentA = 0.0;
        double currentB = 0.0;
        if (k < K) {
          currentTarget = boundaryCurve(D, targetSlope, theta, target_.b[row + k]);
          current = boundaryCurve(D, slope, theta, placement_.location(source_.b[row + k]));
          currentA = placement_.dA(factor, derivativeSlope, current);
          currentB = placement_.dB(derivativeSlope, current);
        }
        sink(previousTarget - currentTarget, previous - current, weights[row + k - 1],
             previousA - currentA, previousB - currentB);
        previousTarget = currentTarget;
        previous = current;
        previousA = currentA;
        previousB = currentB;
      }
    }
  }

private:
  const RunSettings& settings_;
  const FormParameters& target_;
  const FormParameters& source_;
  Placement placement_;
};

GradedCurves<NewToOld> oldGridCurves(const RunSettings& settings, const Vector2& x) {
  return GradedCurves<NewToOld>(settings, settings.problem.oldForm, settings.problem.newForm,
                                NewToOld{settings.problem.scaleConstant, x[0], x[1]});
}

GradedCurves<OldToNew> newGridCurves(const RunSettings& settings, const Vector2& x) {
  return GradedCurves<OldToNew>(settings, settings.problem.newForm, settings.problem.oldForm,
                                OldToNew{settings.problem.scaleConstant, x[0], x[1]});
}

}  // namespace

double grHaebaraValue(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::haebaraFrame(settings, criteria::categoryTermCount(settings));
  return criteria::frameValue<HaebaraError>(settings, frame, oldGridCurves(settings, x),
                                            newGridCurves(settings, x));
}

Vector2 grHaebaraGradient(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::haebaraFrame(settings, criteria::categoryTermCount(settings));
  return criteria::frameGradient<HaebaraError>(settings, frame, oldGridCurves(settings, x),
                                               newGridCurves(settings, x));
}

double grStockingLordValue(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::stockingLordFrame(settings);
  return criteria::frameValue<StockingLordError>(settings, frame, oldGridCurves(settings, x),
                                                 newGridCurves(settings, x));
}

Vector2 grStockingLordGradient(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::stockingLordFrame(settings);
  return criteria::frameGradient<StockingLordError>(settings, frame, oldGridCurves(settings, x),
                                                    newGridCurves(settings, x));
}

}  // namespace varnik
