// One link: the New Form of a linking problem put on its Old Form's scale by every
// method. The moments, the first solutions, the search (option LM) and the jackknife
// (option JK) run in turn; the moment, first-solution and search sections go to the
// listing as they are found, and what follows them (final summary, transformed
// parameters, the jackknife's section, the results file) is rendered from the outcome.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "core/io_context.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "core/run_results.h"
#include "criteria/target_curves.h"
#include "numerics/random_stream.h"

namespace varnik {

class ThreadPool;

// What a link reads from the control file.
struct LinkOptions {
  const RunOptions& run;
  const CriteriaOptions& criteria;
};

// What a link runs on and writes to. checkpoint is called after the first solutions and
// after the search: it ends the run when an output file has failed a write.
struct LinkResources {
  IoContext& io;
  RandomSource& random;
  ThreadPool& threads;
  std::size_t curveBudget;  // the bytes the link's target curves may take
  std::function<void()> checkpoint;
};

struct LinkOutcome {
  // The problem's target curves, computed once when the link starts and kept for the
  // criterion values the results file records.
  std::unique_ptr<TargetCurves> targetCurves;
  // Moments, first solutions, search and jackknife.
  RunResults results;
  // The final summary's solution of each method (MM, MS, HA, SL); empty for a moment
  // method that was not applied and for Stocking-Lord in a model without it.
  std::array<std::optional<LinkingSolution>, 4> finals;
};

LinkOutcome linkForms(const LinkingProblem& problem, const LinkOptions& options,
                      const LinkResources& resources);

}  // namespace varnik
