// The local-minima search with its two sources of outcomes handed in: the
// uniform draws for the start points and the minimization of one method from one
// start point. runLocalMinimaSearch hands in the run's random stream and the
// quasi-Newton minimizer; tests hand in scripted ones.
#pragma once

#include <functional>
#include <vector>

#include "core/io_context.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "core/run_results.h"
#include "numerics/thread_pool.h"
#include "numerics/vector2.h"

namespace varnik::local_minima_internal {

enum class SearchMethod { Haebara, StockingLord };

// The next uniform deviate in (0, 1).
using UniformDraw = std::function<double()>;

// One independent minimization of the method's criterion from x0 with the given
// largest step; the record carries iterations and termination code. With the run's
// threads it is called from several threads at once, so it must then depend on its
// arguments only.
using Minimization =
    std::function<SolutionRecord(SearchMethod method, const Vector2& x0, double maxStepLength)>;

// count start points in the disk of |radius| around the centre, each from two
// successive draws (slope first); the slope of an accepted point is made
// non-negative. A candidate is rejected only when it lies strictly outside the
// disk, so a radius or centre that is not a number cannot stall the loop.
std::vector<Vector2> drawStartPoints(int count, double centreSlope, double centreIntercept,
                                     double radius, const UniformDraw& draw);

// The whole search for the model from the first solutions: start points, minimizations
// on the threads, history, summary and console lines; returns the two search solutions,
// and what else it found into details when given.
SearchSolutions runSearch(bool withStockingLord, const RunOptions& options, const FirstSolutions& first,
                          IoContext& io, ThreadPool& threads, const UniformDraw& draw,
                          const Minimization& minimize, SearchDetails* details = nullptr);

}  // namespace varnik::local_minima_internal
