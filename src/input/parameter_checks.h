// Item parameters that were read as numbers but cannot be what the user meant: the run
// goes on, and the listing names each item to look at.
#pragma once

#include "core/linking_problem.h"
#include "core/warning_log.h"
#include "platform/platform.h"

namespace varnik {

// Once both forms are read: one listing warning per kind, listing the items of each form,
// for slopes a_j not above 0 (DR, GR, PC), DR lower asymptotes c_j outside [0, 1) and GR
// category boundaries that decrease within an item; and D (SC) not above 0 for DR, GR, PC.
void warnImplausibleParameters(const LinkingProblem& problem, TextOutput& listing,
                               WarningLog& warnings);

}  // namespace varnik
