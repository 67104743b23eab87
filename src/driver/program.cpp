#include "driver/program.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/listing_file.h"
#include "core/run_error.h"
#include "driver/help_text.h"
#include "driver/run_settings.h"
#include "input/grid_options.h"
#include "input/input_reader.h"
#include "input/parameter_checks.h"
#include "equating/equating_report.h"
#include "equating/equating_run.h"
#include "linking/curve_differences.h"
#include "linking/html_report.h"
#include "linking/forms_report.h"
#include "linking/jackknife.h"
#include "linking/link_forms.h"
#include "linking/reports.h"
#include "linking/results_file.h"
#include "linking/transformed_parameters.h"
#include "numerics/thread_pool.h"
#include "platform/memory_budget.h"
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
  std::unique_ptr<OutputFile> file = settings.io.files->openWrite(name);
  if (!file) {
    char line[600];
    std::snprintf(line, sizeof line, failureFormat, name.c_str());
    settings.io.failOpen(line, name);
  }
  settings.io.listingFileStream = std::make_unique<DeferredListing>(std::move(file));
  settings.io.listingFile = settings.io.listingFileStream.get();
  settings.io.listingFileName = name;
}

DeferredListing* deferredListing(RunSettings& settings) {
  return dynamic_cast<DeferredListing*>(settings.io.listingFileStream.get());
}

std::string writeFailureText(const std::string& name, int error) {
  return "\nCan't write output file \"" + name + "\": " + std::strerror(error) + "\n";
}

void requireWritten(TextOutput* file, const std::string& name) {
  if (file == nullptr) return;
  file->flush();
  if (file->error() != 0) failRun(writeFailureText(name, file->error()));
}

// Every output file has taken all it was given so far; a failed write ends the run.
void requireWritten(RunSettings& settings) {
  requireWritten(settings.io.listingFileStream.get(), settings.io.listingFileName);
  requireWritten(settings.io.historyFile.get(), settings.options.historyFileName);
  requireWritten(settings.io.finalFile.get(), settings.options.finalFileName);
}

// Once every input file has been read, the listing goes to its file.
void commitListing(RunSettings& settings) {
  DeferredListing* listing = deferredListing(settings);
  if (listing != nullptr) listing->commit();
  requireWritten(settings);
}

// What the results file says while a completed run puts its files in place: should the
// run stop there, the file does not claim a completed run beside files of another.
constexpr const char* kPublishingText = "The run stopped while its output files were put in place.";

// A completed run: every output file is written out first (the listing is kept open,
// so that a failure still ends it with the report), and only when all of them are
// complete, and every folder is still where its name says, do they take their names.
// The results file is first replaced by a record of a run that did not complete (when
// even that is refused, nothing else changes), then the history, final-solutions,
// transformed-parameter and jackknife files take their names, then the results file
// its completed record, and the listing last: each failure leaves a results file that
// says "completed": false and a listing that ends with the report.
void completeOutputFiles(RunSettings& settings) {
  OutputFile* const listing = deferredListing(settings);
  std::vector<std::pair<OutputFile*, const std::string*>> outputs = {
      {settings.io.historyFile.get(), &settings.options.historyFileName},
      {settings.io.finalFile.get(), &settings.options.finalFileName},
  };
  OutputFile* results = nullptr;
  for (NamedOutputFile& output : settings.io.resultFiles) {
    if (settings.options.given.resultsFile && output.name == settings.options.resultsFileName) {
      results = output.file.get();
    } else {
      outputs.emplace_back(output.file.get(), &output.name);
    }
  }
  const std::string& resultsName = settings.options.resultsFileName;
  const auto require = [](bool done, OutputFile* file, const std::string& name) {
    if (!done) failRun(writeFailureText(name, file->error()));
  };
  for (const auto& output : outputs) {
    if (output.first != nullptr) require(output.first->close(), output.first, *output.second);
  }
  if (results != nullptr) require(results->close(), results, resultsName);
  if (listing != nullptr) require(listing->sync(), listing, settings.io.listingFileName);
  for (const auto& output : outputs) {
    if (output.first != nullptr) require(output.first->canPublish(), output.first, *output.second);
  }
  if (results != nullptr) require(results->canPublish(), results, resultsName);
  if (listing != nullptr) require(listing->canPublish(), listing, settings.io.listingFileName);

  if (results != nullptr && !results->inPlace()) {
    std::unique_ptr<OutputFile> interim = settings.io.files->openWrite(resultsName);
    if (!interim) settings.io.failOpen("\nCan't open file < " + resultsName + " >", resultsName);
    interim->put(failedResultsText(settings.io, kPublishingText));
    require(interim->publish(), interim.get(), resultsName);
  }
  for (const auto& output : outputs) {
    if (output.first != nullptr) require(output.first->publish(), output.first, *output.second);
  }
  if (results != nullptr) require(results->publish(), results, resultsName);
  if (listing != nullptr) require(listing->publish(), listing, settings.io.listingFileName);
}

// After an error the history, final-solutions, transformed-parameter and results files
// keep what they held before (the results file then gets the failed run's record);
// the listing gets the echo so far (with the warnings found while reading) and then the
// message that ended the run, so it says why it stops where it does; unless it names a
// file that the run reads (that file is left as it is) or it is the file that failed.
// Returns the console text of a listing that could not be written.
std::string keepListingAfterError(RunSettings& settings, const std::string& message) {
  settings.io.historyFile.reset();
  settings.io.finalFile.reset();
  settings.io.resultFiles.clear();
  DeferredListing* listing = deferredListing(settings);
  if (listing == nullptr || listing->error() != 0) return "";
  if (!listing->committed()) {
    for (const std::string& input : settings.io.inputFileNames) {
      if (settings.io.files->sameFile(settings.io.listingFileName, input)) return "";
    }
  }
  if (message.empty() || message.front() != '\n') listing->put("\n");
  listing->put(message);
  if (message.empty() || message.back() != '\n') listing->put("\n");
  if (listing->publish()) return "";
  return writeFailureText(settings.io.listingFileName, listing->error());
}

// Both return the opened control file.
std::unique_ptr<TextInput> openFromCommandLine(RunSettings& settings, const std::string& control,
                                               const std::string& listing) {
  if (control.size() > kMaxFileNameLength) {
    failRun(std::string(kTooLong) + "Can't open input file " + control +
            "\nCheck the input file and Try again");
  }
  std::unique_ptr<TextInput> controlFile = settings.io.files->openRead(control);
  if (!controlFile) {
    failRun("Can't open input file " + control + "\nCheck the input file and Try again");
  }
  settings.io.controlFileName = control;
  openListing(settings, listing, "Can't open output file %s");
  return controlFile;
}

std::unique_ptr<TextInput> openFromDialogue(RunSettings& settings, Platform& platform) {
  std::unique_ptr<TextInput> controlFile;
  bool opened = false;
  for (int attempt = 0; attempt < kDialogueAttempts && !opened; ++attempt) {
    settings.io.console->put("\nFile name missing or blank, Enter input file name: ");
    std::string name;
    platform.consoleInput.readLine(name);
    if (isBlank(name)) {
      settings.io.console->put("\nNot a proper name for input file!");
    } else if (name.size() > kMaxFileNameLength) {
      settings.io.console->put("\nNot a proper name for input file!");
      settings.io.console->put(kTooLong);
    } else {
      controlFile = settings.io.files->openRead(name);
      if (controlFile) {
        settings.io.controlFileName = name;
        opened = true;
        break;
      }
      settings.io.console->print("\nCan't open input file \"%s\"", name.c_str());
    }
    settings.io.console->put("\nCheck the input file and Try again\n");
  }
  if (!opened) failRun("\nInput file opening error! Program is terminated\n");

  settings.io.console->put("\nEnter output file name, or Press <Enter> key: ");
  std::string listing;
  platform.consoleInput.readLine(listing);
  if (isBlank(listing)) listing = settings.io.controlFileName + ".out";
  if (listing == settings.io.controlFileName) failRun(kSameInputOutputText);
  openListing(settings, listing, "Can't open output file \"%s\"");
  return controlFile;
}

// Opens the control file (returned) and the listing.
std::unique_ptr<TextInput> settleFiles(RunSettings& settings,
                                       const std::vector<std::string>& arguments,
                                       Platform& platform) {
  switch (arguments.size()) {
    case 0:
      settings.io.console->put(kUsage);
      return openFromDialogue(settings, platform);
    case 1:
      return openFromCommandLine(settings, arguments[0], arguments[0] + ".out");
    case 2:
      if (arguments[0] == arguments[1]) failRun(kSameInputOutputText);
      return openFromCommandLine(settings, arguments[0], arguments[1]);
    default:
      failRun(kUsage);
  }
}

// The listing first, then the history, final-solutions and other files; an output file not
// published by then leaves the previous file of its name. The control file was closed
// with its reader.
void closeFiles(RunSettings& settings) {
  settings.io.listingFile = nullptr;
  settings.io.listingFileStream.reset();
  settings.io.historyFile.reset();
  settings.io.finalFile.reset();
  settings.io.resultFiles.clear();
  settings.io.reservedFiles.clear();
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

// The bytes the run's target curves may take: VARNIK_CURVE_MEMORY MiB when it is set
// and not empty, else the share of the machine's memory. A value that is no size ends
// the run before any file is touched.
std::size_t curveBudgetFor(const Platform& platform) {
  const char* setting = platform.curveMemorySetting;
  if (setting == nullptr || setting[0] == '\0') return curveMemoryBudget(platform.physicalMemory);
  const long long mib = parseCurveMemory(setting);
  if (mib < 0) {
    failRun("\nVARNIK_CURVE_MEMORY must be a whole number of MiB from 0 to " +
            std::to_string(kMaxCurveMemoryMiB) + ", but it is \"" + setting + "\".\n");
  }
  return static_cast<std::size_t>(mib) << 20;
}

// Option JK: the replicates' section of the listing and, with a name, the per-item
// table, published with the other output files.
void listWithoutEachItem(RunSettings& settings, const JackknifeResults& jackknife) {
  listJackknife(jackknife, settings.options.given.search, *settings.io.listingFile);
  const std::string& name = settings.options.jackknifeFileName;
  if (name.empty()) return;
  settings.io.putResultFile(name, jackknifeTable(jackknife));
}

// Option EQ: the conversion tables at each named method's constants (with JK, their
// errors), their listing section and, with a name, the table file.
void equateScores(RunSettings& settings, const RunResults& results, ThreadPool& threads) {
  const RunOptions& options = settings.options;
  const EquatedForms forms = equatedForms(settings.problem, settings.wholeNewForm,
                                          settings.wholeOldForm, options.equating);
  settings.equating =
      runEquating(EquatingInputs{settings.problem, forms, options.equating, results}, threads);
  listEquating(*settings.equating, results.jackknife.has_value(), *settings.io.listingFile,
               settings.io.warnings);
  const std::string& name = options.equating.tableFileName;
  if (!name.empty()) settings.io.putResultFile(name, equatingTable(*settings.equating));
}

// FM blocks: the link graph, then each link of the plan in turn with its sections as a
// pair's run has them, then every form on the base scale and the cycles.
void linkSeveralForms(RunSettings& settings, ThreadPool& threads, std::size_t curveBudget) {
  TextOutput& listing = *settings.io.listingFile;
  const std::vector<std::string>& names = settings.options.forms.formNames;
  listLinkGraph(settings.plan, names, listing);
  const LinkResources linkResources{settings.io, settings.random, threads, curveBudget,
                                    [&settings] { requireWritten(settings); }};
  for (std::size_t k = 0; k < settings.linkProblems.size(); ++k) {
    const LinkingProblem& problem = settings.linkProblems[k];
    listLinkHeading(settings.plan, names, static_cast<int>(k), listing);
    warnImplausibleParameters(problem, listing, settings.io.warnings);
    settings.links.push_back(
        linkForms(problem, LinkOptions{settings.options, settings.criteria}, linkResources));
    LinkOutcome& link = settings.links.back();
    // Nothing after the link reads its curves again.
    link.targetCurves.reset();
    // FO: the links' blocks one after another, a blank line between two.
    if (k > 0 && settings.io.finalFile) settings.io.finalFile->put("\n\n");
    listFinalSummary(stockingLordDefined(problem), link.results, listing, settings.io.finalFile.get());
    if (link.results.jackknife) {
      listJackknife(*link.results.jackknife, settings.options.given.search, listing);
    }
    requireWritten(settings);
  }
  const std::vector<ComposedForm> forms =
      composeForms(settings.plan, settings.links, settings.problem.oldGrid);
  // Stocking-Lord where every block of the links defines it.
  bool stockingLord = true;
  for (const LinkOutcome& link : settings.links) stockingLord = stockingLord && link.finals[3].has_value();
  listFormsSummary(settings.plan, names, forms, settings.links, stockingLord,
                   settings.options.given.jackknife, settings.problem.oldGrid, listing);
  listTermCodeGuide(listing);
  if (settings.options.given.resultsFile) {
    const FormsRecordsView records{settings.plan,     settings.linkProblems, settings.links,
                                   forms,             settings.problem.oldGrid, settings.options,
                                   settings.criteria, settings.random.startSeed, &threads};
    settings.io.putResultFile(settings.options.resultsFileName, formsResultsText(records, settings.io));
  }
}

void runSequence(RunSettings& settings, const std::vector<std::string>& arguments,
                 Platform& platform) {
  const int threadsAsked = threadCountFor(platform);
  ThreadPool threads(threadsAsked);
  if (threads.threadCount() < std::min(threadsAsked, ThreadPool::kMaxThreads)) {
    settings.io.console->print("\nOnly %d of %d threads could be started: the run goes on with %d.",
                               threads.threadCount(), threadsAsked, threads.threadCount());
  }
  // Threads whose memory cannot be had are given up, down to one; the results stay the
  // same, and the console says so once.
  threads.onFewerThreads([&settings](int before, int after) {
    settings.io.console->print("\nNot enough memory for %d threads: the run goes on with %d.",
                               before, after);
  });
  const std::size_t curveBudget = curveBudgetFor(platform);
  long long now = platform.clock != nullptr ? platform.clock() : systemClock();
  settings.random.seedFromClock(now);

  std::unique_ptr<TextInput> controlFile = settleFiles(settings, arguments, platform);
  for (const char* line : kBanner) settings.io.listingFile->put(line);

  {
    InputReader reader(settings.io, settings.random, std::move(controlFile));
    reader.read(settings.problem, settings.options, settings.criteria);
    settings.wholeNewForm = std::move(reader.identified().wholeNewForm);
    settings.wholeOldForm = std::move(reader.identified().wholeOldForm);
    settings.plan = std::move(reader.identified().plan);
    settings.linkProblems = std::move(reader.identified().linkProblems);
  }
  commitListing(settings);
  warnImplausibleParameters(settings.problem, *settings.io.listingFile, settings.io.warnings);
  warnGridWeights(settings.problem, settings.criteria, *settings.io.listingFile,
                  settings.io.warnings);
  if (settings.options.given.listOptions) {
    listOptions(settings.problem, settings.options, settings.criteria, *settings.io.listingFile);
  }
  if (!settings.linkProblems.empty()) {
    linkSeveralForms(settings, threads, curveBudget);
    completeOutputFiles(settings);
    closeFiles(settings);
    settings.io.console->print("\nOutputs are saved into a file \"%s\"\n",
                               settings.io.listingFileName.c_str());
    return;
  }
  // The problem is final from here on. The run is its list of links (one), then the reports.
  const LinkResources linkResources{settings.io, settings.random, threads, curveBudget,
                                    [&settings] { requireWritten(settings); }};
  settings.links.push_back(linkForms(
      settings.problem, LinkOptions{settings.options, settings.criteria}, linkResources));
  LinkOutcome& link = settings.links.front();
  RunResults& results = link.results;
  const CriterionResources resources{link.targetCurves.get(), &threads};
  listFinalSummary(stockingLordDefined(settings.problem), results, *settings.io.listingFile,
                   settings.io.finalFile.get());
  if (settings.options.given.curveDifferences) {
    results.curveDifferences =
        computeCurveDifferences(settings.problem, settings.criteria, results, resources);
    listCurveDifferences(settings.problem, *results.curveDifferences, *settings.io.listingFile);
  }
  // With ID blocks TP writes every item of the New Form's file, not only the linked ones.
  const bool identified = settings.wholeNewForm.itemCount > 0;
  writeTransformedParameters(identified ? settings.wholeNewForm : settings.problem, settings.problem,
                             stockingLordDefined(settings.problem), settings.options, results,
                             settings.io);
  if (results.jackknife) listWithoutEachItem(settings, *results.jackknife);
  if (settings.options.given.equating) equateScores(settings, results, threads);
  listTermCodeGuide(*settings.io.listingFile);
  const RunRecordsView records{settings.problem, settings.options, settings.criteria,
                               results, settings.random.startSeed, resources,
                               settings.equating ? &*settings.equating : nullptr};
  writeResultsFile(records, settings.io);
  writeHtmlReport(records, settings.io);

  completeOutputFiles(settings);
  closeFiles(settings);
  settings.io.console->print("\nOutputs are saved into a file \"%s\"\n",
                         settings.io.listingFileName.c_str());
}

}  // namespace

namespace {

int runOnConsole(const std::vector<std::string>& arguments, Platform& platform,
                 TextOutput& console) {
  RunSettings settings;
  settings.io.console = &console;
  settings.io.files = &platform.files;
  settings.io.allocationLimit = platform.allocationLimit;
  settings.io.consoleIsTerminal = platform.consoleIsTerminal;
  settings.io.steadySeconds = platform.steadySeconds;
  int status = kStatusStopped;
  try {
    runSequence(settings, arguments, platform);
    status = kStatusCompleted;
  } catch (const RunError& error) {
    settings.io.console->put(error.consoleText);
    settings.io.console->put(keepListingAfterError(settings, error.consoleText));
    writeFailedResultsFile(settings.options, settings.io, error.consoleText);
    closeFiles(settings);
  } catch (const std::bad_alloc&) {
    settings.io.console->put(kNoMemoryText);
    settings.io.console->put(keepListingAfterError(settings, kNoMemoryText));
    writeFailedResultsFile(settings.options, settings.io, kNoMemoryText);
    closeFiles(settings);
  }
  return status;
}

}  // namespace

// Every text the run puts on the console goes through settings.io.console, which ends
// the run's last line.
int runProgram(const std::vector<std::string>& arguments, Platform& platform) {
  const std::string information = informationText(arguments);
  if (!information.empty()) {
    platform.console.put(information);
    platform.console.flush();
    return kStatusCompleted;
  }
  ConsoleOutput console(platform.console);
  const int status = runOnConsole(arguments, platform, console);
  console.endLine();
  console.flush();
  return status;
}

}  // namespace varnik
