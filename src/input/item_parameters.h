// The NE and OL blocks: both forms' item parameters, given directly (DI) or in a file (FI).
#pragma once

#include "core/linking_problem.h"
#include "input/input_reader.h"

namespace varnik {

// Both forms' blocks, NE then OL, each item's row as the model lays it out.
void readItemParameters(InputReader& reader, LinkingProblem& problem);

}  // namespace varnik
