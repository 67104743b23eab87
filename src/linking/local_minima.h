// The local-minima search from random start points around a centre.
#pragma once

#include "core/run_settings.h"

namespace varnik {

void runLocalMinimaSearch(RunSettings& settings);

// The first of entries 0..count within tolerance of (slope, intercept) in both
// coordinates, or -1 when there is none.
int matchingSolution(int count, double tolerance, const double* slopes, const double* intercepts,
                     double slope, double intercept);

// 1 when (slope, intercept) lies farther than tolerance from each of entries 0..count.
int isNewSolution(int count, double tolerance, const double* slopes, const double* intercepts,
                  double slope, double intercept);

}  // namespace varnik
