// Ability-grid generators. Each fills all count entries of the arrays it gets.
#pragma once

#include "driver/run_settings.h"

namespace varnik {

// Gauss-Hermite rule mapped to the standard normal; ends the run when Newton's
// method does not converge.
void gaussHermiteGrid(float* theta, float* weight, int count);
void normalGrid(float* theta, float* weight, int count, float mean, float sd, float width);
void betaGrid(float* theta, float* weight, int count, float alpha, float beta, float lower,
              float upper);
// Random grids draw from settings.randomStream with settings.randomSeed; sorted ascending.
void normalRandomGrid(RunSettings& settings, float* theta, int count, float mean, float sd);
void uniformRandomGrid(RunSettings& settings, float* theta, int count, float lower, float upper);

double logGamma(float x);
double betaFunction(float a, float b);
double betaDensity(float x, float alpha, float beta, float lower, float upper);

}  // namespace varnik
