// Category exponents z_h = slope_h * theta + intercept_h of the nominal and
// multiple-choice models, placed by (A, B) once per call.
#pragma once

#include <vector>

#include "criteria/framework.h"

namespace varnik::criteria {

// Every entry of one form's slope and intercept arrays, placed for direction d,
// with the multiplier the derivatives use (dz/dB up to the sign):
//   New to Old: alpha = a / A, z = alpha theta + (b - B alpha), multiplier alpha;
//   Old to New: z = (A a) theta + (B a + b), multiplier a.
template <Direction d>
class PlacedLinearExponents {
public:
  PlacedLinearExponents(const BlockArrays& form, const Vector2& x) {
    const double A = x[0];
    const double B = x[1];
    const std::size_t n = form.rows;
    slope_.resize(n);
    intercept_.resize(n);
    multiplier_.resize(n);
    for (std::size_t at = 0; at < n; ++at) {
      const double a = form.a[at];
      const double b = form.b[at];
      if (d == Direction::NewToOld) {
        const double alpha = a / A;
        slope_[at] = alpha;
        intercept_[at] = b - B * alpha;
        multiplier_[at] = alpha;
      } else {
        slope_[at] = A * a;
        intercept_[at] = B * a + b;
        multiplier_[at] = a;
      }
    }
  }
  double exponent(int at, double theta) const { return slope_[at] * theta + intercept_[at]; }
  double multiplier(int at) const { return multiplier_[at]; }
  const double* multipliers(int row) const { return multiplier_.data() + row; }

private:
  std::vector<double> slope_;
  std::vector<double> intercept_;
  std::vector<double> multiplier_;
};

// The target set as stored: z = a theta + b.
inline double storedExponent(const BlockArrays& form, int at, double theta) {
  const double a = form.a[at];
  const double b = form.b[at];
  return a * theta + b;
}

}  // namespace varnik::criteria
