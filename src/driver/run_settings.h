// The records of one run, held by the driver and handed to each stage in the parts it
// reads and writes: the I/O context, the problem, the run and criterion options read
// from the control file, the results, and the random stream of the grids and the search.
#pragma once

#include <optional>
#include <vector>

#include "core/equating_results.h"
#include "core/io_context.h"
#include "core/link_plan.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "core/run_results.h"
#include "linking/link_forms.h"
#include "numerics/random_stream.h"

namespace varnik {

struct RunSettings {
  // Files, streams, console, file system, warnings and allocation limit.
  IoContext io;
  // Model, forms, category weights, grids and D.
  LinkingProblem problem;
  // Start point, iteration limit, moment selection, search, output names, given options.
  RunOptions options;
  // Symmetry and standardization of each characteristic-curve criterion.
  CriteriaOptions criteria;
  // With ID blocks, every item of the New Form's file with its identifier (what TP
  // transforms); empty otherwise, and TP transforms the problem's New Form.
  LinkingProblem wholeNewForm;
  // With ID blocks and EQ, every item of the Old Form's file (in its oldForm).
  LinkingProblem wholeOldForm;
  // The run's links in the order they ran (one: the New Form onto the Old), each with
  // its moment, first, search and jackknife results.
  std::vector<LinkOutcome> links;
  // With FM blocks: the plan of links and one problem per link, in the plan's order (the
  // problem above then holds only what the links share: model, grids, D, categories).
  LinkPlan plan;
  std::vector<LinkingProblem> linkProblems;
  // Option EQ's tables.
  std::optional<EquatingResults> equating;
  // The random stream of the RN and RU grids and the search, with its seed.
  RandomSource random;
};

}  // namespace varnik
