// The one record of a run: files, model, item parameters, options, grids and
// results. One instance per run, handed by reference to every operation.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/linking_problem.h"
#include "core/reading_state.h"
#include "core/run_options.h"
#include "core/run_results.h"
#include "platform/platform.h"
#include "numerics/random_stream.h"
#include "numerics/vector2.h"

namespace varnik {

class ThreadPool;

// File names hold at most this many characters.
constexpr std::size_t kMaxFileNameLength = 499;

struct RunSettings {
  // Files and file names.
  std::string controlFileName;
  std::string listingFileName;
  std::unique_ptr<TextInput> controlFileStream;  // owns the control file
  TextInput* controlFile = nullptr;              // current read source (control file or an FI file)
  std::unique_ptr<TextOutput> listingFileStream;  // owns the listing
  TextOutput* listingFile = nullptr;              // current listing output (history file during a mode-2 search)
  std::unique_ptr<TextOutput> historyFile;
  std::unique_ptr<TextOutput> finalFile;
  // "item-parameter file NAME" or "ability-point file NAME" while controlFile designates
  // an FI file; empty while it is the control file (names the source in reading errors).
  std::string dataFileDescription;
  // Every item-parameter and ability-point file named after FI, in the order read; the
  // history and final-solutions files must not overwrite any of them.
  std::vector<std::string> inputFileNames;
  // Position in the source being read, the place of the last word, and pending warnings.
  ReadingState reading;

  // Outside world: console notices and progress, and opening FI files.
  TextOutput* console = nullptr;
  FileSystem* files = nullptr;
  std::size_t allocationLimit = std::size_t(1) << 30;
  // The run's threads while the run sequence runs; null means serial.
  ThreadPool* threads = nullptr;

  // Model, forms, category weights, grids and D.
  LinkingProblem problem;

  // Start point, iteration limit, moment selection, search, output names, given options.
  RunOptions options;
  // Symmetry and standardization of each characteristic-curve criterion.
  CriterionOptions haebaraOptions{Symmetry::Both, true};
  CriterionOptions stockingLordOptions{Symmetry::NewToOld, true};

  // Moment, first and search solutions.
  RunResults results;

  // The random stream of the RN and RU grids and the search, with its seed.
  RandomSource random;
};

// Gives the record its defaults (model, files and store untouched).
void setDefaultSettings(RunSettings& settings);

// Builds the 25-point grid from -3 to 3 (weights 1) for each form without ND or OD.
void setDefaultAbilityGrids(RunSettings& settings);

}  // namespace varnik
