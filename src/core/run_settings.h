// The one record of a run: files, model, item parameters, options, grids and
// results. One instance per run, handed by reference to every operation.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/identified_items.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "core/run_results.h"
#include "platform/platform.h"
#include "numerics/random_stream.h"
#include "numerics/vector2.h"

namespace varnik {

class ThreadPool;

enum class CriterionCode : int {
  None = 0,
  DrHaebara = 10,
  DrStockingLord = 15,
  GrHaebara = 20,
  GrStockingLord = 25,
  PcHaebara = 30,
  PcStockingLord = 35,
  NrHaebara = 40,
  McHaebara = 50,
};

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

  // Outside world: console notices and progress, and opening FI files.
  TextOutput* console = nullptr;
  FileSystem* files = nullptr;
  std::size_t allocationLimit = std::size_t(1) << 30;
  // The run's threads while the run sequence runs; null means serial.
  ThreadPool* threads = nullptr;

  // Model, forms, category weights, grids and D.
  LinkingProblem problem;
  CriterionCode criterion = CriterionCode::None;

  // The files of ID blocks and which of their items are linked; empty without ID.
  IdentifiedItems identified;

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

// Checked allocation: a zero-filled array of count entries, or the run ends with
// the memory message (also when count exceeds the settings' allocation limit).
std::vector<int> allocateInts(const RunSettings& settings, std::size_t count);
std::vector<float> allocateFloats(const RunSettings& settings, std::size_t count);

// count1 * count2 for sizing arrays; ends the run with the memory message on overflow.
std::size_t checkedProduct(std::size_t count1, std::size_t count2);
// count1 + count2, likewise.
std::size_t checkedSum(std::size_t count1, std::size_t count2);

// Ends the run with the memory message unless count floats (or ints), held at once,
// fit the allocation limit. For storage made of several arrays that each fit.
void requireStorage(const RunSettings& settings, std::size_t count);

}  // namespace varnik
