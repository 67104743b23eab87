/*
 * Pins the exact text that the option echo, the final summary and the termcode guide write. Each
 * test fills a fresh ReportRun, calls a report through it, and compares the captured listing with
 * literal text, spacing included. The model has to be set before a report is called, because it
 * decides which lines appear. Reports append to the same listing, so a test that calls a second
 * one on the same run sees both texts.
 */
#include "linking/reports.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/model_facts.h"
#include "support/listing_parser.h"

namespace varnik {
namespace {

// What the reports read, at the defaults a control file without options gives.
struct ReportRun {
  LinkingProblem problem;
  RunOptions options;
  CriteriaOptions criteria;
  RunResults results;
  StringOutput listing;
  // The varnik:: qualifier is needed: inside the struct the plain name finds this member, which
  // hides the free function and takes no arguments.
  void listOptions() {
    varnik::listOptions(problem, options, criteria, listing);
  }
  // Whether the Stocking-Lord line is listed is looked up from the model at the moment of the
  // call, so a model set afterwards has no effect. With a null finalFile the summary goes to the
  // listing alone.
  void listFinalSummary(TextOutput* finalFile = nullptr) {
    varnik::listFinalSummary(modelFacts(problem.model).hasStockingLord, results, listing, finalFile);
  }
  const std::string& text() const { return listing.text(); }
};

// The count is taken from theta before the vector is moved away; read after the move it could no
// longer be relied on. Both vectors must have the same length, which is not checked here.
void setGrid(AbilityGrid& grid, std::vector<float> theta, std::vector<float> weight) {
  grid.count = static_cast<int>(theta.size());
  grid.theta = std::move(theta);
  grid.weight = std::move(weight);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- option echo ----

TEST(ListOptions, DichotomousRunWithDefaultsOnly) {
  ReportRun r;
  r.problem.model = ModelKind::DR;
  // Two points here and one below give the OD and ND echoes different counts (2 and 1), so
  // mixed-up grids would show. Rows are numbered from 1 and printed with five decimals in exponent
  // form: 0.25 becomes 2.50000E-01.
  setGrid(r.problem.oldGrid, {-1.0f, 0.25f}, {0.5f, 1.5f});
  setGrid(r.problem.newGrid, {0.0f}, {1.0f});
  r.listOptions();
  EXPECT_EQ(r.text(),
            "\n\n\n===[OPTIONS AND DEFAULTS]===\n"
            "\n1. SC: [DEFAULT] scale constant = 1.7"
            "\n2. ST: [DEFAULT] slope = 1, intercept = 0"
            "\n3. IT: [DEFAULT] maximum number of iterations = 20"
            "\n4. OD: [DEFAULT] number of theta values = 2"
            "\n   ** OLD FORM: THETA VALUES AND WEIGHTS] **"
            "\n   #0001:   -1.00000E+00        5.00000E-01"
            "\n   #0002:    2.50000E-01        1.50000E+00"
            "\n5. ND: [DEFAULT] number of theta values = 1"
            "\n   ** NEW FORM: THETA VALUES AND WEIGHTS] **"
            "\n   #0001:    0.00000E+00        1.00000E+00"
            "\n6. CW: ** This option is only used for GR and PC models. **"
            "\n7. MM: ** This option is only used for NR and MC models. **"
            "\n8. FS: [DEFAULT] "
            "\n   HAEBARA METHOD:         do standardize loss functions"
            "\n   STOCKING & LORD METHOD: do standardize loss functions"
            "\n9. SY: [DEFAULT] "
            "\n   HAEBARA METHOD:         bidirection (f1 and f2)"
            "\n   STOCKING & LORD METHOD: new to old  (f1 only)"
            "\n10. LM: [DEFAULT] NONE "
            "\n11. OP: ** This option works here. **"
            "\n12. FO: [DEFAULT] NONE ");
}

// Sets values and given flags together: the flags remove the [DEFAULT] mark, the values supply the
// text after it. MM keeps its "only used for" line, since a graded model does not use that option.
TEST(ListOptions, GradedRunWithEveryOptionGiven) {
  ReportRun r;
  // A second name for the same object, so what is set through s is what r.text() shows.
  ReportRun& s = r;
  s.problem.model = ModelKind::GR;
  s.problem.itemCount = 2;
  s.problem.maxCategories = 25;
  s.problem.categoryCount = {25, 3};
  // Weights lie in one flat array with a row of maxCategories for each item: 2 x 25 = 50 entries,
  // the second item starting at index 25. That item has 3 categories, so indices 28 to 49 are
  // padding and must not be printed.
  s.problem.categoryWeights.assign(50, 0.0f);
  for (int k = 0; k < 25; ++k) s.problem.categoryWeights[k] = static_cast<float>(k);
  s.problem.categoryWeights[25] = 0.0f;
  s.problem.categoryWeights[26] = 1.0f;
  // More than two decimals on purpose: the echo rounds 2.828 to 2.83.
  s.problem.categoryWeights[27] = 2.828f;
  s.problem.scaleConstant = 1.0f;
  s.options.startSlope = 1.1;
  s.options.startIntercept = -0.2;
  s.options.maxIterations = 50;
  setGrid(s.problem.oldGrid, {1.5f}, {0.125f});
  setGrid(s.problem.newGrid, {-2.0f}, {3.0f});
  // The two methods get different settings here and for symmetry below, and each symmetry differs
  // from the default echoed in the first test, so swapped or ignored values would fail.
  s.criteria.haebara.standardize = false;
  s.criteria.stockingLord.standardize = true;
  s.criteria.haebara.symmetry = Symmetry::OldToNew;
  s.criteria.stockingLord.symmetry = Symmetry::Both;
  s.options.search.centreSlope = 1.0;
  s.options.search.centreIntercept = 0.5;
  s.options.search.count = 10;
  s.options.search.radius = 0.5;
  s.options.search.tolerance = 0.001;
  // With this mode the echo names the history file, so the file name below has to be set too.
  s.options.search.history = HistoryMode::InFile;
  s.options.historyFileName = "hist.txt";
  s.options.finalFileName = "final.txt";
  GivenOptions& given = s.options.given;
  given.scaleConstant = given.start = given.iterationLimit = given.oldGrid = given.newGrid = true;
  given.categoryWeights = given.standardization = given.symmetry = given.search = true;
  given.listOptions = given.finalFile = true;
  s.listOptions();
  EXPECT_EQ(r.text(),
            "\n\n\n===[OPTIONS AND DEFAULTS]===\n"
            "\n1. SC: scale constant = 1"
            "\n2. ST: slope = 1.1, intercept = -0.2"
            "\n3. IT: maximum number of iterations = 50"
            "\n4. OD: number of theta values = 1"
            "\n   ** OLD FORM: THETA VALUES AND WEIGHTS] **"
            "\n   #0001:    1.50000E+00        1.25000E-01"
            "\n5. ND: number of theta values = 1"
            "\n   ** NEW FORM: THETA VALUES AND WEIGHTS] **"
            "\n   #0001:   -2.00000E+00        3.00000E+00"
            // 25 weights: breaks after the 10th and the 20th.
            "\n6. CW: "
            "\n   #0001:    0.00   1.00   2.00   3.00   4.00   5.00   6.00   7.00   8.00   9.00"
            "\n            10.00  11.00  12.00  13.00  14.00  15.00  16.00  17.00  18.00  19.00"
            "\n            20.00  21.00  22.00  23.00  24.00"
            "\n   #0002:    0.00   1.00   2.83"
            "\n7. MM: ** This option is only used for NR and MC models. **"
            "\n8. FS: "
            "\n   HAEBARA METHOD:         do not standardize loss functions"
            "\n   STOCKING & LORD METHOD: do standardize loss functions"
            "\n9. SY: "
            "\n   HAEBARA METHOD:         old to new  (f2 only)"
            "\n   STOCKING & LORD METHOD: bidirection (f1 and f2)"
            "\n10. LM: center of search: slope = 1.000000, intercept = 0.500000"
            "\n        number of search = 10, radius for search = 0.500000"
            "\n        tolerance limit for different solutions = 0.001000"
            "\n        how to print search history: in an outcome file < hist.txt >"
            "\n11. OP: ** This option works here. **"
            "\n12. FO: ** Final solutions are saved in a file: < final.txt > **");
}

// The JK line depends on the given flag, not on the file name: an empty name with the flag set
// still prints the line, and a name adds the per-item table line under it.
TEST(ListOptions, JackknifeLineOnlyWhenGiven) {
  const std::string finalLine = "\n12. FO: [DEFAULT] NONE ";
  const std::string jackknife =
      "\n13. JK: ** Jackknife over the common items after the final summary **";
  struct Case {
    bool given;
    std::string name;
    std::string end;
  };
  const Case cases[] = {
      {false, "", finalLine},
      {true, "", finalLine + jackknife},
      {true, "items.tsv", finalLine + jackknife + "\n        per-item table in a file: < items.tsv >"},
  };
  for (const Case& c : cases) {
    ReportRun r;
    r.problem.model = ModelKind::DR;
    r.options.given.jackknife = c.given;
    r.options.jackknifeFileName = c.name;
    r.listOptions();
    // Guards the subtraction below: with a text shorter than the expected end, the unsigned
    // difference would wrap round and substr would throw. The ASSERT form leaves the test at once
    // instead.
    ASSERT_GE(r.text().size(), c.end.size());
    // Comparing the end of the text also proves absence: in the first case the listing must stop
    // at the FO line, with nothing after it.
    EXPECT_EQ(r.text().substr(r.text().size() - c.end.size()), c.end) << c.name;
  }
}

TEST(ListOptions, CategorySelectionAndNoStockingLordLinesForNominalModels) {
  struct Case {
    ModelKind model;
    int maxCategories;
    // One entry for each label echoed. NR has maxCategories entries, labelled from C1; MC has one
    // more, labelled from C0, so maxCategories 2 goes with three entries.
    std::vector<int> selection;
    bool givenMM;
    const char* echo;
  };
  const Case cases[] = {
      {ModelKind::NR, 3, {1, 0, 0}, false,
       "\n7. MM: [DEFAULT]   C1: 1  C2: 0  C3: 0\n   (If a cateogry is selected, 1 and if not, 0)"},
      {ModelKind::MC, 2, {1, 0, 1}, true,
       "\n7. MM:   C0: 1  C1: 0  C2: 1\n   (If a cateogry is selected, 1 and if not, 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.model));
    ReportRun r;
    r.problem.model = c.model;
    r.problem.maxCategories = c.maxCategories;
    r.options.momentCategorySelection = c.selection;
    r.options.given.momentSelection = c.givenMM;
    setGrid(r.problem.oldGrid, {0.0f}, {1.0f});
    setGrid(r.problem.newGrid, {0.0f}, {1.0f});
    r.listOptions();
    const std::string& text = r.text();
    // The neighbouring CW and FS lines are part of the searched text, so anything extra printed
    // before or after the MM echo makes the match fail.
    EXPECT_TRUE(contains(text, "\n6. CW: ** This option is only used for GR and PC models. **" +
                                   std::string(c.echo) + "\n8. FS: "));
    // LM must follow directly on the Haebara symmetry line, which leaves no room for a second
    // method's line in either block.
    EXPECT_TRUE(contains(text, "\n8. FS: [DEFAULT] "
                               "\n   HAEBARA METHOD:         do standardize loss functions"
                               "\n9. SY: [DEFAULT] "
                               "\n   HAEBARA METHOD:         bidirection (f1 and f2)"
                               "\n10. LM: "));
    EXPECT_FALSE(contains(text, "STOCKING"));
  }
}

// Covers the two modes that need no file name; the graded run above covers the one that writes to
// a file.
TEST(ListOptions, HistoryModesOfTheSearch) {
  const std::pair<HistoryMode, const char*> cases[] = {{HistoryMode::None, "no printing"},
                                                       {HistoryMode::InListing, "within this file"}};
  for (const auto& c : cases) {
    ReportRun r;
    r.problem.model = ModelKind::DR;
    // Without this flag the LM line reads NONE and the search settings are not echoed. Centre and
    // tolerance keep their defaults, hence the zeros expected below.
    r.options.given.search = true;
    r.options.search.count = 1000;
    r.options.search.radius = 2.0;
    r.options.search.history = c.first;
    r.listOptions();
    EXPECT_TRUE(contains(r.text(),
                         "\n10. LM: center of search: slope = 0.000000, intercept = 0.000000"
                         "\n        number of search = 1000, radius for search = 2.000000"
                         "\n        tolerance limit for different solutions = 0.000000"
                         "\n        how to print search history: " +
                             std::string(c.second) + "\n11. OP: "));
  }
}

// ---- final summary ----

const char* const kSummaryHeading =
    "===[Final Summary of Solutions by Methods]===\n"
    "\nMethod            Slope     Intercept";

TEST(ListFinalSummary, FinalFileHoldsExactlyTheBlockWithoutALineEnd) {
  ReportRun r;
  ReportRun& s = r;
  s.problem.model = ModelKind::DR;
  s.results.moments.meanMean = LinkingSolution{1.25, -0.5};
  // Mean/Sigma not applied: stays (0, 0).
  s.results.first.haebara.slope = 1.1;
  s.results.first.haebara.intercept = -0.45;
  s.results.first.stockingLord.slope = 1.05;
  s.results.first.stockingLord.intercept = -0.4;
  StringOutput finalFile;
  // Text already in the listing shows where the separating line breaks go: the listing gets two
  // before the block, while the final file starts directly with the heading.
  r.listing.put("before");
  s.listFinalSummary(&finalFile);
  const std::string block = std::string(kSummaryHeading) +
                            "\nMean/Mean       1.250000   -0.500000"
                            "\nMean/Sigma      0.000000    0.000000"
                            "\nHaebara         1.100000   -0.450000"
                            "\nStocking-Lord   1.050000   -0.400000";
  EXPECT_EQ(finalFile.text(), block);
  EXPECT_EQ(r.text(), "before\n\n" + block);
}

TEST(ListFinalSummary, SearchSolutionsReplaceFirstSolutionsAndNominalModelsListThreeMethods) {
  struct Case {
    const char* name;
    ModelKind model;
    bool searched;
    std::string lines;
  };
  // The first solutions are filled in for every case, so the searched cases prove that search
  // results take precedence, not merely that they fill a gap. NR and MC end after the Haebara
  // line.
  const Case cases[] = {
      {"DR without search", ModelKind::DR, false,
       "\nHaebara         1.100000   -0.450000\nStocking-Lord   1.050000   -0.400000"},
      {"DR with search", ModelKind::DR, true,
       "\nHaebara         0.900000    0.125000\nStocking-Lord   0.950000    0.250000"},
      {"NR", ModelKind::NR, false, "\nHaebara         1.100000   -0.450000"},
      {"MC with search", ModelKind::MC, true, "\nHaebara         0.900000    0.125000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportRun r;
    ReportRun& s = r;
    s.problem.model = c.model;
    s.results.moments.meanMean = LinkingSolution{1.5, 0.75};
    s.results.moments.meanSigma = LinkingSolution{-1.0, 2.0};
    s.results.first.haebara.slope = 1.1;
    s.results.first.haebara.intercept = -0.45;
    s.results.first.stockingLord.slope = 1.05;
    s.results.first.stockingLord.intercept = -0.4;
    // The first pair is Haebara's slope and intercept, the second Stocking-Lord's. For MC the
    // second pair is set as well but must not be listed.
    if (c.searched) s.results.search = SearchSolutions{{0.9, 0.125}, {0.95, 0.25}};
    s.listFinalSummary();
    // The moment solutions are the same in every case, because a search replaces the two criterion
    // methods' lines and leaves these alone.
    EXPECT_EQ(r.text(), "\n\n" + std::string(kSummaryHeading) +
                            "\nMean/Mean       1.500000    0.750000"
                            "\nMean/Sigma     -1.000000    2.000000" +
                            c.lines);
  }
}

// ---- termcode guide ----

TEST(ListTermCodeGuide, ExplainsTheFiveCodes) {
  // Only the listing matters here, so the problem and results stay at their defaults. Inside
  // varnik, testing:: names the project's own support namespace, which hides the GoogleTest one.
  ReportRun r;
  listTermCodeGuide(r.listing);
  EXPECT_EQ(r.text(), testing::kTermCodeGuide);
}

}  // namespace
}  // namespace varnik
