/*
 * Carries one linking problem through its stages, with a single results record as the shared
 * state. Moment solutions feed the first solutions, both feed the optional search, and the final
 * solutions are picked from what has accumulated by then. The optional jackknife comes last and
 * reads the same record, so the stages must keep this order.
 */
#include "linking/link_forms.h"

#include "linking/curve_solutions.h"
#include "linking/jackknife.h"
#include "linking/local_minima.h"
#include "linking/moment_methods.h"
#include "linking/transformed_parameters.h"
#include "numerics/thread_pool.h"
#include "platform/progress_line.h"

namespace varnik {

LinkOutcome linkForms(const LinkingProblem& problem, const LinkOptions& options,
                      const LinkResources& resources) {
  LinkOutcome outcome;
  IoContext& io = resources.io;
  const RunOptions& run = options.run;
  RunResults& results = outcome.results;
  outcome.targetCurves =
      std::make_unique<TargetCurves>(problem, resources.curveBudget, &resources.threads);
  // Borrows the curves that outcome owns; the pointer stays good when outcome is returned, since
  // moving a unique_ptr leaves its target in place.
  const CriterionResources criterionResources{outcome.targetCurves.get(), &resources.threads};
  results.moments = computeMomentSolutions(problem, run.momentCategorySelection, *io.listingFile,
                                           io.warnings);
  listMomentSolutions(problem, options.criteria, results.moments, *io.listingFile, io.warnings,
                      criterionResources);
  results.first = findFirstSolutions(problem, options.criteria, run, results.moments,
                                     *io.listingFile, io.warnings, criterionResources);
  // The callback is optional, and calling an empty std::function would throw.
  if (resources.checkpoint) resources.checkpoint();
  if (run.given.search) {
    // The search reads the moments and first solutions from results and fills searchDetails there
    // through the pointer.
    results.search = runLocalMinimaSearch(problem, options.criteria, run, results, io,
                                          resources.random, resources.threads,
                                          &results.searchDetails, outcome.targetCurves.get());
  }
  if (resources.checkpoint) resources.checkpoint();
  for (int m = 0; m < 4; ++m) {
    outcome.finals[m] = finalSolution(stockingLordDefined(problem), results, static_cast<LinkingMethod>(m));
  }
  if (run.given.jackknife) {
    const JackknifeInputs inputs{problem, run.momentCategorySelection, options.criteria,
                                 Vector2{run.startSlope, run.startIntercept}, run.maxIterations,
                                 jackknifeGroups(problem.newForm.identifiers, run.itemGroups),
                                 criterionResources, run.given.jackknifeFromScratch};
    // On a terminal one line counts the replicates' minimizations as they finish.
    std::optional<ProgressLine> progress;
    if (io.consoleIsTerminal) {
      // Without groups each item counts as one replicate: 40 items give a progress total of 40, or
      // 80 when Stocking-Lord is defined.
      const int replicates = static_cast<int>(inputs.groups.empty() ? problem.itemCount
                                                                      : inputs.groups.size());
      io.console->put("\n");
      progress.emplace(*io.console, "Jackknife", "minimizations",
                       stockingLordDefined(problem) ? 2 * replicates : replicates,
                       io.steadySeconds);
    }
    results.jackknife =
        runJackknife(inputs, results, resources.threads, progress ? &*progress : nullptr);
    // Set after the call, because the assignment above replaces the whole jackknife record.
    results.jackknife->medianScreen = run.given.medianScreen;
  }
  return outcome;
}

}  // namespace varnik
