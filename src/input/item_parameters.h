// The NE and OL blocks: both forms' item parameters, given directly (DI), in a file
// (FI), or in a file that names every item (ID, see identified_items.h).
#pragma once

#include <cstddef>

#include <string>
#include <vector>

#include "core/linking_problem.h"
#include "input/identified_sources.h"
#include "input/input_reader.h"

namespace varnik {

// Both forms' blocks, NE then OL, each item's row as the model lays it out. ID blocks
// only have their files read here; their items reach the store after the options.
void readItemParameters(InputReader& reader, LinkingProblem& problem);

// The linked items of one form's ID file into the store, in the store's order, each
// echoed as DI echoes it with its identifier (padded to width) beside its number.
void storeIdentifiedForm(InputReader& reader, LinkingProblem& problem, bool newForm,
                         std::size_t width);

// One link of a run of several forms: the common items (in that order) of the two forms'
// files into a problem that has shared's model, grids, D and widest category count, each
// item with the categories its lines imply (the same on both forms); nothing is echoed.
LinkingProblem storeLinkForms(InputReader& reader, const LinkingProblem& shared,
                              const IdentifiedItems::NamedForm& oldForm,
                              const IdentifiedItems::NamedForm& newForm,
                              const std::vector<std::string>& common);

// Every item of the New Form's ID file, in the file's order, into whole as the store holds
// items (each with the categories its line implies, the layout of problem's NE block), with
// its identifier; nothing is echoed. What option TP transforms in a run with ID blocks.
void storeWholeNewForm(InputReader& reader, const LinkingProblem& problem, LinkingProblem& whole);
// The same for either file: the New Form's into whole.newForm, the Old Form's into
// whole.oldForm. What option EQ equates in a run with ID blocks.
void storeWholeForm(InputReader& reader, const LinkingProblem& problem, bool newForm,
                    LinkingProblem& whole);

}  // namespace varnik
