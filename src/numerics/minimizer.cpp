#include "numerics/minimizer.h"

namespace varnik {

double maxStepLengthFor(const Vector2&) { return 0.0; }
Minimizer::Minimizer(const Objective& objective, int maxIterations, double gradientTolerance, double stepTolerance) : objective_(objective), maxIterations_(maxIterations), gradientTolerance_(gradientTolerance), stepTolerance_(stepTolerance) {}
SolutionRecord Minimizer::minimizeCriterion(const Vector2&) { return SolutionRecord{}; }

}  // namespace varnik
