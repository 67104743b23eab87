// What the model criteria share: the direction frame (symmetry weights and
// standardization divisors), the two point errors and the grid sums.
//
// A model supplies, for each direction, a curves object with two members:
//   values(theta, sink)       calls sink(target, transformed, weight) once per term,
//   derivatives(theta, sink)  calls sink(target, transformed, weight, dA, dB),
// in item order and, within an item, in category order. target and
// transformed are the two curves of one Haebara term; weight is the term's
// category weight in the expected score (1 for the dichotomous model); dA and
// dB are the derivatives of the transformed curve with respect to A and B.
#pragma once

#include "core/run_settings.h"
#include "numerics/vector2.h"

namespace varnik {

// The model operations behind the criterion codes; criterion.cpp dispatches to them.
double drHaebaraValue(const RunSettings& settings, const Vector2& x);
Vector2 drHaebaraGradient(const RunSettings& settings, const Vector2& x);
double drStockingLordValue(const RunSettings& settings, const Vector2& x);
Vector2 drStockingLordGradient(const RunSettings& settings, const Vector2& x);
double grHaebaraValue(const RunSettings& settings, const Vector2& x);
Vector2 grHaebaraGradient(const RunSettings& settings, const Vector2& x);
double grStockingLordValue(const RunSettings& settings, const Vector2& x);
Vector2 grStockingLordGradient(const RunSettings& settings, const Vector2& x);
double pcHaebaraValue(const RunSettings& settings, const Vector2& x);
Vector2 pcHaebaraGradient(const RunSettings& settings, const Vector2& x);
double pcStockingLordValue(const RunSettings& settings, const Vector2& x);
Vector2 pcStockingLordGradient(const RunSettings& settings, const Vector2& x);
double nrHaebaraValue(const RunSettings& settings, const Vector2& x);
Vector2 nrHaebaraGradient(const RunSettings& settings, const Vector2& x);
double mcHaebaraValue(const RunSettings& settings, const Vector2& x);
Vector2 mcHaebaraGradient(const RunSettings& settings, const Vector2& x);

namespace criteria {

// F = factorOld * f1 + factorNew * f2 with factorOld = s1 / d1 and factorNew = s2 / d2.
// A direction whose symmetry weight is 0 is not summed at all.
struct Frame {
  bool useOld = true;
  bool useNew = true;
  double factorOld = 1.0;
  double factorNew = 1.0;
};

// Haebara frame: divisors termsPerPoint times the grid's weight sum.
Frame haebaraFrame(const RunSettings& settings, double termsPerPoint);
// Stocking-Lord frame: divisors the grid's weight sum.
Frame stockingLordFrame(const RunSettings& settings);
// Sum over items of categoryCount, the Haebara terms of one grid point of a polytomous model.
double categoryTermCount(const RunSettings& settings);

// One grid point's share of a direction's gradient sums: G += (w * scale) * u.
struct PointGradient {
  double scale;
  double uA;
  double uB;
};

// e(theta) = sum over terms of (target - transformed)^2.
struct HaebaraError {
  template <class Curves>
  static double pointError(const Curves& curves, double theta) {
    double error = 0.0;
    curves.values(theta, [&error](double target, double transformed, double) {
      const double r = target - transformed;
      error += r * r;
    });
    return error;
  }
  template <class Curves>
  static PointGradient pointGradient(const Curves& curves, double theta) {
    double uA = 0.0;
    double uB = 0.0;
    curves.derivatives(theta, [&](double target, double transformed, double, double dA, double dB) {
      const double r = target - transformed;
      uA += r * dA;
      uB += r * dB;
    });
    return PointGradient{1.0, uA, uB};
  }
};

// e(theta) = (T_target - T_transformed)^2 with T the weighted sum of the curves.
struct StockingLordError {
  template <class Curves>
  static double pointError(const Curves& curves, double theta) {
    double targetScore = 0.0;
    double transformedScore = 0.0;
    curves.values(theta, [&](double target, double transformed, double weight) {
      targetScore += weight * target;
      transformedScore += weight * transformed;
    });
    const double r = targetScore - transformedScore;
    return r * r;
  }
  template <class Curves>
  static PointGradient pointGradient(const Curves& curves, double theta) {
    double targetScore = 0.0;
    double transformedScore = 0.0;
    double uA = 0.0;
    double uB = 0.0;
    curves.derivatives(theta, [&](double target, double transformed, double weight, double dA,
                                  double dB) {
      targetScore += weight * target;
      transformedScore += weight * transformed;
      uA += weight * dA;
      uB += weight * dB;
    });
    return PointGradient{targetScore - transformedScore, uA, uB};
  }
};

// f = sum_i w_i * e(theta_i), in grid order.
template <class Error, class Curves>
double gridValue(const AbilityGrid& grid, const Curves& curves) {
  double sum = 0.0;
  for (int i = 0; i < grid.count; ++i) {
    const double w = grid.weight[i];
    sum += w * Error::pointError(curves, static_cast<double>(grid.theta[i]));
  }
  return sum;
}

template <class Error, class Curves>
Vector2 gridGradient(const AbilityGrid& grid, const Curves& curves) {
  double sumA = 0.0;
  double sumB = 0.0;
  for (int i = 0; i < grid.count; ++i) {
    const double w = grid.weight[i];
    const PointGradient point = Error::pointGradient(curves, static_cast<double>(grid.theta[i]));
    const double scaled = w * point.scale;
    sumA += scaled * point.uA;
    sumB += scaled * point.uB;
  }
  return Vector2{sumA, sumB};
}

// F = (s1 / d1) f1 + (s2 / d2) f2: f1 on the Old grid, f2 on the New grid.
template <class Error, class OldCurves, class NewCurves>
double frameValue(const RunSettings& settings, const Frame& frame, const OldCurves& oldCurves,
                  const NewCurves& newCurves) {
  if (frame.useOld && frame.useNew) {
    const double f1 = gridValue<Error>(settings.problem.oldGrid, oldCurves);
    const double f2 = gridValue<Error>(settings.problem.newGrid, newCurves);
    return frame.factorOld * f1 + frame.factorNew * f2;
  }
  if (frame.useOld) return frame.factorOld * gridValue<Error>(settings.problem.oldGrid, oldCurves);
  if (frame.useNew) return frame.factorNew * gridValue<Error>(settings.problem.newGrid, newCurves);
  return 0.0;
}

// g = -2 (s1 / d1) G1 - 2 (s2 / d2) G2.
template <class Error, class OldCurves, class NewCurves>
Vector2 frameGradient(const RunSettings& settings, const Frame& frame, const OldCurves& oldCurves,
                      const NewCurves& newCurves) {
  if (frame.useOld && frame.useNew) {
    const Vector2 g1 = gridGradient<Error>(settings.problem.oldGrid, oldCurves);
    const Vector2 g2 = gridGradient<Error>(settings.problem.newGrid, newCurves);
    return Vector2{-2.0 * frame.factorOld * g1[0] - 2.0 * frame.factorNew * g2[0],
                   -2.0 * frame.factorOld * g1[1] - 2.0 * frame.factorNew * g2[1]};
  }
  if (frame.useOld) {
    const Vector2 g1 = gridGradient<Error>(settings.problem.oldGrid, oldCurves);
    return Vector2{-2.0 * frame.factorOld * g1[0], -2.0 * frame.factorOld * g1[1]};
  }
  if (frame.useNew) {
    const Vector2 g2 = gridGradient<Error>(settings.problem.newGrid, newCurves);
    return Vector2{-2.0 * frame.factorNew * g2[0], -2.0 * frame.factorNew * g2[1]};
  }
  return Vector2{0.0, 0.0};
}

}  // namespace criteria
}  // namespace varnik
