#include "numerics/quadrature.h"

namespace varnik {

void gaussHermiteGrid(float*, float*, int) {}
void normalGrid(float*, float*, int, float, float, float) {}
void betaGrid(float*, float*, int, float, float, float, float) {}
void normalRandomGrid(RunSettings&, float*, int, float, float) {}
void uniformRandomGrid(RunSettings&, float*, int, float, float) {}
double logGamma(float) { return 0.0; }
double betaFunction(float, float) { return 0.0; }
double betaDensity(float, float, float, float, float) { return 0.0; }

}  // namespace varnik
