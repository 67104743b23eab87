#include "criteria/framework.h"

namespace varnik {

double mcHaebaraValue(const RunSettings&, const Vector2&) { return 0.0; }
Vector2 mcHaebaraGradient(const RunSettings&, const Vector2&) { return Vector2{0.0, 0.0}; }

}  // namespace varnik
