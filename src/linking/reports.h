// The option echo, the final summary (also into the FO file) and the termcode guide.
#pragma once

#include "core/linking_problem.h"
#include "core/run_options.h"
#include "core/run_results.h"
#include "platform/platform.h"

namespace varnik {

// The OP listing: every option's value, [DEFAULT] where the control file gave none.
void listOptions(const LinkingProblem& problem, const RunOptions& options,
                 const CriteriaOptions& criteria, TextOutput& listing);
// The four (DR, GR, PC) or three solutions, the search's where it ran; the same block,
// without a line end, into finalFile when there is one (option FO).
void listFinalSummary(bool stockingLord, const RunResults& results, TextOutput& listing,
                      TextOutput* finalFile);
void listTermCodeGuide(TextOutput& listing);
// The guide's sentence for a termination code 1 ... 5; empty for any other code.
const char* terminationMeaning(int code);

}  // namespace varnik
