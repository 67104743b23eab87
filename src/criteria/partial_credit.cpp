#include "criteria/framework.h"

namespace varnik {

double pcHaebaraValue(const RunSettings&, const Vector2&) { return 0.0; }
Vector2 pcHaebaraGradient(const RunSettings&, const Vector2&) { return Vector2{0.0, 0.0}; }
double pcStockingLordValue(const RunSettings&, const Vector2&) { return 0.0; }
Vector2 pcStockingLordGradient(const RunSettings&, const Vector2&) { return Vector2{0.0, 0.0}; }

}  // namespace varnik
