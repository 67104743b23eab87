// Option TP: the New Form's item parameters put on the Old scale with one method's
// A and B, in the layout the control file gave the New Form, so that NE FI reads the
// file back as it stands.
#pragma once

#include <optional>
#include <string>

#include "core/io_context.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "core/run_results.h"

namespace varnik {

// The solution the final summary shows for the method; empty for a moment method that
// was not applied and for Stocking-Lord in a model without it.
std::optional<LinkingSolution> finalSolution(bool stockingLord, const RunResults& results,
                                             LinkingMethod method);

// The file's text: one line per item (NR: slopes, then intercepts; MC: slopes,
// intercepts, then the d values); with identifiers (ID blocks) one line per item, its
// identifier first, as NE ID reads it. Every value has nine significant digits, which a
// float reads back unchanged. The transformation is the one the criteria compare
// the forms by: slopes a / A; DR, GR and PC locations A b + B (LC: the location
// A b + B and the category values A c); NR and MC intercepts b - B a / A; the DR
// asymptote and the MC values d stay.
// The words after the file name change how values are written: RT writes each value the
// transformation leaves unchanged as its text was read (when known) and every other value
// in the shortest form that reads back to the computed double; CS writes a CSV table
// (identifier, model, then the CSV reader's columns in the IS form, NA where an item has
// no value) exactly so, in the run's metric; KO writes each item linked in keptOld (by
// identifier) with its Old Form values, as they are stored.
std::string transformedParameterText(const LinkingProblem& problem, const LinkingSolution& solution,
                                     const RunOptions::TransformedWords& words = {},
                                     const LinkingProblem* keptOld = nullptr);

// The transformed items, values as the file (without CS) gives them, in double; the items
// linked in keptOld, when given, with their Old Form values.
std::vector<TransformedItem> transformedItems(const LinkingProblem& problem, const LinkingSolution& solution,
                                              const LinkingProblem* keptOld = nullptr);

// Writes each file asked for with TP (into the I/O context's result files, published
// when the run completes) and says in the listing which were written; a method that
// was not applied, or whose solution cannot transform (A zero or not a number), writes
// none and gets a warning.
// results.transformedWritten records which files were written.
// The linked problem's methods decide what is written (Stocking-Lord when it was
// computed); problem is the form transformed: with ID blocks every item of the New file;
// linked is the problem linked, whose Old Form KO takes the common items' values from.
void writeTransformedParameters(const LinkingProblem& problem, const LinkingProblem& linked, bool stockingLord,
                                const RunOptions& options, RunResults& results, IoContext& io);

}  // namespace varnik
