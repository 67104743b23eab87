// The model section (MO, NI, NC) and the item-parameter store it sizes.
#pragma once

#include "core/run_settings.h"

namespace varnik {

void readModelSection(RunSettings& settings);
void allocateItemStore(RunSettings& settings);

}  // namespace varnik
