// Problems for criterion tests, built directly: stores laid out as the reader
// leaves them, default options, default grids, default category weights.
#pragma once

#include <string>
#include <vector>

#include "core/linking_problem.h"
#include "numerics/vector2.h"

namespace varnik::testing {

// What a criterion reads: the problem, and the options of each method with the
// run's defaults (Haebara both directions, Stocking-Lord New to Old, both standardized).
struct CriterionSetup {
  LinkingProblem problem;
  CriterionOptions haebara{Symmetry::Both, true};
  CriterionOptions stockingLord{Symmetry::NewToOld, true};

  CriterionOptions& options(Method method) {
    return method == Method::Haebara ? haebara : stockingLord;
  }
  const CriterionOptions& options(Method method) const {
    return method == Method::Haebara ? haebara : stockingLord;
  }
};

// One criterion of the table: a model and a method.
struct Criterion {
  ModelKind model;
  Method method;
};

// The method's criterion of the setup's problem, with the setup's options of that method.
double valueOf(const CriterionSetup& setup, Method method, const Vector2& x);
Vector2 gradientOf(const CriterionSetup& setup, Method method, const Vector2& x);

// A setup for the model with zero-filled stores and the 25-point grid from -3 to 3
// (weights 1) on both forms. DR takes itemCount items and
// ignores categories; the other models take one category count per item
// (for MC the number of observed categories).
CriterionSetup makeModelSetup(ModelKind model, int itemCount, const std::vector<int>& categories = {});

// Column stride of the per-category arrays (maxCategories, or maxCategories + 1 for MC).
int strideOf(const CriterionSetup& setup);

// Entry (j, k) of a per-category array; for DR and the one-per-item slope arrays use k = 0.
float& entry(std::vector<float>& values, const CriterionSetup& setup, int j, int k);

// Plausible New Form parameters from the seed, and Old Form parameters that
// differ from them by small perturbations.
void fillSampleForms(CriterionSetup& setup, unsigned seed);

// Old Form = New Form placed on the Old scale by (A0, B0), rounded to float:
// the criteria then vanish at (A0, B0) up to that rounding.
void placeOldFromNew(CriterionSetup& setup, double slope, double intercept);

// The setup without item `removed`: same options, grids and remaining items.
CriterionSetup withoutItem(const CriterionSetup& setup, int removed);

// One grid point per form with weight 1 and both standardizations off, so that
// F is the plain squared error of one point in the chosen direction.
void useSinglePoints(CriterionSetup& setup, float oldTheta, float newTheta);

void setGrid(AbilityGrid& grid, const std::vector<float>& theta, const std::vector<float>& weight);

// A small setup for the model: DR 3 items; GR, PC, NR items of 2, 3 and 4
// categories; MC items of 2 and 3 observed categories; sample forms.
CriterionSetup sampleSetup(ModelKind model, unsigned seed = 7);

// Every criterion the models define: Haebara for all five, Stocking-Lord for DR, GR, PC.
const std::vector<Criterion>& allCriteria();
// "DrHaebara", "GrStockingLord", ...
std::string criterionName(const Criterion& criterion);
// NaN compares unequal to itself; two results agree when both are NaN or both equal.
bool sameBits(double a, double b);

// The same as the name generator of a test suite instantiated over allCriteria().
struct CriterionTestName {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return criterionName(info.param);
  }
};

}  // namespace varnik::testing
