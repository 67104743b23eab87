// Points and outcomes of the two-dimensional linking problem.
#pragma once

#include <array>

namespace varnik {

// Component 0 is the slope A, component 1 the intercept B.
using Vector2 = std::array<double, 2>;

struct LinkingSolution {
  double slope = 0.0;
  double intercept = 0.0;
};

// Outcome of one minimization; iterations and code are held as doubles and
// truncated to int when printed.
struct SolutionRecord {
  double slope = 0.0;
  double intercept = 0.0;
  double iterations = 0.0;
  double termCode = 0.0;
  double gradientSlope = 0.0;
  double gradientIntercept = 0.0;
  double criterionAtSolution = 0.0;
};

}  // namespace varnik
