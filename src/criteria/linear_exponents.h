// Category exponents z_h = a_h * theta + b_h of the nominal and
// multiple-choice models, with the placement by (A, B) of one direction.
#pragma once

namespace varnik::criteria {

enum class Placement {
  AsStored,  // the target set: z = a theta + b
  NewToOld,  // alpha = a / A: z = alpha theta + (b - B alpha)
  OldToNew,  // z = (A a) theta + (B a + b)
};

class LinearExponents {
public:
  LinearExponents(const float* slopes, const float* intercepts, Placement placement, double A, double B)
      : slopes_(slopes), intercepts_(intercepts), placement_(placement), A_(A), B_(B) {}

  // Exponent of category h at theta; multiplier receives the slope the
  // derivatives use (alpha for New to Old, the stored slope otherwise).
  double exponent(int h, double theta, double& multiplier) const {
    const double a = slopes_[h];
    const double b = intercepts_[h];
    switch (placement_) {
      case Placement::NewToOld: {
        const double alpha = a / A_;
        multiplier = alpha;
        return alpha * theta + (b - B_ * alpha);
      }
      case Placement::OldToNew:
        multiplier = a;
        return A_ * a * theta + (B_ * a + b);
      case Placement::AsStored:
        break;
    }
    multiplier = a;
    return a * theta + b;
  }

private:
  const float* slopes_;
  const float* intercepts_;
  Placement placement_;
  double A_;
  double B_;
};

}  // namespace varnik::criteria
