// Points of the two-dimensional linking problem.
#pragma once

#include <array>

namespace varnik {

// Component 0 is the slope A, component 1 the intercept B.
using Vector2 = std::array<double, 2>;

}  // namespace varnik
