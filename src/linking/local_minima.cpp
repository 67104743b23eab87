#include "linking/local_minima.h"

#include <cassert>
#include <cmath>

#include "criteria/criterion.h"
#include "linking/curve_solutions.h"
#include "linking/local_minima_internal.h"
#include "numerics/minimizer.h"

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
  int count = 0;
  int frequency[kTermCodes] = {};
  // Search runs whose solution, gradient or criterion value is not a finite number.
  int notFinite = 0;
  // Lowest criterion value so far: start-point number (0 for the first solution),
  // start point and outcome.
  double bestNumber = 0.0;
  Vector2 bestStart{};
  SolutionRecord best;

  MethodTrack(SearchMethod searchMethod, int searches, const Vector2& firstStart,
              const SolutionRecord& first)
      : method(searchMethod),
        label(searchMethod == SearchMethod::Haebara ? "HA" : "SL"),
        slopes(static_cast<std::size_t>(searches) + 1),
        intercepts(static_cast<std::size_t>(searches) + 1),
        bestStart(firstStart),
        best(first) {
    slopes[0] = first.slope;
    intercepts[0] = first.intercept;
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
  const int code = static_cast<int>(outcome.termCode);
  assert(code >= 1 && code <= kTermCodes);
  if (code >= 1 && code <= kTermCodes) track.frequency[code - 1] += 1;
  if (!isFinite(outcome)) track.notFinite += 1;

  bool isNew = false;
  if (code == 1 && isNewSolution(track.count, tolerance, track.slopes.data(),
                                 track.intercepts.data(), outcome.slope, outcome.intercept) == 1) {
    track.count += 1;
    track.slopes[track.count] = outcome.slope;
    track.intercepts[track.count] = outcome.intercept;
    isNew = true;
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
  out.print("\n%04d  %s  ", static_cast<int>(track.bestNumber), track.label);
  putSolutionColumns(out, track.bestStart, track.best);
}

// Points the listing at the history file for the search and back afterwards,
// also when the run ends inside the search.
class ListingRedirect {
public:
  ListingRedirect(RunSettings& settings, TextOutput* target)
      : settings_(settings), saved_(settings.listingFile) {
    settings_.listingFile = target;
  }
  ~ListingRedirect() { settings_.listingFile = saved_; }
  ListingRedirect(const ListingRedirect&) = delete;
  ListingRedirect& operator=(const ListingRedirect&) = delete;

private:
  RunSettings& settings_;
  TextOutput* saved_;
};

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

void runSearch(RunSettings& settings, const UniformDraw& draw, const Minimization& minimize) {
  const int searches = settings.options.search.count;
  const bool withStockingLord = hasStockingLordCriterion(settings.problem.model);
  const Vector2 firstStart{settings.options.startSlope, settings.options.startIntercept};
  MethodTrack haebara(SearchMethod::Haebara, searches, firstStart, settings.haebaraFirst);
  MethodTrack stockingLord(SearchMethod::StockingLord, searches, firstStart,
                           settings.stockingLordFirst);

  const std::vector<Vector2> starts = drawStartPoints(
      searches, settings.options.search.centreSlope, settings.options.search.centreIntercept, settings.options.search.radius,
      draw);

  TextOutput* target = settings.listingFile;
  if (settings.options.search.history == HistoryMode::InFile && settings.historyFile) target = settings.historyFile.get();
  ListingRedirect redirect(settings, target);
  TextOutput& out = *settings.listingFile;
  TextOutput* history = settings.options.search.history != HistoryMode::None ? &out : nullptr;

  if (settings.options.search.history == HistoryMode::InListing) out.put("\n\n");
  if (history != nullptr) {
    out.put("===[History of Local Minima Search]===\n");
    out.print("\nCenter point: slope = %f, intercept = %f", settings.options.search.centreSlope,
              settings.options.search.centreIntercept);
    out.print("\nNumber of search: %d", searches);
    out.print("\nRadius of search: %f", settings.options.search.radius);
    out.print("\nTolerance limit for minimum solutions: %f", settings.options.search.tolerance);
    putSolutionHeading(out);
  }
  settings.console->put("\nLocal Minima (LM) Search\n");

  for (int k = 1; k <= searches; ++k) {
    settings.console->print("\nIteration %d", k);
    const Vector2& x0 = starts[static_cast<std::size_t>(k - 1)];
    const double maxStep = maxStepLengthFor(x0);
    recordOutcome(haebara, k, x0, minimize(SearchMethod::Haebara, x0, maxStep),
                  settings.options.search.tolerance, history);
    if (withStockingLord) {
      recordOutcome(stockingLord, k, x0, minimize(SearchMethod::StockingLord, x0, maxStep),
                    settings.options.search.tolerance, history);
    }
  }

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
    out.print("\n[Warning] The %s criterion is not finite at %d of the %d search solutions;"
              " check the centre and radius of option LM.",
              track == &haebara ? "Haebara" : "Stocking-Lord", track->notFinite, searches);
  }

  settings.haebaraSearchSolution = LinkingSolution{haebara.best.slope, haebara.best.intercept};
  settings.stockingLordSearchSolution =
      LinkingSolution{stockingLord.best.slope, stockingLord.best.intercept};
}

}  // namespace local_minima_internal

void runLocalMinimaSearch(RunSettings& settings) {
  using local_minima_internal::SearchMethod;
  // Both codes are fixed before the first minimization; selecting Stocking-Lord
  // last leaves the criterion where the per-point selections would leave it.
  selectHaebaraCriterion(settings);
  const CriterionCode haebaraCode = settings.criterion;
  selectStockingLordCriterion(settings);
  const CriterionCode stockingLordCode = settings.criterion;

  local_minima_internal::runSearch(
      settings, [&settings] { return settings.randomStream.uniformDeviate(settings.randomSeed); },
      [&settings, haebaraCode, stockingLordCode](SearchMethod method, const Vector2& x0,
                                                 double maxStepLength) {
        const CriterionCode code =
            method == SearchMethod::Haebara ? haebaraCode : stockingLordCode;
        return minimizeFromStart(settings, code, x0, maxStepLength);
      });
}

int isNewSolution(int count, double tolerance, const double* slopes, const double* intercepts,
                  double slope, double intercept) {
  for (int i = 0; i <= count; ++i) {
    // A difference that is not a number fails both tests and so is no difference.
    const bool differs = std::fabs(slopes[i] - slope) > tolerance ||
                         std::fabs(intercepts[i] - intercept) > tolerance;
    if (!differs) return 0;
  }
  return 1;
}

}  // namespace varnik
