#include "criteria/criterion.h"

namespace varnik {

double criterionValue(const RunSettings&, CriterionCode, const Vector2&) { return 0.0; }
Vector2 criterionGradient(const RunSettings&, CriterionCode, const Vector2&) { return Vector2{0.0, 0.0}; }

}  // namespace varnik
