// The criterion framework: value and gradient of the criterion selected by a
// CriterionCode, at x = (A, B). Pure functions of x and the settings.
#pragma once

#include "core/run_settings.h"
#include "numerics/minimizer.h"

namespace varnik {

double criterionValue(const RunSettings& settings, CriterionCode code, const Vector2& x);
Vector2 criterionGradient(const RunSettings& settings, CriterionCode code, const Vector2& x);

// The criterion selected by settings.criterion.
inline double criterionValue(const RunSettings& settings, const Vector2& x) {
  return criterionValue(settings, settings.criterion, x);
}
inline Vector2 criterionGradient(const RunSettings& settings, const Vector2& x) {
  return criterionGradient(settings, settings.criterion, x);
}

// One fixed criterion as the minimizer's objective.
class CriterionObjective : public Objective {
public:
  CriterionObjective(const RunSettings& settings, CriterionCode code)
      : settings_(settings), code_(code) {}
  double value(const Vector2& x) const override { return criterionValue(settings_, code_, x); }
  Vector2 gradient(const Vector2& x) const override {
    return criterionGradient(settings_, code_, x);
  }

private:
  const RunSettings& settings_;
  CriterionCode code_;
};

}  // namespace varnik
