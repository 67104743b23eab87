#include "driver/program.h"

#include <new>

#include "platform/listing_file.h"
#include "core/run_error.h"
#include "core/run_settings.h"
#include "input/grid_options.h"
#include "input/item_parameters.h"
#include "input/model_section.h"
#include "input/option_section.h"
#include "input/parameter_checks.h"
#include "linking/curve_solutions.h"
#include "linking/jackknife.h"
#include "linking/local_minima.h"
#include "linking/moment_methods.h"
#include "linking/reports.h"
#include "numerics/thread_pool.h"
#include "platform/thread_count.h"

namespace varnik {

namespace {

constexpr const char* kUsage = "\nGeneral Usage: Program input_file [output_file]\n\n";
constexpr const char* kTooLong = "\nA file name may have at most 499 characters.\n";
constexpr int kDialogueAttempts = 3;
// A script, make or a caller's process call tells the two ends apart by the status alone.
constexpr int kStatusCompleted = 0;
constexpr int kStatusStopped = 1;

// Nine lines of 73 characters: six blanks, a 64-character frame, a line end.
constexpr const char* kBanner[] = {
    "      /****************************************************************/\n",
    "      /*                            VARNIK                            */\n",
    "      /*  A Computer Program for Polytomous IRT Scale Transformation  */\n",
    "      /*                         Version  1.0                         */\n",
    "      /*                                                              */\n",
    "      /*  Moment and characteristic-curve linking of two test forms   */\n",
    "      /*                                                              */\n",
    "      /*  Item models: DR, GR, PC, NR and MC; theta(Old)=A*theta+B    */\n",
    "      /****************************************************************/\n",
};

// Empty or white space only (space, tab, vertical tab, form feed, carriage return).
bool isBlank(const std::string& name) {
  for (char c : name) {
    if (c != ' ' && c != '\t' && c != '\v' && c != '\f' && c != '\r') return false;
  }
  return true;
}

void openListing(RunSettings& settings, const std::string& name, const char* failureFormat) {
  if (name.size() > kMaxFileNameLength) failRun(kTooLong);
  if (settings.io.files->sameFile(settings.io.controlFileName, name)) failRun(kSameInputOutputText);
  if (!settings.io.files->canWrite(name)) {
    char line[600];
    std::snprintf(line, sizeof line, failureFormat, name.c_str());
    failRun(line);
  }
  settings.io.listingFileStream = std::make_unique<DeferredListing>(*settings.io.files, name);
  settings.io.listingFile = settings.io.listingFileStream.get();
  settings.io.listingFileName = name;
}

DeferredListing* deferredListing(RunSettings& settings) {
  return dynamic_cast<DeferredListing*>(settings.io.listingFileStream.get());
}

// Once every input file has been read, the listing replaces its file.
void commitListing(RunSettings& settings) {
  DeferredListing* listing = deferredListing(settings);
  if (listing != nullptr && !listing->commit()) {
    failRun("Can't open output file " + settings.io.listingFileName);
  }
}

// After an error the echo so far is written, unless the listing names a file that
// the run reads: that file is left as it is.
void keepListingAfterError(RunSettings& settings) {
  DeferredListing* listing = deferredListing(settings);
  if (listing == nullptr || listing->committed()) return;
  for (const std::string& input : settings.io.inputFileNames) {
    if (settings.io.files->sameFile(settings.io.listingFileName, input)) return;
  }
  listing->commit();
}

void openFromCommandLine(RunSettings& settings, const std::string& control,
                         const std::string& listing) {
  if (control.size() > kMaxFileNameLength) {
    failRun(std::string(kTooLong) + "Can't open input file " + control +
            "\nCheck the input file and Try again");
  }
  settings.controlFileStream = settings.io.files->openRead(control);
  if (!settings.controlFileStream) {
    failRun("Can't open input file " + control + "\nCheck the input file and Try again");
  }
  settings.controlFile = settings.controlFileStream.get();
  settings.io.controlFileName = control;
  openListing(settings, listing, "Can't open output file %s");
}

void openFromDialogue(RunSettings& settings, Platform& platform) {
  bool opened = false;
  for (int attempt = 0; attempt < kDialogueAttempts && !opened; ++attempt) {
    platform.console.put("\nFile name missing or blank, Enter input file name: ");
    std::string name;
    platform.consoleInput.readLine(name);
    if (isBlank(name)) {
      platform.console.put("\nNot a proper name for input file!");
    } else if (name.size() > kMaxFileNameLength) {
      platform.console.put("\nNot a proper name for input file!");
      platform.console.put(kTooLong);
    } else {
      settings.controlFileStream = settings.io.files->openRead(name);
      if (settings.controlFileStream) {
        settings.controlFile = settings.controlFileStream.get();
        settings.io.controlFileName = name;
        opened = true;
        break;
      }
      platform.console.print("\nCan't open input file \"%s\"", name.c_str());
    }
    platform.console.put("\nCheck the input file and Try again\n");
  }
  if (!opened) failRun("\nInput file opening error! Program is terminated\n");

  platform.console.put("\nEnter output file name, or Press <Enter> key: ");
  std::string listing;
  platform.consoleInput.readLine(listing);
  if (isBlank(listing)) listing = settings.io.controlFileName + ".out";
  if (listing == settings.io.controlFileName) failRun(kSameInputOutputText);
  openListing(settings, listing, "Can't open output file \"%s\"");
}

void settleFiles(RunSettings& settings, const std::vector<std::string>& arguments,
                 Platform& platform) {
  switch (arguments.size()) {
    case 0:
      platform.console.put(kUsage);
      openFromDialogue(settings, platform);
      break;
    case 1:
      openFromCommandLine(settings, arguments[0], arguments[0] + ".out");
      break;
    case 2:
      if (arguments[0] == arguments[1]) failRun(kSameInputOutputText);
      openFromCommandLine(settings, arguments[0], arguments[1]);
      break;
    default:
      failRun(kUsage);
  }
}

// Control file and listing first, then the history and final-solutions files.
void closeFiles(RunSettings& settings) {
  settings.controlFile = nullptr;
  settings.controlFileStream.reset();
  settings.io.listingFile = nullptr;
  settings.io.listingFileStream.reset();
  settings.io.historyFile.reset();
  settings.io.finalFile.reset();
}

// VARNIK_THREADS when it is set and not empty, else the platform's default. A value
// that is no thread count ends the run before any file is touched.
int threadCountFor(const Platform& platform) {
  if (platform.threadSetting == nullptr || platform.threadSetting[0] == '\0') {
    return platform.defaultThreads;
  }
  const int count = parseThreadCount(platform.threadSetting);
  if (count == 0) {
    failRun("\nVARNIK_THREADS must be a whole number from 1 to " +
            std::to_string(ThreadPool::kMaxThreads) + ", but it is \"" +
            platform.threadSetting + "\".\n");
  }
  return count;
}

// Option JK: the replicates, their section of the listing and, with a name, the
// per-item table file.
void linkWithoutEachItem(RunSettings& settings, ThreadPool& threads) {
  const RunOptions& options = settings.options;
  const JackknifeInputs inputs{settings.problem,
                               options.momentCategorySelection,
                               settings.haebaraOptions,
                               settings.stockingLordOptions,
                               Vector2{options.startSlope, options.startIntercept},
                               options.maxIterations};
  const JackknifeResults jackknife = runJackknife(inputs, settings.results, threads);
  listJackknife(jackknife, options.given.search, *settings.io.listingFile);
  if (options.jackknifeFileName.empty()) return;
  std::unique_ptr<TextOutput> table = settings.io.files->openWrite(options.jackknifeFileName);
  if (!table) failRun("\nCan't open file < " + options.jackknifeFileName + " >");
  table->put(jackknifeTable(jackknife));
}

void runSequence(RunSettings& settings, const std::vector<std::string>& arguments,
                 Platform& platform) {
  ThreadPool threads(threadCountFor(platform));
  settings.threads = &threads;
  long long now = platform.clock != nullptr ? platform.clock() : systemClock();
  // A seed of zero or below makes the random stream initialize itself.
  settings.random.seed = -static_cast<int>(now % 2147483647LL);

  settleFiles(settings, arguments, platform);
  for (const char* line : kBanner) settings.io.listingFile->put(line);

  setDefaultSettings(settings);
  readModelSection(settings);
  allocateItemStore(settings);
  readItemParameters(settings);
  readOptionSection(settings);
  commitListing(settings);
  warnImplausibleParameters(settings);
  setDefaultAbilityGrids(settings);
  warnZeroWeightGrids(settings);
  if (settings.options.given.listOptions) {
    listOptions(settings.problem, settings.options, settings.haebaraOptions,
                settings.stockingLordOptions, *settings.io.listingFile);
  }
  settings.results.moments = computeMomentSolutions(
      settings.problem, settings.options.momentCategorySelection, *settings.io.listingFile,
      settings.io.warnings);
  listMomentSolutions(settings);
  findFirstSolutions(settings);
  if (settings.options.given.search) runLocalMinimaSearch(settings);
  listFinalSummary(settings.problem.model, settings.results, *settings.io.listingFile,
                   settings.io.finalFile.get());
  if (settings.options.given.jackknife) linkWithoutEachItem(settings, threads);
  listTermCodeGuide(*settings.io.listingFile);

  closeFiles(settings);
  platform.console.print("\nOutputs are saved into a file \"%s\"\n",
                         settings.io.listingFileName.c_str());
}

}  // namespace

int runProgram(const std::vector<std::string>& arguments, Platform& platform) {
  RunSettings settings;
  settings.io.console = &platform.console;
  settings.io.files = &platform.files;
  settings.io.allocationLimit = platform.allocationLimit;
  int status = kStatusStopped;
  try {
    runSequence(settings, arguments, platform);
    status = kStatusCompleted;
  } catch (const RunError& error) {
    platform.console.put(error.consoleText);
    keepListingAfterError(settings);
    closeFiles(settings);
  } catch (const std::bad_alloc&) {
    platform.console.put(kNoMemoryText);
    keepListingAfterError(settings);
    closeFiles(settings);
  }
  platform.console.flush();
  return status;
}

}  // namespace varnik
