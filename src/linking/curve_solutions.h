// Plug-in criterion values at the moment solutions and the first
// characteristic-curve solutions from the start point.
#pragma once

#include "driver/run_settings.h"

namespace varnik {

void selectHaebaraCriterion(RunSettings& settings);
void selectStockingLordCriterion(RunSettings& settings);
void listMomentSolutions(RunSettings& settings);
void findFirstSolutions(RunSettings& settings);

}  // namespace varnik
