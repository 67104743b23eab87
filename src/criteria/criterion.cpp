#include "criteria/criterion.h"

#include "criteria/framework.h"

namespace varnik {

namespace criteria {

namespace {

struct SymmetryWeights {
  double s1;
  double s2;
};

SymmetryWeights symmetryWeights(Symmetry symmetry) {
  switch (symmetry) {
    case Symmetry::NewToOld: return SymmetryWeights{1.0, 0.0};
    case Symmetry::OldToNew: return SymmetryWeights{0.0, 1.0};
    case Symmetry::Both: break;
  }
  return SymmetryWeights{1.0, 1.0};
}

// Sum of the grid's float weights, in double and in grid order.
double weightSum(const AbilityGrid& grid) {
  double sum = 0.0;
  for (int i = 0; i < grid.count; ++i) sum += grid.weight[i];
  return sum;
}

// The divisors are formed afresh on every call, only for the directions in use,
// so an unused grid (even one whose weights sum to 0) cannot spoil the result.
Frame makeFrame(const RunSettings& settings, const CriterionOptions& options,
                double termsPerPoint) {
  const SymmetryWeights s = symmetryWeights(options.symmetry);
  Frame frame;
  frame.useOld = s.s1 != 0.0;
  frame.useNew = s.s2 != 0.0;
  double d1 = 1.0;
  double d2 = 1.0;
  if (options.standardize) {
    if (frame.useOld) d1 = termsPerPoint * weightSum(settings.problem.oldGrid);
    if (frame.useNew) d2 = termsPerPoint * weightSum(settings.problem.newGrid);
  }
  frame.factorOld = frame.useOld ? s.s1 / d1 : 0.0;
  frame.factorNew = frame.useNew ? s.s2 / d2 : 0.0;
  return frame;
}

}  // namespace

Frame haebaraFrame(const RunSettings& settings, double termsPerPoint) {
  return makeFrame(settings, settings.haebaraOptions, termsPerPoint);
}

Frame stockingLordFrame(const RunSettings& settings) {
  return makeFrame(settings, settings.stockingLordOptions, 1.0);
}

double categoryTermCount(const RunSettings& settings) {
  long long terms = 0;
  for (int j = 0; j < settings.problem.itemCount; ++j) terms += settings.problem.categoryCount[j];
  return static_cast<double>(terms);
}

}  // namespace criteria

// The one place where the models join the framework.
double criterionValue(const RunSettings& settings, CriterionCode code, const Vector2& x) {
  switch (code) {
    case CriterionCode::DrHaebara: return drHaebaraValue(settings, x);
    case CriterionCode::DrStockingLord: return drStockingLordValue(settings, x);
    case CriterionCode::GrHaebara: return grHaebaraValue(settings, x);
    case CriterionCode::GrStockingLord: return grStockingLordValue(settings, x);
    case CriterionCode::PcHaebara: return pcHaebaraValue(settings, x);
    case CriterionCode::PcStockingLord: return pcStockingLordValue(settings, x);
    case CriterionCode::NrHaebara: return nrHaebaraValue(settings, x);
    case CriterionCode::McHaebara: return mcHaebaraValue(settings, x);
    case CriterionCode::None: break;
  }
  return 0.0;
}

Vector2 criterionGradient(const RunSettings& settings, CriterionCode code, const Vector2& x) {
  switch (code) {
    case CriterionCode::DrHaebara: return drHaebaraGradient(settings, x);
    case CriterionCode::DrStockingLord: return drStockingLordGradient(settings, x);
    case CriterionCode::GrHaebara: return grHaebaraGradient(settings, x);
    case CriterionCode::GrStockingLord: return grStockingLordGradient(settings, x);
    case CriterionCode::PcHaebara: return pcHaebaraGradient(settings, x);
    case CriterionCode::PcStockingLord: return pcStockingLordGradient(settings, x);
    case CriterionCode::NrHaebara: return nrHaebaraGradient(settings, x);
    case CriterionCode::McHaebara: return mcHaebaraGradient(settings, x);
    case CriterionCode::None: break;
  }
  return Vector2{0.0, 0.0};
}

}  // namespace varnik
