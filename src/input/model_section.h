// The model section (MO, NI, NC) and the item-parameter store it sizes.
#pragma once

#include <cstddef>

#include "core/linking_problem.h"
#include "core/run_options.h"
#include "input/input_reader.h"

namespace varnik {

// Model and number of items into problem; NC's counts into reader.categoryCounts(), from
// which problem.categoryCount follows as the items are read.
void readModelSection(InputReader& reader, LinkingProblem& problem);

// The entries (floats and ints, one size) of the item store, the category weights and
// the moment selection held at once, for maxCategories: what the allocation limit must
// hold, whatever is filled.
std::size_t itemStoreSize(const LinkingProblem& problem, int maxCategories);

// Checks that the store fits the allocation limit and takes room for both forms' arrays
// as the model lays them out; they stay empty and grow as the items are read (the room is
// taken, not touched).
void allocateItemStore(LinkingProblem& problem, std::size_t allocationLimit);

// Brings a form read item by item to its full size (entries not read are 0).
void padForm(const LinkingProblem& problem, Form& form);

// The category weights (GR, PC: k for category k) and the moment selection of NR and MC
// (category 1 alone) in options, made once every item is there; CW and MM then apply.
void allocateCategoryOptions(LinkingProblem& problem, RunOptions& options, std::size_t allocationLimit);

}  // namespace varnik
