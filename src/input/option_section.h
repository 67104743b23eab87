// The option section: up to twelve options ended by BY.
#pragma once

#include "core/linking_problem.h"
#include "core/run_options.h"
#include "input/input_reader.h"

namespace varnik {

// The options into the three records (SC, ND, OD and CW belong to the problem, FS and SY to
// the criterion options), then the history and final-solutions files are opened.
void readOptionSection(InputReader& reader, LinkingProblem& problem, RunOptions& options,
                       CriteriaOptions& criteria);

}  // namespace varnik
