#include "input/grid_options.h"

namespace varnik {

void readNewGridOption(RunSettings&) {}
void readOldGridOption(RunSettings&) {}

}  // namespace varnik
