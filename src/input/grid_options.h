// The ability-distribution options ND (New Form grid) and OD (Old Form grid).
#pragma once

#include "driver/run_settings.h"

namespace varnik {

void readNewGridOption(RunSettings& settings);
void readOldGridOption(RunSettings& settings);

}  // namespace varnik
