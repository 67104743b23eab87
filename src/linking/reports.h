// The option echo, the final summary (also into the FO file) and the termcode guide.
#pragma once

#include "core/run_settings.h"

namespace varnik {

void listOptions(const RunSettings& settings);
void listFinalSummary(const RunSettings& settings);
void listTermCodeGuide(const RunSettings& settings);

}  // namespace varnik
