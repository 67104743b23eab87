// Settings records for criterion tests, built directly: stores laid out as the
// reader leaves them, default options, default grids, default category weights.
#pragma once

#include <vector>

#include "core/run_settings.h"

namespace varnik::testing {

// A record for the model with zero-filled stores. DR takes itemCount items and
// ignores categories; the other models take one category count per item
// (for MC the number of observed categories).
RunSettings makeModelSettings(ModelKind model, int itemCount, const std::vector<int>& categories = {});

// Column stride of the per-category arrays (maxCategories, or maxCategories + 1 for MC).
int strideOf(const RunSettings& settings);

// Entry (j, k) of a per-category array; for DR and the one-per-item slope arrays use k = 0.
float& entry(std::vector<float>& values, const RunSettings& settings, int j, int k);

// Plausible New Form parameters from the seed, and Old Form parameters that
// differ from them by small perturbations.
void fillSampleForms(RunSettings& settings, unsigned seed);

// Old Form = New Form placed on the Old scale by (A0, B0), rounded to float:
// the criteria then vanish at (A0, B0) up to that rounding.
void placeOldFromNew(RunSettings& settings, double slope, double intercept);

// The record without item `removed`: same options, grids and remaining items.
RunSettings withoutItem(const RunSettings& settings, int removed);

// One grid point per form with weight 1 and both standardizations off, so that
// F is the plain squared error of one point in the chosen direction.
void useSinglePoints(RunSettings& settings, float oldTheta, float newTheta);

void setGrid(AbilityGrid& grid, const std::vector<float>& theta, const std::vector<float>& weight);

ModelKind modelOf(CriterionCode code);
bool isStockingLord(CriterionCode code);

// A small record for the code: DR 3 items; GR, PC, NR items of 2, 3 and 4
// categories; MC items of 2 and 3 observed categories; sample forms; criterion set.
RunSettings sampleSettings(CriterionCode code, unsigned seed = 7);

// The symmetry and standardization fields of the code's method.
Symmetry& symmetryOf(RunSettings& settings, CriterionCode code);
bool& standardizeOf(RunSettings& settings, CriterionCode code);
// The same fields of the other method (a criterion must not read them).
Symmetry& otherSymmetryOf(RunSettings& settings, CriterionCode code);
bool& otherStandardizeOf(RunSettings& settings, CriterionCode code);

const std::vector<CriterionCode>& allCriterionCodes();
const char* codeName(CriterionCode code);

}  // namespace varnik::testing
