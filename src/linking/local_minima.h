// The local-minima search from random start points around a centre.
#pragma once

#include "core/io_context.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "core/run_results.h"
#include "numerics/random_stream.h"

namespace varnik {

class TargetCurves;
class ThreadPool;

// Option LM: minimizes each criterion from the options' count of start points drawn
// from random, on the threads, and returns the lowest solution of each method over the
// first solutions and the search. The history rows go to the listing or to the history
// file as the options ask; summary, lowest solutions and their warnings follow there, and
// the progress lines go to the console. details, when given, receives every distinct
// minimum, the termination counts and the lowest rows (for the results file).
// targetCurves, when given, are the problem's kept target curves.
SearchSolutions runLocalMinimaSearch(const LinkingProblem& problem, const CriteriaOptions& criteria,
                                     const RunOptions& options, const RunResults& results,
                                     IoContext& io, RandomSource& random, ThreadPool& threads,
                                     SearchDetails* details = nullptr,
                                     const TargetCurves* targetCurves = nullptr);

// The first of entries 0..count within tolerance of (slope, intercept) in both
// coordinates, or -1 when there is none.
int matchingSolution(int count, double tolerance, const double* slopes, const double* intercepts,
                     double slope, double intercept);

// 1 when (slope, intercept) lies farther than tolerance from each of entries 0..count.
int isNewSolution(int count, double tolerance, const double* slopes, const double* intercepts,
                  double slope, double intercept);

}  // namespace varnik
