#include "linking/local_minima.h"

#include <cassert>
#include <cmath>
#include <optional>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "criteria/criterion.h"
#include "linking/curve_solutions.h"
#include "linking/local_minima_internal.h"
#include "numerics/minimizer.h"
#include "numerics/thread_pool.h"
#include "platform/progress_line.h"

namespace varnik {

namespace local_minima_internal {

namespace {

constexpr int kTermCodes = 5;

// What the search keeps for one method.
struct MethodTrack {
  SearchMethod method;
  const char* label;
  // Distinct successful solutions; entry 0 is the method's first solution.
  std::vector<double> slopes;
  std::vector<double> intercepts;
  std::vector<double> values;  // criterion at each distinct solution
  std::vector<int> hits;       // search runs that ended at each with code 1
  int count = 0;
  int frequency[kTermCodes] = {};
  // Search runs whose solution, gradient or criterion value is not a finite number.
  int notFinite = 0;
  // Lowest criterion value so far: start-point number (0 for the first solution),
  // start point and outcome.
  int bestNumber = 0;
  Vector2 bestStart{};
  SolutionRecord best;

  MethodTrack(SearchMethod searchMethod, int searches, const Vector2& firstStart,
              const SolutionRecord& first)
      : method(searchMethod),
        label(searchMethod == SearchMethod::Haebara ? "HA" : "SL"),
        slopes(static_cast<std::size_t>(searches) + 1),
        intercepts(static_cast<std::size_t>(searches) + 1),
        values(static_cast<std::size_t>(searches) + 1),
        hits(static_cast<std::size_t>(searches) + 1),
        bestStart(firstStart),
        best(first) {
    slopes[0] = first.slope;
    intercepts[0] = first.intercept;
    values[0] = first.criterionAtSolution;
  }

  SearchDetail detail() const {
    SearchDetail d;
    for (int i = 0; i <= count; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      d.minima.push_back(SearchMinimum{slopes[at], intercepts[at], values[at], hits[at]});
    }
    for (int c = 0; c < kTermCodes; ++c) {
      d.terminationCounts[static_cast<std::size_t>(c)] = frequency[c];
    }
    d.notFinite = notFinite;
    d.bestNumber = bestNumber;
    d.bestStartSlope = bestStart[0];
    d.bestStartIntercept = bestStart[1];
    d.best = best;
    return d;
  }
};

// Strictly lower wins, so the earliest of equal values stays. A value that is
// not a number never wins, and any number beats a best that is not one: a first
// solution that broke down must not hide the minima the search found.
bool isLowerValue(double candidate, double best) {
  if (std::isnan(candidate)) return false;
  return std::isnan(best) || candidate < best;
}

// Counts the code, extends the distinct list and the best record, and writes the
// history row when asked for.
void recordOutcome(MethodTrack& track, int number, const Vector2& start,
                   const SolutionRecord& outcome, double tolerance, TextOutput* history) {
  const int code = outcome.termCode;
  assert(code >= 1 && code <= kTermCodes);
  if (code >= 1 && code <= kTermCodes) track.frequency[code - 1] += 1;
  if (!isFinite(outcome)) track.notFinite += 1;

  bool isNew = false;
  if (code == 1) {
    const int match = matchingSolution(track.count, tolerance, track.slopes.data(),
                                       track.intercepts.data(), outcome.slope, outcome.intercept);
    if (match < 0) {
      track.count += 1;
      const std::size_t at = static_cast<std::size_t>(track.count);
      track.slopes[at] = outcome.slope;
      track.intercepts[at] = outcome.intercept;
      track.values[at] = outcome.criterionAtSolution;
      track.hits[at] = 1;
      isNew = true;
    } else {
      track.hits[static_cast<std::size_t>(match)] += 1;
    }
  }
  if (history != nullptr) {
    // Only the Haebara row carries the start-point number.
    if (track.method == SearchMethod::Haebara) {
      history->print("\n%04d  HA", number);
    } else {
      history->put("\n      SL");
    }
    history->put(isNew ? " *" : "  ");
    putSolutionColumns(*history, start, outcome);
  }
  if (isLowerValue(outcome.criterionAtSolution, track.best.criterionAtSolution)) {
    track.bestNumber = number;
    track.bestStart = start;
    track.best = outcome;
  }
}

void printBest(TextOutput& out, const MethodTrack& track) {
  out.print("\n%04d  %s  ", track.bestNumber, track.label);
  putSolutionColumns(out, track.bestStart, track.best);
}

}  // namespace

std::vector<Vector2> drawStartPoints(int count, double centreSlope, double centreIntercept,
                                     double radius, const UniformDraw& draw) {
  // A negative radius would accept nothing; its size describes the same disk.
  const double size = std::fabs(radius);
  std::vector<Vector2> starts;
  starts.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  while (static_cast<int>(starts.size()) < count) {
    const double u1 = draw();
    const double u2 = draw();
    const double slope = centreSlope + (u1 - 0.5) * 2.0 * size;
    const double intercept = centreIntercept + (u2 - 0.5) * 2.0 * size;
    const double distance =
        std::sqrt((intercept - centreIntercept) * (intercept - centreIntercept) +
                  (slope - centreSlope) * (slope - centreSlope));
    if (distance > size) continue;
    starts.push_back(Vector2{std::fabs(slope), intercept});
  }
  return starts;
}

SearchSolutions runSearch(bool withStockingLord, const RunOptions& options, const FirstSolutions& first,
                          IoContext& io, ThreadPool& threads, const UniformDraw& draw,
                          const Minimization& minimize, SearchDetails* details) {
  const SearchOptions& search = options.search;
  const int searches = search.count;
  const Vector2 firstStart{options.startSlope, options.startIntercept};
  MethodTrack haebara(SearchMethod::Haebara, searches, firstStart, first.haebara);
  MethodTrack stockingLord(SearchMethod::StockingLord, searches, firstStart, first.stockingLord);

  const std::vector<Vector2> starts =
      drawStartPoints(searches, search.centreSlope, search.centreIntercept, search.radius, draw);

  // With LM ... FI everything the search writes goes to the history file.
  TextOutput& out = search.history == HistoryMode::InFile && io.historyFile ? *io.historyFile
                                                                             : *io.listingFile;
  TextOutput* history = search.history != HistoryMode::None ? &out : nullptr;

  if (search.history == HistoryMode::InListing) out.put("\n\n");
  if (history != nullptr) {
    out.put("===[History of Local Minima Search]===\n");
    out.print("\nCenter point: slope = %f, intercept = %f", search.centreSlope,
              search.centreIntercept);
    out.print("\nNumber of search: %d", searches);
    out.print("\nRadius of search: %f", search.radius);
    out.print("\nTolerance limit for minimum solutions: %f", search.tolerance);
    putSolutionHeading(out);
  }
  io.console->put("\nLocal Minima (LM) Search\n");

  // Task i is the minimization of method i % methods from start i / methods. The
  // minimizations run side by side; their outcomes are recorded, and the progress
  // line of the next start printed, in start order as the finished prefix grows, so
  // console, history and summary are those of the serial loop for any thread count.
  const int methods = withStockingLord ? 2 : 1;
  const int tasks = searches * methods;
  std::vector<SolutionRecord> outcomes(static_cast<std::size_t>(tasks));
  const auto methodOf = [methods](int task) {
    return task % methods == 0 ? SearchMethod::Haebara : SearchMethod::StockingLord;
  };
  const auto minimizeTask = [&](int task) {
    const Vector2& x0 = starts[static_cast<std::size_t>(task / methods)];
    outcomes[static_cast<std::size_t>(task)] = minimize(methodOf(task), x0, maxStepLengthFor(x0));
  };
  // On a terminal one line counts the finished starts; piped, a line names each start.
  std::optional<ProgressLine> progress;
  if (io.consoleIsTerminal) {
    progress.emplace(*io.console, "Search", "starts", searches, io.steadySeconds);
  }
  const auto recordTask = [&](int task) {
    const int k = task / methods + 1;
    MethodTrack& track = methodOf(task) == SearchMethod::Haebara ? haebara : stockingLord;
    recordOutcome(track, k, starts[static_cast<std::size_t>(k - 1)],
                  outcomes[static_cast<std::size_t>(task)], search.tolerance, history);
    const bool lastOfStart = task % methods == methods - 1;
    if (progress) {
      if (lastOfStart) progress->update(k);
    } else if (lastOfStart && k < searches) {
      io.console->print("\nIteration %d", k + 1);
    }
  };
  if (progress) {
    progress->update(0);
  } else if (searches > 0) {
    io.console->print("\nIteration %d", 1);
  }
  threads.parallelFor(tasks, minimizeTask, recordTask);

  out.put("\n\n   [Summary for History of Local Minima Search]\n");
  for (int code = 1; code <= kTermCodes; ++code) {
    out.print("\nFrequency of Termcode %d: HA = %04d", code, haebara.frequency[code - 1]);
    if (withStockingLord) out.print("   SL = %04d", stockingLord.frequency[code - 1]);
  }
  out.print("\nNumber of Possible Other Local Minima: HA = %04d", haebara.count);
  if (withStockingLord) out.print("   SL = %04d", stockingLord.count);
  out.put("\n\n   [Final Solutions of Local Minima Search]");
  putSolutionHeading(out);
  printBest(out, haebara);
  if (withStockingLord) printBest(out, stockingLord);
  // The rows above may show values that are not numbers; say so once per method.
  for (const MethodTrack* track : {&haebara, &stockingLord}) {
    if (track->notFinite == 0 || (track == &stockingLord && !withStockingLord)) continue;
    io.warnings.print(
        out,
        "\n[Warning] The %s criterion is not finite at %d of the %d search solutions;"
        " check the centre and radius of option LM.",
        track == &haebara ? "Haebara" : "Stocking-Lord", track->notFinite, searches);
  }

  if (details != nullptr) {
    details->haebara = haebara.detail();
    if (withStockingLord) details->stockingLord = stockingLord.detail();
  }
  return SearchSolutions{LinkingSolution{haebara.best.slope, haebara.best.intercept},
                         LinkingSolution{stockingLord.best.slope, stockingLord.best.intercept}};
}

}  // namespace local_minima_internal

namespace {

// The search's lowest solutions get the warning of the first solutions when they are no
// minimum, after the search's own output and, when that went to the history file, in the
// listing as well: the final summary there shows them.
void warnIfSearchFoundNoMinimum(const LinkingProblem& problem, const CriteriaOptions& criteria,
                                const RunOptions& options, const MomentSolutions& moments,
                                const SearchSolutions& search, IoContext& io,
                                const CriterionResources& resources) {
  const bool withStockingLord = stockingLordDefined(problem);
  std::vector<TextOutput*> outputs{io.listingFile};
  if (options.search.history == HistoryMode::InFile && io.historyFile) {
    outputs.push_back(io.historyFile.get());
  }
  const struct {
    bool searched;
    Method method;
    const char* name;
    const LinkingSolution& solution;
  } methods[] = {{true, Method::Haebara, "Haebara", search.haebara},
                 {withStockingLord, Method::StockingLord, "Stocking-Lord", search.stockingLord}};
  for (const auto& method : methods) {
    if (!method.searched) continue;
    // The criterion is a pure function of the point: this is the value the search kept.
    SolutionRecord record;
    record.slope = method.solution.slope;
    record.intercept = method.solution.intercept;
    record.criterionAtSolution =
        criterionValue(problem, criteria.of(method.method), method.method,
                       Vector2{method.solution.slope, method.solution.intercept}, resources);
    const std::string warning = noMinimumWarning(problem, criteria, moments, method.method,
                                                 method.name, true, record, resources);
    if (!warning.empty()) io.warnings.write(outputs, warning);
  }
}

}  // namespace

SearchSolutions runLocalMinimaSearch(const LinkingProblem& problem, const CriteriaOptions& criteria,
                                     const RunOptions& options, const RunResults& results,
                                     IoContext& io, RandomSource& random, ThreadPool& threads,
                                     SearchDetails* details, const TargetCurves* targetCurves) {
  // Each minimization runs inside the pool's loop, so its criterion calls split nothing
  // further; the threads are handed on all the same.
  const CriterionResources resources{targetCurves, &threads};
  using local_minima_internal::SearchMethod;
  const SearchSolutions search = local_minima_internal::runSearch(
      stockingLordDefined(problem), options, results.first, io, threads, [&random] { return random.uniform(); },
      [&](SearchMethod method, const Vector2& x0, double maxStepLength) {
        return minimizeFromStart(
            problem, criteria,
            method == SearchMethod::Haebara ? Method::Haebara : Method::StockingLord,
            options.maxIterations, x0, maxStepLength, resources);
      },
      details);
  warnIfSearchFoundNoMinimum(problem, criteria, options, results.moments, search, io, resources);
  return search;
}

int matchingSolution(int count, double tolerance, const double* slopes, const double* intercepts,
                     double slope, double intercept) {
  for (int i = 0; i <= count; ++i) {
    // A difference that is not a number fails both tests and so is no difference.
    const bool differs = std::fabs(slopes[i] - slope) > tolerance ||
                         std::fabs(intercepts[i] - intercept) > tolerance;
    if (!differs) return i;
  }
  return -1;
}

int isNewSolution(int count, double tolerance, const double* slopes, const double* intercepts,
                  double slope, double intercept) {
  return matchingSolution(count, tolerance, slopes, intercepts, slope, intercept) < 0 ? 1 : 0;
}

}  // namespace varnik
