// The model section (MO, NI, NC) and the item-parameter store it sizes.
#pragma once

#include <cstddef>

#include "core/linking_problem.h"
#include "core/run_options.h"
#include "input/input_reader.h"

namespace varnik {

// Model, number of items and each item's number of categories into problem.
void readModelSection(InputReader& reader, LinkingProblem& problem);
// Sizes both forms' arrays and the category weights (k for category k) as the model lays
// them out, and the moment selection of NR and MC (category 1 alone) in options.
void allocateItemStore(LinkingProblem& problem, RunOptions& options, std::size_t allocationLimit);

}  // namespace varnik
