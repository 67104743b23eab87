#include "linking/moment_methods.h"

namespace varnik {

void computeMomentSolutions(RunSettings&) {}

}  // namespace varnik
