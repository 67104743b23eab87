// Ability-grid generators. Each fills all count entries of the arrays it gets;
// a count of zero or below leaves them untouched.
#pragma once

#include "numerics/random_stream.h"

namespace varnik {

// Gauss-Hermite rule mapped to the standard normal, ascending, weights summing
// to 1; false when Newton's method does not converge for a root (from 212 points on).
bool gaussHermiteGrid(float* theta, float* weight, int count);
// count points from mean - width sd to mean + width sd, weights from the normal
// density normalized to sum 1. A single point sits at the mean with weight 1.
void normalGrid(float* theta, float* weight, int count, float mean, float sd, float width);
// Midpoints of count equal cells of [lower, upper], weights from the
// four-parameter beta density normalized to sum 1.
void betaGrid(float* theta, float* weight, int count, float alpha, float beta, float lower,
              float upper);
// Random grids draw count values from the stream with its seed, sorted ascending.
void normalRandomGrid(RandomStream& stream, int& seed, float* theta, int count, float mean,
                      float sd);
void uniformRandomGrid(RandomStream& stream, int& seed, float* theta, int count, float lower,
                       float upper);

// ln Gamma(x) for x > 0 by a six-term Lanczos series.
double logGamma(float x);
double betaFunction(float a, float b);
double betaDensity(float x, float alpha, float beta, float lower, float upper);

}  // namespace varnik
