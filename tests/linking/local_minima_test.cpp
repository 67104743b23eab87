#include "linking/local_minima.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "linking/local_minima_internal.h"
#include "numerics/minimizer.h"
#include "support/run_harness.h"

namespace varnik {
namespace {

using local_minima_internal::drawStartPoints;
using local_minima_internal::runSearch;
using local_minima_internal::SearchMethod;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kExact = 0.0;

// Uniform draws handed out in order; running dry is a test failure.
class ScriptedDraws {
public:
  explicit ScriptedDraws(std::vector<double> values) : values_(values.begin(), values.end()) {}
  double operator()() {
    if (values_.empty()) {
      ADD_FAILURE() << "more uniform draws than scripted";
      return 0.5;
    }
    double value = values_.front();
    values_.pop_front();
    return value;
  }
  std::size_t left() const { return values_.size(); }

private:
  std::deque<double> values_;
};

struct MinimizationCall {
  SearchMethod method;
  Vector2 start;
  double maxStepLength;
};

// Hands out scripted outcomes per method, in call order, and records every call.
class ScriptedMinimizer {
public:
  ScriptedMinimizer(std::vector<SolutionRecord> haebara, std::vector<SolutionRecord> stockingLord)
      : haebara_(haebara.begin(), haebara.end()),
        stockingLord_(stockingLord.begin(), stockingLord.end()) {}

  SolutionRecord operator()(SearchMethod method, const Vector2& x0, double maxStepLength) {
    calls.push_back({method, x0, maxStepLength});
    std::deque<SolutionRecord>& queue =
        method == SearchMethod::Haebara ? haebara_ : stockingLord_;
    if (queue.empty()) {
      ADD_FAILURE() << "more minimizations than scripted";
      return SolutionRecord{1.0, 0.0, 1, 1, 0, 0, 1.0};
    }
    SolutionRecord outcome = queue.front();
    queue.pop_front();
    return outcome;
  }

  std::vector<MinimizationCall> calls;

private:
  std::deque<SolutionRecord> haebara_;
  std::deque<SolutionRecord> stockingLord_;
};

// What the search reads, writing into string streams, on one thread.
struct SearchSetup {
  LinkingProblem problem;
  CriteriaOptions criteria;
  RunOptions options;
  RunResults results;
  IoContext io;
  RandomSource random;
  ThreadPool threads{1};
  StringOutput listing;
  StringOutput console;
  StringOutput* history = nullptr;

  SearchSetup(ModelKind model, int count, double radius, HistoryMode historyMode) {
    problem.model = model;
    io.listingFile = &listing;
    io.console = &console;
    options.search.count = count;
    options.search.radius = radius;
    options.search.tolerance = 0.01;
    options.search.history = historyMode;
    if (historyMode == HistoryMode::InFile) {
      auto file = std::make_unique<StringOutput>();
      history = file.get();
      io.historyFile = std::move(file);
      options.historyFileName = "search.his";
    }
    options.startSlope = 1.0;
    options.startIntercept = 0.0;
    results.first.haebara = SolutionRecord{1.0, 0.0, 5, 1, 1e-7, -2e-7, 0.02};
    results.first.stockingLord = SolutionRecord{1.1, 0.1, 4, 1, 3e-7, 0.0, 0.03};
  }

  // With scripted draws and minimizations.
  void run(ScriptedDraws& draws, ScriptedMinimizer& minimizer) {
    results.search = runSearch(modelFacts(problem.model).hasStockingLord, options, results.first, io, threads,
                               [&draws] { return draws(); },
                               [&minimizer](SearchMethod method, const Vector2& x0, double step) {
                                 return minimizer(method, x0, step);
                               });
  }
  // With the random stream, the minimizer and the criteria of the problem.
  void runLocalMinimaSearch() {
    results.search =
        varnik::runLocalMinimaSearch(problem, criteria, options, results, io, random, threads);
  }
};

TEST(DrawStartPoints, FollowsTheDiskRuleFromTwoDrawsEach) {
  struct Case {
    const char* name;
    double centreSlope, centreIntercept, radius;
    std::vector<double> draws;
    std::vector<Vector2> expected;
  };
  const Case cases[] = {
      // The slope takes the first draw of a pair: (0.75, 0.25) gives (1.5, -0.5).
      // (0.95, 0.95) lands at distance 0.8 * sqrt(2) > 1 and is dropped.
      {"disk", 1.0, 0.0, 1.0, {0.95, 0.95, 0.75, 0.25, 0.5, 0.5}, {{1.5, -0.5}, {1.0, 0.0}}},
      // Candidate slope 0.25 - 0.375 * 2 * 2 = -1.25 is kept as 1.25.
      {"negative slope folded", 0.25, 0.0, 2.0, {0.125, 0.5}, {{1.25, 0.0}}},
      // A radius of 0 puts every start at the centre, slope made non-negative.
      {"radius zero", -0.5, 0.3, 0.0, {0.9, 0.1, 0.2, 0.7}, {{0.5, 0.3}, {0.5, 0.3}}},
      // A negative radius describes the disk of its size instead of accepting nothing.
      {"negative radius", 1.0, 0.0, -1.0, {0.95, 0.95, 0.75, 0.25}, {{1.5, -0.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDraws draws(c.draws);
    std::vector<Vector2> starts =
        drawStartPoints(static_cast<int>(c.expected.size()), c.centreSlope, c.centreIntercept,
                        c.radius, [&draws] { return draws(); });
    ASSERT_EQ(starts.size(), c.expected.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
      EXPECT_NEAR(starts[i][0], c.expected[i][0], kExact) << "start " << i;
      EXPECT_NEAR(starts[i][1], c.expected[i][1], kExact) << "start " << i;
    }
    EXPECT_EQ(draws.left(), 0u);
  }
}

TEST(DrawStartPoints, RadiusThatIsNotANumberCannotStallTheLoop) {
  ScriptedDraws draws({0.75, 0.25, 0.3, 0.6});
  std::vector<Vector2> starts = drawStartPoints(2, 1.0, 0.0, kNaN, [&draws] { return draws(); });
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_TRUE(std::isnan(starts[0][0]));
  EXPECT_EQ(draws.left(), 0u);
}

TEST(DrawStartPoints, RunStreamWithCentreSlopeNearZeroGivesNonNegativeSlopesInTheDisk) {
  RandomStream stream;
  int seed = -4711;
  const double centreSlope = 0.02, centreIntercept = -0.3, radius = 3.0;
  std::vector<Vector2> starts = drawStartPoints(
      500, centreSlope, centreIntercept, radius,
      [&stream, &seed] { return stream.uniformDeviate(seed); });
  ASSERT_EQ(starts.size(), 500u);
  for (const Vector2& start : starts) {
    ASSERT_GE(start[0], 0.0);
    // The drawn slope was +start[0] or -start[0]; one of them lies in the disk.
    const double db = start[1] - centreIntercept;
    const double inside = std::min(std::hypot(start[0] - centreSlope, db),
                                   std::hypot(-start[0] - centreSlope, db));
    ASSERT_LE(inside, radius * (1 + 1e-15));
  }
}

TEST(IsNewSolution, NeedsAStrictDifferenceFromEveryStoredEntry) {
  const double slopes[] = {1.0, 3.0};
  const double intercepts[] = {0.0, 2.0};
  const double tolerance = 0.5;
  struct Case {
    int count;
    double slope, intercept;
    int expected;
  };
  const Case cases[] = {
      {1, 1.5, 0.0, 0},    // slope differs by exactly the tolerance: not new
      {1, 1.0, -0.5, 0},   // intercept by exactly the tolerance
      {1, 1.75, 0.0, 1},   // beyond the tolerance in the slope alone
      {1, 1.0, -0.75, 1},  // beyond it in the intercept alone
      {1, 3.25, 2.25, 0},  // close to entry 1
      {0, 3.25, 2.25, 1},  // entry 1 is not looked at with count 0
      {1, kNaN, 0.0, 0},   // a difference that is not a number is none
      {1, kNaN, 10.0, 1},  // the intercept still differs from both entries
      {1, kNaN, kNaN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isNewSolution(c.count, tolerance, slopes, intercepts, c.slope, c.intercept),
              c.expected)
        << "count " << c.count << " at (" << c.slope << ", " << c.intercept << ")";
  }
}

// Three start points at the centre (-1.5, -0.5) with radius 0, so the start
// columns read 1.5 and -0.5. Haebara: a success within the tolerance of the first
// solution (no mark), a new success (marked), and a code-3 run with the lowest
// value (best although not successful). Stocking-Lord: a code-4 run, a new
// success that is lowest, and the same success again with an equal value (the
// earlier stays best, the repeat is not marked).
TEST(LocalMinimaSearch, HistoryMarksCountsAndBestRecords) {
  SearchSetup setup(ModelKind::DR, 3, 0.0, HistoryMode::InListing);
  setup.options.search.centreSlope = -1.5;
  setup.options.search.centreIntercept = -0.5;
  ScriptedDraws draws({0.1, 0.9, 0.2, 0.8, 0.3, 0.7});
  ScriptedMinimizer minimizer(
      {{1.004, 0.003, 6, 1, 1e-6, 2e-6, 0.02},
       {2.0, 1.0, 7, 1, -1e-6, 0.0, 0.5},
       {0.9, -0.2, 20, 3, 0.001, 0.002, 0.01}},
      {{1.5, 0.7, 20, 4, 0.01, -0.02, 0.04},
       {1.3, 0.2, 8, 1, 0.0, 0.0, 0.025},
       {1.3, 0.2, 9, 1, 0.0, 0.0, 0.025}});
  setup.run(draws, minimizer);

  const std::string expected =
      "\n"
      "\n"
      "===[History of Local Minima Search]===\n"
      "\n"
      "Center point: slope = -1.500000, intercept = -0.500000\n"
      "Number of search: 3\n"
      "Radius of search: 0.000000\n"
      "Tolerance limit for minimum solutions: 0.010000\n"
      "\n"
      "Numb. Meth. 1st.S 1st.I    Slope  Intercept  Iter# TermC  Grad.S    Grad.I      Func.V\n"
      "0001  HA      1.5  -0.5  1.004000  0.003000    6     1   0.000001  0.000002  0.0200000000\n"
      "      SL      1.5  -0.5  1.500000  0.700000   20     4   0.010000 -0.020000  0.0400000000\n"
      "0002  HA *    1.5  -0.5  2.000000  1.000000    7     1  -0.000001  0.000000  0.5000000000\n"
      "      SL *    1.5  -0.5  1.300000  0.200000    8     1   0.000000  0.000000  0.0250000000\n"
      "0003  HA      1.5  -0.5  0.900000 -0.200000   20     3   0.001000  0.002000  0.0100000000\n"
      "      SL      1.5  -0.5  1.300000  0.200000    9     1   0.000000  0.000000  0.0250000000\n"
      "\n"
      "   [Summary for History of Local Minima Search]\n"
      "\n"
      "Frequency of Termcode 1: HA = 0002   SL = 0002\n"
      "Frequency of Termcode 2: HA = 0000   SL = 0000\n"
      "Frequency of Termcode 3: HA = 0001   SL = 0000\n"
      "Frequency of Termcode 4: HA = 0000   SL = 0001\n"
      "Frequency of Termcode 5: HA = 0000   SL = 0000\n"
      "Number of Possible Other Local Minima: HA = 0001   SL = 0001\n"
      "\n"
      "   [Final Solutions of Local Minima Search]\n"
      "\n"
      "Numb. Meth. 1st.S 1st.I    Slope  Intercept  Iter# TermC  Grad.S    Grad.I      Func.V\n"
      "0003  HA      1.5  -0.5  0.900000 -0.200000   20     3   0.001000  0.002000  0.0100000000\n"
      "0002  SL      1.5  -0.5  1.300000  0.200000    8     1   0.000000  0.000000  0.0250000000";
  EXPECT_EQ(setup.listing.text(), expected);
  EXPECT_EQ(setup.console.text(),
            "\nLocal Minima (LM) Search\n\nIteration 1\nIteration 2\nIteration 3");
  EXPECT_EQ(setup.results.search->haebara.slope, 0.9);
  EXPECT_EQ(setup.results.search->haebara.intercept, -0.2);
  EXPECT_EQ(setup.results.search->stockingLord.slope, 1.3);
  EXPECT_EQ(setup.results.search->stockingLord.intercept, 0.2);

  // Haebara then Stocking-Lord from the same start point and with the same step.
  ASSERT_EQ(minimizer.calls.size(), 6u);
  for (std::size_t i = 0; i < minimizer.calls.size(); ++i) {
    const MinimizationCall& call = minimizer.calls[i];
    EXPECT_EQ(call.method, i % 2 == 0 ? SearchMethod::Haebara : SearchMethod::StockingLord);
    EXPECT_EQ(call.start, (Vector2{1.5, -0.5}));
    EXPECT_EQ(call.maxStepLength, maxStepLengthFor(Vector2{1.5, -0.5}));
  }
}

TEST(LocalMinimaSearch, CountZeroListsTheFirstSolutionsAsNumberZero) {
  SearchSetup setup(ModelKind::GR, 0, 0.5, HistoryMode::InListing);
  setup.options.startSlope = 1.2;
  setup.options.startIntercept = -0.3;
  ScriptedDraws draws({});
  ScriptedMinimizer minimizer({}, {});
  setup.run(draws, minimizer);

  const std::string summary =
      "\n"
      "\n"
      "   [Summary for History of Local Minima Search]\n"
      "\n"
      "Frequency of Termcode 1: HA = 0000   SL = 0000\n"
      "Frequency of Termcode 2: HA = 0000   SL = 0000\n"
      "Frequency of Termcode 3: HA = 0000   SL = 0000\n"
      "Frequency of Termcode 4: HA = 0000   SL = 0000\n"
      "Frequency of Termcode 5: HA = 0000   SL = 0000\n"
      "Number of Possible Other Local Minima: HA = 0000   SL = 0000\n"
      "\n"
      "   [Final Solutions of Local Minima Search]\n"
      "\n"
      "Numb. Meth. 1st.S 1st.I    Slope  Intercept  Iter# TermC  Grad.S    Grad.I      Func.V\n"
      "0000  HA      1.2  -0.3  1.000000  0.000000    5     1   0.000000 -0.000000  0.0200000000\n"
      "0000  SL      1.2  -0.3  1.100000  0.100000    4     1   0.000000  0.000000  0.0300000000";
  const std::string& listing = setup.listing.text();
  ASSERT_GE(listing.size(), summary.size());
  EXPECT_EQ(listing.substr(listing.size() - summary.size()), summary);
  EXPECT_NE(listing.find("\nNumber of search: 0\n"), std::string::npos);
  EXPECT_EQ(setup.console.text(), "\nLocal Minima (LM) Search\n");
  EXPECT_TRUE(minimizer.calls.empty());
  EXPECT_EQ(setup.results.search->haebara.slope, 1.0);
  EXPECT_EQ(setup.results.search->stockingLord.intercept, 0.1);
}

TEST(LocalMinimaSearch, ModeZeroWritesOnlySummaryAndFinalSolutions) {
  SearchSetup setup(ModelKind::PC, 2, 0.0, HistoryMode::None);
  setup.options.search.centreSlope = 1.0;
  ScriptedDraws draws({0.5, 0.5, 0.5, 0.5});
  // A new success is still counted without any row being written.
  ScriptedMinimizer minimizer({{2.0, 1.0, 7, 1, 0, 0, 0.5}, {1.0, 0.0, 3, 1, 0, 0, 0.02}},
                              {{1.1, 0.1, 3, 1, 0, 0, 0.03}, {1.1, 0.1, 3, 2, 0, 0, 0.03}});
  setup.run(draws, minimizer);

  const std::string& listing = setup.listing.text();
  EXPECT_EQ(listing.rfind("\n\n   [Summary for History of Local Minima Search]\n", 0), 0u)
      << listing;
  EXPECT_EQ(listing.find("===[History"), std::string::npos);
  EXPECT_EQ(listing.find("\n0001"), std::string::npos);
  EXPECT_EQ(listing.find("\n      SL"), std::string::npos);
  EXPECT_NE(listing.find("\nFrequency of Termcode 2: HA = 0000   SL = 0001"), std::string::npos);
  EXPECT_NE(listing.find("\nNumber of Possible Other Local Minima: HA = 0001   SL = 0000"),
            std::string::npos);
  EXPECT_NE(listing.find("\n0000  HA      1.0   0.0"), std::string::npos);
  EXPECT_EQ(minimizer.calls.size(), 4u);
}

TEST(LocalMinimaSearch, ModeTwoSendsEverythingToTheHistoryFile) {
  SearchSetup setup(ModelKind::DR, 1, 0.0, HistoryMode::InFile);
  setup.listing.put("earlier listing");
  ScriptedDraws draws({0.5, 0.5});
  ScriptedMinimizer minimizer({{1.0, 0.0, 2, 1, 0, 0, 0.02}}, {{1.1, 0.1, 2, 1, 0, 0, 0.03}});
  setup.run(draws, minimizer);

  EXPECT_EQ(setup.listing.text(), "earlier listing");
  const std::string& history = setup.history->text();
  EXPECT_EQ(history.rfind("===[History of Local Minima Search]===\n\nCenter point:", 0), 0u);
  const char* pieces[] = {"\n0001  HA", "\n      SL",
                          "[Summary for History of Local Minima Search]",
                          "[Final Solutions of Local Minima Search]", "\n0000  SL"};
  std::size_t from = 0;
  for (const char* piece : pieces) {
    std::size_t at = history.find(piece, from);
    EXPECT_NE(at, std::string::npos) << piece;
    if (at != std::string::npos) from = at;
  }
}

TEST(LocalMinimaSearch, ModelsWithoutStockingLordListHaebaraOnly) {
  for (ModelKind model : {ModelKind::NR, ModelKind::MC}) {
    SCOPED_TRACE(static_cast<int>(model));
    SearchSetup setup(model, 2, 0.0, HistoryMode::InListing);
    ScriptedDraws draws({0.5, 0.5, 0.5, 0.5});
    ScriptedMinimizer minimizer({{1.0, 0.0, 2, 1, 0, 0, 0.02}, {1.5, 0.2, 2, 5, 0, 0, 0.01}}, {});
    setup.run(draws, minimizer);

    const std::string& listing = setup.listing.text();
    EXPECT_EQ(listing.find("SL"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\n0001  HA"), std::string::npos);
    EXPECT_NE(listing.find("\n0002  HA"), std::string::npos);
    EXPECT_NE(listing.find("\nFrequency of Termcode 5: HA = 0001\n"), std::string::npos);
    EXPECT_NE(listing.find("\nNumber of Possible Other Local Minima: HA = 0000\n"),
              std::string::npos);
    EXPECT_NE(listing.find("\n0002  HA      0.0   0.0  1.500000"), std::string::npos);
    for (const MinimizationCall& call : minimizer.calls) {
      EXPECT_EQ(call.method, SearchMethod::Haebara);
    }
  }
}

// A first solution whose value is not a number (a start where the criterion
// breaks down) gives way to the first search outcome that has a value; an
// outcome without a value never becomes best.
TEST(LocalMinimaSearch, BestRecordIgnoresValuesThatAreNotNumbers) {
  SearchSetup setup(ModelKind::DR, 3, 0.0, HistoryMode::None);
  setup.options.search.centreSlope = 1.0;
  setup.results.first.haebara = SolutionRecord{0.0, 0.0, 0, 3, kNaN, kNaN, kNaN};
  ScriptedDraws draws({0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  ScriptedMinimizer minimizer(
      {{1.1, 0.2, 5, 1, 0, 0, 0.04}, {1.2, 0.3, 5, 1, 0, 0, 0.05}, {kNaN, kNaN, 1, 3, 0, 0, kNaN}},
      {{1.0, 0.0, 5, 1, 0, 0, 0.04}, {1.0, 0.0, 5, 3, 0, 0, kNaN}, {0.8, 0.0, 5, 1, 0, 0, 0.02}});
  setup.run(draws, minimizer);

  EXPECT_EQ(setup.results.search->haebara.slope, 1.1);
  EXPECT_EQ(setup.results.search->haebara.intercept, 0.2);
  EXPECT_EQ(setup.results.search->stockingLord.slope, 0.8);
  EXPECT_NE(setup.listing.text().find("\n0001  HA      1.0   0.0  1.100000"), std::string::npos);
}


// Two identical DR items on both forms with a five-point grid: every criterion
// has its minimum at (1, 0).
void makeIdenticalDrForms(LinkingProblem& problem) {
  problem.model = ModelKind::DR;
  problem.itemCount = 2;
  problem.maxCategories = 1;
  problem.categoryCount.assign(2, 0);
  for (Form* form : {&problem.newForm, &problem.oldForm}) {
    form->a = {1.0f, 0.8f};
    form->b = {-0.5f, 0.5f};
    form->c = {0.2f, 0.1f};
    form->blocks = singleModelBlocks(problem);
  }
  for (AbilityGrid* grid : {&problem.newGrid, &problem.oldGrid}) {
    grid->count = 5;
    grid->theta = {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f};
    grid->weight = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  }
}

// The start columns of history row k: the text after "\n%04d  HA" and its mark,
// looked for before the summary (whose final solutions use the same label).
std::string startColumns(const std::string& listing, int k) {
  char label[16];
  std::snprintf(label, sizeof label, "\n%04d  HA", k);
  const std::size_t at = listing.find(label);
  if (at == std::string::npos || at > listing.find("[Summary for History")) return "";
  return listing.substr(at + std::strlen(label) + 2, 13);
}

// Start points from the run's stream with seed -12345 around (0.05, 0), radius 2,
// worked out separately from the stream's definition; the first accepted
// candidate had the slope -1.49, listed as 1.5.
TEST(LocalMinimaSearch, SeededStreamGivesTheExpectedStartColumns) {
  SearchSetup setup(ModelKind::DR, 6, 2.0, HistoryMode::InListing);
  makeIdenticalDrForms(setup.problem);
  setup.options.search.centreSlope = 0.05;
  setup.random.seed = -12345;
  setup.runLocalMinimaSearch();

  const char* expected[] = {"  1.5   0.8", "  0.5  -0.3", "  1.1  -0.4",
                            "  0.9   0.9", "  1.5  -0.6", "  0.8  -0.5"};
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(startColumns(setup.listing.text(), k), std::string("  ") + expected[k - 1])
        << "start point " << k;
  }
}

// Radius 0 through the real minimizer and criteria: every restart is the same
// minimization from the centre (slope made non-negative), so all rows agree; the
// first restart's solution is a new one against the far first solution.
TEST(LocalMinimaSearch, RadiusZeroRepeatsOneMinimizationFromTheCentre) {
  SearchSetup setup(ModelKind::DR, 4, 0.0, HistoryMode::InListing);
  makeIdenticalDrForms(setup.problem);
  setup.options.search.centreSlope = -0.8;
  setup.options.search.centreIntercept = 0.4;
  setup.results.first.haebara = SolutionRecord{2.0, 1.0, 3, 1, 0.0, 0.0, 0.5};
  setup.runLocalMinimaSearch();

  const std::string& listing = setup.listing.text();
  std::string haebaraValues, stockingLordValues;
  for (int k = 1; k <= 4; ++k) {
    char label[16];
    std::snprintf(label, sizeof label, "\n%04d  HA", k);
    const std::size_t at = listing.find(label);
    ASSERT_NE(at, std::string::npos) << k;
    const std::size_t haEnd = listing.find('\n', at + 1);
    const std::size_t slEnd = listing.find('\n', haEnd + 1);
    const std::size_t rowStart = at + std::strlen(label);
    const std::string haebaraRow = listing.substr(rowStart, haEnd - rowStart);
    const std::string stockingLordRow = listing.substr(haEnd + 9, slEnd - haEnd - 9);
    EXPECT_EQ(haebaraRow.substr(0, 2), k == 1 ? " *" : "  ") << k;
    EXPECT_EQ(haebaraRow.substr(2, 13), "    0.8   0.4") << k;
    if (k == 1) {
      haebaraValues = haebaraRow.substr(2);
      stockingLordValues = stockingLordRow.substr(2);
    } else {
      EXPECT_EQ(haebaraRow.substr(2), haebaraValues) << k;
      EXPECT_EQ(stockingLordRow.substr(2), stockingLordValues) << k;
    }
  }
  EXPECT_NE(listing.find("\nFrequency of Termcode 1: HA = 0004   SL = 0004"), std::string::npos);
  EXPECT_NEAR(setup.results.search->haebara.slope, 1.0, 1e-4);
  EXPECT_NEAR(setup.results.search->haebara.intercept, 0.0, 1e-4);
}

// Whole runs with the harness's fixed clock (seed -1000000000). The start columns
// were worked out separately from the stream's definition for LM 1.0 0.0 / 5 0.5.
TEST(LocalMinimaSearchRun, HistoryModesThroughTheControlFile) {
  const std::string items =
      "MO DR NI 4\n"
      "NE DI\n 1.10 -0.90 0.15\n 0.85 -0.10 0.20\n 1.30 0.45 0.12\n 0.95 1.20 0.18\n"
      "OL DI\n 1.02 -1.25 0.15\n 0.80 -0.36 0.20\n 1.21 0.24 0.12\n 0.88 1.05 0.18\n";
  const char* expectedStarts[] = {"  0.9   0.1", "  0.7  -0.2", "  1.2  -0.4", "  0.6  -0.0",
                                  "  1.4   0.1"};
  struct Case {
    const char* how;
    bool rowsInListing;
    bool historyFile;
  };
  const Case cases[] = {{"IN", true, false}, {"NO", false, false}, {"FI run.his", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string folder = testing::makeTempFolder();
    std::string listing;
    testing::ProgramRun run = testing::runControlText(
        folder, items + "LM 1.0 0.0 / 5 0.5 0.001 " + c.how + "\nBY\n", &listing);
    EXPECT_NE(run.console.find("\nLocal Minima (LM) Search\n\nIteration 1\nIteration 2"
                               "\nIteration 3\nIteration 4\nIteration 5\nOutputs are saved"),
              std::string::npos)
        << run.console;

    const std::string history =
        c.historyFile ? testing::readFile(folder + "/run.his") : listing;
    for (int k = 1; k <= 5; ++k) {
      const std::string columns = startColumns(listing, k);
      if (c.rowsInListing) {
        EXPECT_EQ(columns, std::string("  ") + expectedStarts[k - 1]) << k;
      } else {
        EXPECT_EQ(columns, "") << k;
      }
      if (c.historyFile) {
        EXPECT_EQ(startColumns(history, k), std::string("  ") + expectedStarts[k - 1]) << k;
      }
    }
    EXPECT_EQ(listing.find("[Summary for History") == std::string::npos, c.historyFile);
    if (std::string(c.how) == "NO") {
      // Directly after the Stocking-Lord row of the first solutions.
      const std::size_t summary = listing.find("\n\n   [Summary for History");
      ASSERT_NE(summary, std::string::npos);
      const std::size_t firstRow = listing.rfind("\n      SL    ", summary);
      ASSERT_NE(firstRow, std::string::npos);
      EXPECT_EQ(listing.find('\n', firstRow + 1), summary);
    }

    // The final summary of the listing shows the search's best Haebara record.
    const std::size_t best = history.find("\n0", history.find("[Final Solutions of Local"));
    ASSERT_NE(best, std::string::npos);
    // "\n%04d  HA    %5.1f %5.1f " puts the slope 25 characters after the line end.
    const std::string summaryLine = "\nHaebara        " + history.substr(best + 25, 9) +
                                    "   " + history.substr(best + 35, 9);
    EXPECT_NE(listing.find(summaryLine), std::string::npos) << summaryLine;
  }
}

// The search on three threads writes, byte for byte, what it writes on one: console,
// listing, history and final solutions, for every model (with Stocking-Lord and without)
// and with the history in its own file or in the listing.
TEST(LocalMinimaSearchParallel, ThreeThreadsWriteWhatOneThreadWrites) {
  const std::string examples = std::string(VARNIK_SOURCE_DIR) + "/examples/";
  struct Case {
    const char* example;
    int starts;
    bool historyFile;
  };
  const Case cases[] = {{"options_example", 200, true}, {"dr_example", 60, false},
                        {"pc_example", 60, false},      {"nr_example", 60, false},
                        {"mc_example", 60, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.example);
    const std::string name = std::string(c.example) + ".inp";
    std::string control = testing::readFile(examples + name);
    if (c.historyFile) {
      const std::string twentyStarts = "LM 1.0 0.0 / 20 ";
      ASSERT_NE(control.find(twentyStarts), std::string::npos);
      control.replace(control.find(twentyStarts), twentyStarts.size(),
                      "LM 1.0 0.0 / " + std::to_string(c.starts) + " ");
    } else {
      ASSERT_EQ(control.substr(control.size() - 3), "BY\n");
      control.insert(control.size() - 3, "LM 1.0 0.0 / " + std::to_string(c.starts) +
                                             " 0.5 0.001 IN\nFO " + c.example + ".fin\n");
    }
    std::string outputs[2];
    const char* settings[] = {"1", "3"};
    for (int run = 0; run < 2; ++run) {
      const std::string folder = testing::makeTempFolder();
      for (const char* data : {"gr_new.par", "gr_old.par"}) {
        std::filesystem::copy_file(examples + data, folder + "/" + data);
      }
      testing::writeFile(folder + "/" + name, control);
      const testing::ProgramRun result =
          testing::runProgramIn(folder, {name}, "", 1000000000LL, settings[run]);
      const std::string base = folder + "/" + c.example;
      const std::string listing = testing::readFile(base + ".inp.out");
      const std::string history = c.historyFile ? testing::readFile(base + ".his") : listing;
      char lastRow[16];
      std::snprintf(lastRow, sizeof lastRow, "\n%04d  HA", c.starts);
      EXPECT_NE(history.find(lastRow), std::string::npos) << settings[run];
      outputs[run] = std::to_string(result.status) + "\n--console\n" + result.console +
                     "\n--listing\n" + listing + "\n--history\n" + history + "\n--final\n" +
                     testing::readFile(base + ".fin");
    }
    EXPECT_EQ(outputs[0], outputs[1]);
  }
}

}  // namespace
}  // namespace varnik
