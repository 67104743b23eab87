#include "criteria/framework.h"

namespace varnik {

double nrHaebaraValue(const RunSettings&, const Vector2&) { return 0.0; }
Vector2 nrHaebaraGradient(const RunSettings&, const Vector2&) { return Vector2{0.0, 0.0}; }

}  // namespace varnik
