// The ability-distribution options ND (New Form grid) and OD (Old Form grid).
#pragma once

#include "core/run_settings.h"

namespace varnik {

void readNewGridOption(RunSettings& settings);
void readOldGridOption(RunSettings& settings);

// Once the grids are final: a listing warning for each grid whose weights sum to zero, or
// to less than 1e-6 of the sum of their sizes, while a criterion of the run divides by
// that sum (FS DO): every value of that criterion is then not a number, or rounding noise.
void warnZeroWeightGrids(RunSettings& settings);

}  // namespace varnik
