// The option section: up to twelve options ended by BY.
#pragma once

#include "core/run_settings.h"

namespace varnik {

void readOptionSection(RunSettings& settings);

}  // namespace varnik
