// The one record of a run: files, model, item parameters, options, grids and
// results. One instance per run, handed by reference to every operation.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/identified_items.h"
#include "core/io_context.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "core/run_results.h"
#include "core/warning_log.h"
#include "platform/platform.h"
#include "numerics/random_stream.h"
#include "numerics/vector2.h"

namespace varnik {


struct RunSettings {
  // Files, streams, console, file system and allocation limit.
  IoContext io;
  std::unique_ptr<TextInput> controlFileStream;  // owns the control file
  TextInput* controlFile = nullptr;              // current read source (control file or an FI file)
  // "item-parameter file NAME" or "ability-point file NAME" while controlFile designates
  // an FI file; empty while it is the control file (names the source in reading errors).
  std::string dataFileDescription;

  // Model, forms, category weights, grids and D.
  LinkingProblem problem;

  // The files of ID blocks and which of their items are linked; empty without ID.
  IdentifiedItems identified;

  // Start point, iteration limit, moment selection, search, output names, given options.
  RunOptions options;
  // Symmetry and standardization of each characteristic-curve criterion.
  CriteriaOptions criteria;

  // Moment, first and search solutions.
  RunResults results;

  // The random stream of the RN and RU grids and the search, with its seed.
  RandomSource random;
};

}  // namespace varnik
