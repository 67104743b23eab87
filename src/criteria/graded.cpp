#include "criteria/framework.h"

namespace varnik {

double grHaebaraValue(const RunSettings&, const Vector2&) { return 0.0; }
Vector2 grHaebaraGradient(const RunSettings&, const Vector2&) { return Vector2{0.0, 0.0}; }
double grStockingLordValue(const RunSettings&, const Vector2&) { return 0.0; }
Vector2 grStockingLordGradient(const RunSettings&, const Vector2&) { return Vector2{0.0, 0.0}; }

}  // namespace varnik
