// Parameter means and standard deviations, and the Mean/Mean and Mean/Sigma solutions.
#pragma once

#include "core/run_settings.h"

namespace varnik {

void computeMomentSolutions(RunSettings& settings);

}  // namespace varnik
