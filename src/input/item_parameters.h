// The NE and OL blocks: both forms' item parameters, given directly (DI) or in a file (FI).
#pragma once

#include "core/run_settings.h"

namespace varnik {

// Both forms' blocks, NE then OL, each item's row as the model lays it out.
void readItemParameters(RunSettings& settings);

}  // namespace varnik
