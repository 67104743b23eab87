// The NE and OL blocks: both forms' item parameters, given directly (DI) or in a file (FI).
#pragma once

#include "core/run_settings.h"

namespace varnik {

void readItemParametersDR(RunSettings& settings);
void readItemParametersGRPC(RunSettings& settings);
void readItemParametersNR(RunSettings& settings);
void readItemParametersMC(RunSettings& settings);

}  // namespace varnik
