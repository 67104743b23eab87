#include "numerics/random_stream.h"

namespace varnik {

double RandomStream::uniformDeviate(int&) { return 0.5; }
double RandomStream::normalDeviate(int&) { return 0.0; }

}  // namespace varnik
