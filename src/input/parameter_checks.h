// Item parameters that were read as numbers but cannot be what the user meant: the run
// goes on, and the listing names each item to look at.
#pragma once

#include "core/run_settings.h"

namespace varnik {

// Once both forms are read: one listing warning per kind, listing the items of each form,
// for slopes a_j not above 0 (DR, GR, PC), DR lower asymptotes c_j outside [0, 1) and GR
// category boundaries that decrease within an item.
void warnImplausibleParameters(RunSettings& settings);

}  // namespace varnik
