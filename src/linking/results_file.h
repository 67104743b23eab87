// Option RF: the results file, one JSON object with what the run read, the options in
// force, every method's solution, the search and the warnings. Its field names are
// part of the program's interface (the user's guide lists them).
#pragma once

#include <string>

#include "core/equating_results.h"
#include "core/io_context.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "core/run_results.h"
#include "core/link_plan.h"
#include "criteria/criterion.h"
#include "linking/forms_report.h"
#include "linking/link_forms.h"

namespace varnik {

// The records a results file reports, read only; startSeed is the seed the random
// stream started from (RS or the clock's).
struct RunRecordsView {
  const LinkingProblem& problem;
  const RunOptions& options;
  const CriteriaOptions& criteria;
  const RunResults& results;
  int startSeed;
  // The run's kept target curves and threads, for the criterion values the file records.
  const CriterionResources& resources;
  // Option EQ's tables; null without EQ.
  const EquatingResults* equating = nullptr;
};

// A run of several forms: its plan, each link's problem and outcome, and every form's
// constants composed to the base.
struct FormsRecordsView {
  const LinkPlan& plan;
  const std::vector<LinkingProblem>& linkProblems;
  const std::vector<LinkOutcome>& links;
  const std::vector<ComposedForm>& forms;
  const AbilityGrid& baseGrid;
  const RunOptions& options;
  const CriteriaOptions& criteria;
  int startSeed;
  ThreadPool* threads;
};

// The file of a completed run of several forms: "forms" (per form its path and, per
// method, the composed constants with their jackknife errors), "links" (per link its
// forms and what a pair run's file records of it) and "cycles".
std::string formsResultsText(const FormsRecordsView& run, const IoContext& io);

// The text of the file of a completed run ("completed": true).
std::string resultsText(const RunRecordsView& run, const IoContext& io);

// The text of the file of a run that stopped on an error after RF was read:
// "completed": false, the error message and the warnings so far, and no numbers.
std::string failedResultsText(const IoContext& io, const std::string& error);

// Writes the completed run's file when RF was given, into the I/O context's result
// files: it takes its name when the run's outputs are published.
void writeResultsFile(const RunRecordsView& run, IoContext& io);

// After an error: writes the failed run's file when RF was read and its name was
// accepted, into the file reserved for it when there is one; a failure to write it goes
// unreported (the run has failed already).
void writeFailedResultsFile(const RunOptions& options, IoContext& io,
                            const std::string& error);

}  // namespace varnik
