// Option EQ's outputs: the listing's section, the tab-separated table file and the
// warnings for methods whose tables are left out. Writers only: they read the results.
#pragma once

#include <string>

#include "core/equating_results.h"
#include "core/warning_log.h"
#include "platform/platform.h"

namespace varnik {

// The section after the final summary (and the jackknife), with its warnings.
void listEquating(const EquatingResults& results, bool jackknife, TextOutput& listing,
                  WarningLog& warnings);

// The file of EQ FI: a heading line, then one line per method and raw score; numbers with
// 10 decimals, NA where there is none (the SE without JK), -Inf and Inf for thetas that are
// not finite.
std::string equatingTable(const EquatingResults& results);

// The names of the methods, as the listing and the files give them.
const char* equatingMethodName(LinkingMethod method);
const char* trueScoreRule(TrueScoreKind kind);

}  // namespace varnik
