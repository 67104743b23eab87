// The one record of a run: files, model, item parameters, options, grids and
// results. One instance per run, handed by reference to every operation.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/linking_problem.h"
#include "platform/platform.h"
#include "numerics/random_stream.h"
#include "numerics/vector2.h"

namespace varnik {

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
  std::string historyFileName;
  std::string finalFileName;
  std::unique_ptr<TextInput> controlFileStream;  // owns the control file
  TextInput* controlFile = nullptr;              // current read source (control file or an FI file)
  std::unique_ptr<TextOutput> listingFileStream;  // owns the listing
  TextOutput* listingFile = nullptr;              // current listing output (history file during a mode-2 search)
  std::unique_ptr<OutputFile> historyFile;
  std::unique_ptr<OutputFile> finalFile;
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

  // Model, forms, category weights, grids and D.
  LinkingProblem problem;
  CriterionCode criterion = CriterionCode::None;

  // Category options.
  std::vector<int> momentCategorySelection;  // NR: maxCategories; MC: maxCategories + 1

  // Numerical options.
  double startSlope = 1.0;
  double startIntercept = 0.0;
  int maxIterations = 20;
  // Symmetry and standardization of each characteristic-curve criterion.
  CriterionOptions haebaraOptions{Symmetry::Both, true};
  CriterionOptions stockingLordOptions{Symmetry::NewToOld, true};

  // Local-minima search options.
  double searchCentreSlope = 0.0;
  double searchCentreIntercept = 0.0;
  double searchCount = 0.0;
  double searchRadius = 0.0;
  double searchTolerance = 0.0;
  int historyMode = 0;

  // Option-given flags.
  int givenSC = 0, givenST = 0, givenIT = 0, givenOD = 0, givenND = 0, givenCW = 0;
  int givenMM = 0, givenFS = 0, givenSY = 0, givenLM = 0, givenOP = 0, givenFO = 0;

  // Results.
  LinkingSolution meanMeanSolution;
  LinkingSolution meanSigmaSolution;
  SolutionRecord haebaraFirst;
  SolutionRecord stockingLordFirst;
  LinkingSolution haebaraSearchSolution;
  LinkingSolution stockingLordSearchSolution;
  // 1 when the moment method could be applied; 0 leaves its solution at (0, 0)
  // and the plug-in columns show that it was not applied.
  int meanMeanApplied = 0;
  int meanSigmaApplied = 0;

  // Run-wide numerical values.
  double cubeRootEpsilon = 0.0;
  double epsilonTwoThirds = 0.0;
  int randomSeed = 0;
  RandomStream randomStream;
};

// Gives the record its defaults (maxIterations, model, files and store untouched).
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
