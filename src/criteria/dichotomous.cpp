// Dichotomous three-parameter logistic model: Haebara (code 10) and
// Stocking-Lord (code 15) criteria on the keyed-response curve.
#include <cmath>

#include "criteria/framework.h"

namespace varnik {

namespace {

using criteria::HaebaraError;
using criteria::StockingLordError;

// c + (1 - c) / (1 + exp(-D * slope * (theta - location))). An exponent beyond
// the double range makes exp 0 or infinity and the curve 1 or c, never NaN.
double threeParameterCurve(double D, double slope, double theta, double location, double c) {
  return c + (1.0 - c) / (1.0 + std::exp(-D * slope * (theta - location)));
}

// q(P, c) = (P - c)(1 - P) / (1 - c). With c exactly 1 the curve is flat at 1,
// so its derivative factor is 0 (the formula would give 0/0).
double derivativeFactor(double P, double c) {
  if (c == 1.0) return 0.0;
  return (P - c) * (1.0 - P) / (1.0 - c);
}

// Old grid: Old curves as stored against the New curves placed on the Old
// scale (slope a / A, difficulty A * b + B, asymptote unchanged).
class OldGridCurves {
public:
  OldGridCurves(const RunSettings& settings, const Vector2& x)
      : settings_(settings), D_(settings.problem.scaleConstant), A_(x[0]), B_(x[1]) {}

  template <class Sink>
  void values(double theta, Sink&& sink) const {
    const FormParameters& oldForm = settings_.problem.oldForm;
    const FormParameters& newForm = settings_.problem.newForm;
    for (int j = 0; j < settings_.problem.itemCount; ++j) {
      const double target = threeParameterCurve(D_, oldForm.a[j], theta, oldForm.b[j], oldForm.c[j]);
      const double alpha = newForm.a[j] / A_;
      const double transformed =
          threeParameterCurve(D_, alpha, theta, A_ * newForm.b[j] + B_, newForm.c[j]);
      sink(target, transformed, 1.0);
    }
  }

  template <class Sink>
  void derivatives(double theta, Sink&& sink) const {
    const FormParameters& oldForm = settings_.problem.oldForm;
    const FormParameters& newForm = settings_.problem.newForm;
    // theta* = (theta - B) / A, once per grid point.
    const double thetaStar = (theta - B_) / A_;
    for (int j = 0; j < settings_.problem.itemCount; ++j) {
      const double target = threeParameterCurve(D_, oldForm.a[j], theta, oldForm.b[j], oldForm.c[j]);
      const double alpha = newForm.a[j] / A_;
      const double transformed =
          threeParameterCurve(D_, alpha, theta, A_ * newForm.b[j] + B_, newForm.c[j]);
      const double q = derivativeFactor(transformed, newForm.c[j]);
      const double dA = -D_ * alpha * thetaStar * q;
      const double dB = -D_ * alpha * q;
      sink(target, transformed, 1.0, dA, dB);
    }
  }

private:
  const RunSettings& settings_;
  double D_;
  double A_;
  double B_;
};

// New grid: New curves as stored against the Old curves placed on the New
// scale (slope A * a, difficulty (b - B) / A, asymptote unchanged).
class NewGridCurves {
public:
  NewGridCurves(const RunSettings& settings, const Vector2& x)
      : settings_(settings), D_(settings.problem.scaleConstant), A_(x[0]), B_(x[1]) {}

  template <class Sink>
  void values(double theta, Sink&& sink) const {
    const FormParameters& oldForm = settings_.problem.oldForm;
    const FormParameters& newForm = settings_.problem.newForm;
    for (int j = 0; j < settings_.problem.itemCount; ++j) {
      const double target = threeParameterCurve(D_, newForm.a[j], theta, newForm.b[j], newForm.c[j]);
      const double transformed = threeParameterCurve(D_, A_ * oldForm.a[j], theta,
                                                     (oldForm.b[j] - B_) / A_, oldForm.c[j]);
      sink(target, transformed, 1.0);
    }
  }

  template <class Sink>
  void derivatives(double theta, Sink&& sink) const {
    const FormParameters& oldForm = settings_.problem.oldForm;
    const FormParameters& newForm = settings_.problem.newForm;
    for (int j = 0; j < settings_.problem.itemCount; ++j) {
      const double target = threeParameterCurve(D_, newForm.a[j], theta, newForm.b[j], newForm.c[j]);
      const double transformed = threeParameterCurve(D_, A_ * oldForm.a[j], theta,
                                                     (oldForm.b[j] - B_) / A_, oldForm.c[j]);
      const double q = derivativeFactor(transformed, oldForm.c[j]);
      const double aOld = oldForm.a[j];
      const double dA = D_ * aOld * theta * q;
      const double dB = D_ * aOld * q;
      sink(target, transformed, 1.0, dA, dB);
    }
  }

private:
  const RunSettings& settings_;
  double D_;
  double A_;
  double B_;
};

}  // namespace

// Haebara divides by n terms per grid point: one squared difference per item.
double drHaebaraValue(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::haebaraFrame(settings, settings.problem.itemCount);
  return criteria::frameValue<HaebaraError>(settings, frame, OldGridCurves(settings, x),
                                            NewGridCurves(settings, x));
}

Vector2 drHaebaraGradient(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::haebaraFrame(settings, settings.problem.itemCount);
  return criteria::frameGradient<HaebaraError>(settings, frame, OldGridCurves(settings, x),
                                               NewGridCurves(settings, x));
}

double drStockingLordValue(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::stockingLordFrame(settings);
  return criteria::frameValue<StockingLordError>(settings, frame, OldGridCurves(settings, x),
                                                 NewGridCurves(settings, x));
}

Vector2 drStockingLordGradient(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::stockingLordFrame(settings);
  return criteria::frameGradient<StockingLordError>(settings, frame, OldGridCurves(settings, x),
                                                    NewGridCurves(settings, x));
}

}  // namespace varnik
