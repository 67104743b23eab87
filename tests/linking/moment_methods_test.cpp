/*
 * Checks computeMomentSolutions for the DR, GR, PC, NR and MC models, both by the solutions it
 * returns and by the exact text it lists. A test fills a LinkingProblem through a set function or
 * by hand, calls run() on its MomentRun, and then reads the listing, warnings and solutions kept
 * there. The expected numbers follow one scheme: the slope is mean a New / mean a Old for
 * Mean/Mean and SD Old / SD New of the locations for Mean/Sigma, and the intercept is mean Old -
 * slope * mean New of the locations. For NR and MC the locations are the r_jk values, and the
 * solutions come from the second pass, over the selected categories.
 */
#include "linking/moment_methods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/item_blocks.h"

namespace varnik {
namespace {

// Expected solutions are written to about 16 digits from the float inputs, so they carry the float
// rounding: 1 / 0.9 appears as 1.1111111380926375, not 1.1111111111. Replacing them by the rounded
// decimal result would miss this tolerance.
constexpr double kTight = 1e-12;

// The leading newline belongs to the message: it follows the line naming the reason directly, so
// tests join reason and message with nothing between them.
constexpr const char* kMeanMeanNotApplied =
    "\nMean/Mean method cannot be applied! Solutions will be set to zeros.";
constexpr const char* kMeanSigmaNotApplied =
    "\nMean/Sigma method cannot be applied! Solutions will be set to zeros.";

using Rows = std::vector<std::vector<float>>;

// One run from input to results. Fill problem, and selection for NR and MC, before run(); the
// accessors below mean something only after it.
struct MomentRun {
  LinkingProblem problem;
  std::vector<int> selection;  // NR and MC
  StringOutput listing;
  WarningLog warnings;
  MomentSolutions solutions;
  const std::string& text() const { return listing.text(); }
  // The forms of one block, as the reader leaves a single-model problem.
  void run() {
    // Blocks are derived from the problem, so this has to come after the model and the counts are
    // set. The GR, PC, NR and MC set functions leave the blocks alone and rely on this line.
    problem.newForm.blocks = singleModelBlocks(problem);
    // Both forms describe the same items, so the Old Form takes the same blocks. This also makes
    // it harmless for a test to swap the two forms before run().
    problem.oldForm.blocks = problem.newForm.blocks;
    solutions = computeMomentSolutions(problem, selection, listing, warnings);
  }
  // (0, 0) stands for a method that was not applied, as in the listing.
  LinkingSolution meanMean() const { return solutions.meanMean.value_or(LinkingSolution{}); }
  LinkingSolution meanSigma() const { return solutions.meanSigma.value_or(LinkingSolution{}); }
  // Tells a method that was not applied from one that was solved, which the (0, 0) of the
  // accessors cannot do by itself.
  int appliedCount() const {
    return (solutions.meanMean ? 1 : 0) + (solutions.meanSigma ? 1 : 0);
  }
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The tolerance is absolute, and a NaN in either part fails the check.
void expectSolution(const LinkingSolution& solution, double slope, double intercept) {
  EXPECT_NEAR(solution.slope, slope, kTight);
  EXPECT_NEAR(solution.intercept, intercept, kTight);
}

// Rows padded with zeros to the stride, item after item.
std::vector<float> flatten(const Rows& rows, int stride) {
  // With stride 3, {{1.25, -0.1, 2}, {-0.3, -0.7}} becomes six values, the last one 0. A row
  // longer than the stride would be cut by the resize, so the stride has to cover the longest row.
  std::vector<float> out;
  for (const auto& row : rows) {
    std::vector<float> padded(row);
    padded.resize(stride, 0.0f);
    out.insert(out.end(), padded.begin(), padded.end());
  }
  return out;
}

// The item count is taken from aNew alone; the other five vectors must have the same length.
void setDR(MomentRun& s, const std::vector<float>& aNew, const std::vector<float>& bNew,
           const std::vector<float>& cNew, const std::vector<float>& aOld,
           const std::vector<float>& bOld, const std::vector<float>& cOld) {
  s.problem.model = ModelKind::DR;
  s.problem.itemCount = static_cast<int>(aNew.size());
  s.problem.maxCategories = 1;
  s.problem.categoryCount.assign(s.problem.itemCount, 0);
  // The initializers are positional: a, b and c share a type, so a change in the order of Form's
  // fields would still compile and mix them up. The model and counts are set above because
  // singleModelBlocks reads the problem.
  s.problem.newForm = Form{{}, singleModelBlocks(s.problem), false, aNew, bNew, cNew, {}};
  s.problem.oldForm = Form{{}, singleModelBlocks(s.problem), false, aOld, bOld, cOld, {}};
}

// ---- DR ----

TEST(MomentMethodsDR, ListsMeansAndDeviationsAndSolvesBothMethods) {
  MomentRun r;
  setDR(r, {0.8f, 1.2f, 1.0f}, {-1.0f, 0.5f, 1.5f}, {0.2f, 0.1f, 0.25f},
        {0.7f, 1.1f, 0.9f}, {-0.8f, 0.9f, 2.0f}, {0.15f, 0.2f, 0.3f});
  r.run();
  // The deviations divide by N, not N - 1: the New slopes 0.8, 1.2, 1.0 lie 0.2, 0.2 and 0 from
  // their mean, and sqrt(0.08 / 3) = 0.16330.
  EXPECT_EQ(r.text(),
            "\n\n===[Item Parameter Means]===\n"
            "               a_j        b_j        c_j"
            "\nNew Form     1.00000    0.33333    0.18333"
            "\nOld Form     0.90000    0.70000    0.21667"
            "\n\n===[Item Parameter Standard Deviations]===\n"
            "               a_j        b_j        c_j"
            "\nNew Form     0.16330    1.02740    0.06236"
            "\nOld Form     0.16330    1.15181    0.06236");
  // Slope 1.0 / 0.9 = 1.11111, intercept 0.7 - 1.11111 * 0.33333 = 0.32963.
  expectSolution(r.meanMean(), 1.1111111380926375, 0.3296296087148586);
  // Slope 1.15181 / 1.02740 = 1.12109, with the same means of b for the intercept: 0.7 - 1.12109 *
  // 0.33333 = 0.32630.
  expectSolution(r.meanSigma(), 1.1210896991521535, 0.3263034216950199);
  EXPECT_EQ(r.appliedCount(), 2);
}

// The applied flags are kept apart from the solutions, since {} is also what the accessors return
// for a method that was not applied.
struct DrWarningCase {
  const char* name;
  std::vector<float> aNew, bNew, aOld, bOld;
  bool meanMeanApplied;
  LinkingSolution meanMean;
  bool meanSigmaApplied;
  LinkingSolution meanSigma;
};

TEST(MomentMethodsDR, ZeroTestsAreExactAndEachMethodDecidesAlone) {
  // The value is chosen for its rounding: the computed variance of 33 copies falls slightly below
  // zero, where a plain square root would give NaN instead of the exact 0 the zero test looks for.
  const std::vector<float> equal33(33, -1.999f);
  const DrWarningCase cases[] = {
      // One item: the New-Form SD of b is exactly 0.
      {"single item", {1.2f}, {0.3f}, {0.9f}, {0.5f}, true,
       {1.3333334216365131, 0.09999995761447306}, false, {}},
      {"Old slopes sum to zero", {1.0f, 1.0f}, {-1.0f, 1.0f}, {0.5f, -0.5f}, {-2.0f, 1.0f},
       false, {}, true, {1.5, -0.5}},
      // Mean of the Old slopes is 2^-26: tiny, but not zero.
      {"tiny Old slope mean", {1.0f, 1.0f}, {-1.0f, 1.0f}, {0.5f, -0.49999997f}, {-2.0f, 1.0f},
       true, {67108864.0, -0.5}, true, {1.5, -0.5}},
      // 33 equal values: S2/N - mean^2 comes out just below zero.
      {"equal b values", std::vector<float>(33, 1.0f), equal33, std::vector<float>(33, 0.8f),
       std::vector<float>(33, 0.5f), true, {1.2499999813735487, 2.998749904353173}, false, {}},
  };
  for (const DrWarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    MomentRun r;
    // The c values take no part in either method, so zeros of the right length will do.
    std::vector<float> zeros(c.aNew.size(), 0.0f);
    setDR(r, c.aNew, c.bNew, zeros, c.aOld, c.bOld, zeros);
    r.run();
    const std::string& text = r.text();
    // Compared with the negated flag, so a warning that is missing and a warning too many both
    // fail.
    EXPECT_EQ(contains(text, "\n[Warning] Mean of a_j parameters on Old Form is a zero!" +
                                 std::string(kMeanMeanNotApplied)),
              !c.meanMeanApplied);
    EXPECT_EQ(contains(text,
                       "\n[Warning] Standard Deviation of b_j parameters on New Form is a zero!" +
                           std::string(kMeanSigmaNotApplied)),
              !c.meanSigmaApplied);
    EXPECT_EQ(r.solutions.meanMean.has_value(), c.meanMeanApplied);
    EXPECT_EQ(r.solutions.meanSigma.has_value(), c.meanSigmaApplied);
    // For the slope 67108864 = 2^26 neighbouring doubles lie more than 1e-9 apart, so here the
    // tolerance of 1e-12 demands the exact value.
    expectSolution(r.meanMean(), c.meanMean.slope, c.meanMean.intercept);
    expectSolution(r.meanSigma(), c.meanSigma.slope, c.meanSigma.intercept);
    // Guards the 33 equal values above all: a NaN from a negative variance would show up in the
    // listing.
    EXPECT_FALSE(contains(text, "nan"));
    // Mean/Mean is decided before Mean/Sigma.
    if (!c.meanMeanApplied && !c.meanSigmaApplied) {
      EXPECT_LT(text.find(kMeanMeanNotApplied), text.find(kMeanSigmaNotApplied));
    }
  }
}

// A statistic that is not zero but tiny against its own values gets a warning and keeps
// its solution: Mean/Mean when |mean slope| < 0.01 * mean |slope| on a form, Mean/Sigma
// when the SD < 1e-6 * root mean square of the locations on a form.
TEST(MomentMethodsDR, NearZeroStatisticsAreWarnedAndStillSolved) {
  const std::string meanWarning = "\n[Warning] Mean of a_j parameters on ";
  const std::string deviationWarning = "\n[Warning] Standard Deviation of b_j parameters on ";
  struct Case {
    const char* name;
    std::vector<float> aNew, bNew, aOld, bOld;
    const char* meanForm;       // the form named by the Mean/Mean warning, or none
    const char* deviationForm;  // the form named by the Mean/Sigma warning, or none
    // Worked out from the float inputs, not from the decimals. -0.981f may differ from -0.981 by
    // 3e-8, which against the sum 0.019 is a relative 1.6e-6, more than the 1e-6 allowed below.
    double meanMeanSlope;
  };
  // The New locations 1 and 1 + 2^-23 have the SD 2^-24, about 6e-8: not zero, but under the limit
  // of 1e-6 times their root mean square of 1.
  const float nextAfterOne = 1.00000012f;  // one float step above 1
  const Case cases[] = {
      // 2^-26 against 0.5: the nominal slopes' cancellation.
      {"tiny Old slope mean", {1.0f, 1.0f}, {-1.0f, 1.0f}, {0.5f, -0.49999997f}, {-2.0f, 1.0f},
       "Old Form", nullptr, 67108864.0},
      // mean 0.0095 against 0.9905: ratio 0.0096.
      {"just below the ratio", {1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -0.981f}, {-2.0f, 1.0f},
       "Old Form", nullptr, 1.0 / ((1.0 + static_cast<double>(-0.981f)) / 2.0)},
      // mean 0.0105 against 0.9895: ratio 0.0106.
      {"just above the ratio", {1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -0.979f}, {-2.0f, 1.0f},
       nullptr, nullptr, 1.0 / ((1.0 + static_cast<double>(-0.979f)) / 2.0)},
      {"tiny New slope mean", {0.5f, -0.49999997f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {-2.0f, 1.0f},
       "New Form", nullptr, 1.0 / 67108864.0},
      // SD 6e-8 against 1: b values one float step apart.
      {"New locations one step apart", {1.0f, 1.0f}, {1.0f, nextAfterOne}, {1.0f, 1.0f},
       {-2.0f, 1.0f}, nullptr, "New Form", 1.0},
      {"sound values", {1.0f, 1.2f}, {-1.0f, 1.0f}, {0.9f, 1.1f}, {-2.0f, 1.0f}, nullptr, nullptr,
       static_cast<double>((1.0f + 1.2f) / 2.0f) / static_cast<double>((0.9f + 1.1f) / 2.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MomentRun r;
    std::vector<float> zeros(c.aNew.size(), 0.0f);
    setDR(r, c.aNew, c.bNew, zeros, c.aOld, c.bOld, zeros);
    r.run();
    const std::string& text = r.text();
    // Only the start of the warning is searched, so that a case without an expected form fails on
    // a warning for either form.
    EXPECT_EQ(contains(text, meanWarning), c.meanForm != nullptr);
    if (c.meanForm) {
      // The " (" introduces the listed value and sets this warning apart from the exact-zero one,
      // which goes on with "is a zero!" after the form.
      EXPECT_TRUE(contains(text, meanWarning + c.meanForm + " ("));
    }
    EXPECT_EQ(contains(text, deviationWarning), c.deviationForm != nullptr);
    if (c.deviationForm) {
      EXPECT_TRUE(contains(text, deviationWarning + c.deviationForm + " ("));
    }
    // Stops the case here, because a method that was not applied would report slope 0 and make the
    // ratio below meaningless.
    ASSERT_EQ(r.appliedCount(), 2);
    // Compared as a ratio because the expected slopes run from about 1.5e-8 to 6.7e7, a range no
    // single absolute tolerance fits.
    EXPECT_NEAR(r.meanMean().slope / c.meanMeanSlope, 1.0, 1e-6);
    // The log must hold one line for each expected warning and nothing else, so a warning that
    // reaches the listing but not the log fails too.
    EXPECT_EQ(r.warnings.lines().size(),
              (c.meanForm ? 1u : 0u) + (c.deviationForm ? 1u : 0u));
  }
}

// Fixes the wording and the number format: the mean 2^-26 is written as 1.49012e-08, and the mean
// absolute value 0.499999985 rounds to 0.5.
TEST(MomentMethodsDR, NearZeroMeanWarningText) {
  MomentRun r;
  setDR(r, {1.0f, 1.0f}, {-1.0f, 1.0f}, {0.0f, 0.0f}, {0.5f, -0.49999997f}, {-2.0f, 1.0f},
        {0.0f, 0.0f});
  r.run();
  EXPECT_TRUE(contains(r.text(),
                       "\n[Warning] Mean of a_j parameters on Old Form (1.49012e-08) is below 0.01 times"
                       " their mean\n          absolute value (0.5): the Mean/Mean solution is not"
                       " reliable!"))
      << r.text();
}

TEST(MomentMethodsDR, EqualValuesListAZeroDeviation) {
  MomentRun r;
  std::vector<float> zeros(33, 0.0f);
  setDR(r, std::vector<float>(33, 1.0f), std::vector<float>(33, -1.999f), zeros,
        std::vector<float>(33, 0.8f), std::vector<float>(33, 0.5f), zeros);
  r.run();
  // The row can only come from the deviation table, since the New mean of a is 1. It shows that
  // the slightly negative variance of b is listed as 0.00000.
  EXPECT_TRUE(contains(r.text(), "\nNew Form     0.00000    0.00000    0.00000"));
}

// ---- GR and PC ----

// A GR or PC problem: one category count, slope and row of b values per item (column 0
// unused unless the form is in the LC layout); the stride is the largest count.
void setGRPC(MomentRun& s, ModelKind model, const std::vector<int>& categoryCount,
             const std::vector<float>& aNew, const Rows& bNew, const std::vector<float>& aOld,
             const Rows& bOld) {
  s.problem.model = model;
  s.problem.itemCount = static_cast<int>(categoryCount.size());
  // The largest count serves as the row stride of b on both forms. categoryCount must not be
  // empty, or the end iterator would be dereferenced.
  s.problem.maxCategories = *std::max_element(categoryCount.begin(), categoryCount.end());
  s.problem.categoryCount = categoryCount;
  s.problem.newForm.a = aNew;
  s.problem.newForm.b = flatten(bNew, s.problem.maxCategories);
  s.problem.oldForm.a = aOld;
  s.problem.oldForm.b = flatten(bOld, s.problem.maxCategories);
}

// Two items with 3 and 2 categories. New Form in LC (locations 0.5 and -0.3,
// category values -0.75, 0.6 and 0.4, stored as location minus value), Old Form in IS.
void setMixedLayouts(MomentRun& s, ModelKind model) {
  // The New rows hold the location in column 0 and then the boundaries 1.25, -0.1 and -0.7. Their
  // mean is 0.45 / 3 = 0.15, the mean location is 0.1, and the mean category value is (-0.75 + 0.6
  // + 0.4) / 3 = 0.08333.
  setGRPC(s, model, {3, 2}, {1.2f, 0.9f},
          {{0.5f, 0.5f - -0.75f, 0.5f - 0.6f}, {-0.3f, -0.3f - 0.4f}}, {1.0f, 1.3f},
          {{0.0f, 1.4f, 0.1f}, {0.0f, -0.6f}});
  s.problem.newForm.layoutLC = true;
  s.problem.oldForm.layoutLC = false;
}

TEST(MomentMethodsGRPC, OneFormInLCCarriesTheExtraColumns) {
  // The moments use only the parameter values, so the two models must give the same listing and
  // the same solutions.
  for (ModelKind model : {ModelKind::GR, ModelKind::PC}) {
    SCOPED_TRACE(static_cast<int>(model));
    MomentRun r;
    setMixedLayouts(r, model);
    r.run();
    // The heading has the b_j and c_k:j columns as soon as one form is in LC, but the row of the
    // form in IS ends after b_jk.
    EXPECT_EQ(r.text(),
              "\n\n===[Item Parameter Means]===\n"
              "               a_j        b_jk       b_j       c_k:j"
              "\nNew Form     1.05000    0.15000    0.10000    0.08333"
              "\nOld Form     1.15000    0.30000"
              "\n\n===[Item Parameter Standard Deviations]===\n"
              "               a_j        b_jk       b_j       c_k:j"
              "\nNew Form     0.15000    0.81548    0.40000    0.59489"
              "\nOld Form     0.15000    0.82865");
    // Slope 1.05 / 1.15 = 0.91304, intercept 0.3 - 0.91304 * 0.15 = 0.16304. The means of b_jk are
    // used whatever the layout of the form.
    expectSolution(r.meanMean(), 0.9130435075561587, 0.16304348023736323);
    expectSolution(r.meanSigma(), 1.0161601253878694, 0.14757599002109836);
  }
}

TEST(MomentMethodsGRPC, SwappedLayoutsMoveTheExtraColumnsToTheOldRows) {
  MomentRun r;
  setMixedLayouts(r, ModelKind::GR);
  std::swap(r.problem.newForm, r.problem.oldForm);  // the layouts go with their forms
  r.run();
  EXPECT_TRUE(contains(r.text(), "\nNew Form     1.15000    0.30000"
                                 "\nOld Form     1.05000    0.15000    0.10000    0.08333"));
}

TEST(MomentMethodsGRPC, ZeroSlopeMeanAndZeroSpreadWarnings) {
  MomentRun r;
  // Both New boundaries are 0.25, so their SD is 0, and the Old slopes 0.75 and -0.75 cancel
  // exactly. If the unused column 0 entered, the New SD would be 0.125 and the second warning
  // would not appear.
  setGRPC(r, ModelKind::PC, {2, 2}, {1.0f, 1.0f}, {{0.0f, 0.25f}, {0.0f, 0.25f}}, {0.75f, -0.75f},
          {{0.0f, 0.5f}, {0.0f, -0.5f}});
  r.run();
  EXPECT_TRUE(contains(r.text(), "\n[Warning] Mean of a_j parameters on Old Form is a zero!" +
                                     std::string(kMeanMeanNotApplied) +
                                     "\n[Warning] Standard Deviation of b_jk parameters on New "
                                     "Form is a zero!" +
                                     kMeanSigmaNotApplied));
  EXPECT_EQ(r.appliedCount(), 0);
}

TEST(MomentMethodsGRPC, ItemsWithOneCategoryLeaveTheBoundariesUndefined) {
  MomentRun r;
  // An item with n categories has n - 1 boundaries, so here there are none, while the slopes still
  // have their means 1.5 and 1.0.
  setGRPC(r, ModelKind::GR, {1, 1}, {1.0f, 2.0f}, {{0.0f}, {0.0f}}, {1.0f, 1.0f}, {{0.0f}, {0.0f}});
  r.run();
  // An empty set of values is written as undefined, unlike the Old slopes, whose deviation is a
  // real 0.00000. Mean/Mean could still form the slope 1.5 / 1.0, but has no mean of b for the
  // intercept, so it is not applied.
  EXPECT_EQ(r.text(),
            "\n\n===[Item Parameter Means]===\n"
            "               a_j        b_jk"
            "\nNew Form     1.50000  undefined"
            "\nOld Form     1.00000  undefined"
            "\n\n===[Item Parameter Standard Deviations]===\n"
            "               a_j        b_jk"
            "\nNew Form     0.50000  undefined"
            "\nOld Form     0.00000  undefined"
            "\n[Warning] No b_jk parameters enter the Mean/Mean method (no item has more than one "
            "category)!" +
                std::string(kMeanMeanNotApplied) +
                "\n[Warning] No b_jk parameters enter the Mean/Sigma method (no item has more "
                "than one category)!" +
                kMeanSigmaNotApplied);
  expectSolution(r.meanMean(), 0.0, 0.0);
  expectSolution(r.meanSigma(), 0.0, 0.0);
}

// ---- NR and MC ----

// Two items with 3 and 2 categories; category 2 of item 2 has a zero slope on the New Form.
void setNominal(MomentRun& s, std::vector<int> selection) {
  s.problem.model = ModelKind::NR;
  s.problem.itemCount = 2;
  s.problem.maxCategories = 3;
  s.problem.categoryCount = {3, 2};
  s.problem.newForm.a = flatten({{1.0f, 0.5f, -1.5f}, {0.8f, 0.0f}}, 3);
  s.problem.newForm.b = flatten({{0.5f, -1.0f, 0.5f}, {0.2f, 0.3f}}, 3);
  s.problem.oldForm.a = flatten({{0.9f, 0.6f, -1.2f}, {0.7f, 0.5f}}, 3);
  s.problem.oldForm.b = flatten({{0.2f, -1.1f, 0.6f}, {0.5f, 0.2f}}, 3);
  s.selection = std::move(selection);
}

// Written after the deviation table of each pass, with the count of excluded pairs following it.
const char* const kNotes =
    "\n** r_jk = -( b_jk / a_jk )."
    "\nWhen dealing with r_jk, if a_jk = 0.0 in either of New or Old Forms,"
    "\nthe pair of two corresponding r_jk's values was excluded from calculation.";

// Stands between the two passes: the exclusion count of the first pass comes right before it, the
// list of the selection right after it.
const char* const kSelectedIntro =
    "\n\n   [ FOR SELECTED CATEGORIES ]\n"
    "          !!! Warning !!!"
    "\n*  Means and Standard Deviations are subject to the categories"
    "\n*  selected by the option MM. Mean/Mean solutions are evaluated"
    "\n*  with means calculated from the selected categories. Please,"
    "\n*  pay appropriate attention to constraints given in estimating"
    "\n*  parameters a_jk and b_jk!"
    "\nSelected categories are:\n";

TEST(MomentMethodsNR, TwoPassesWithTheDefaultSelection) {
  MomentRun r;
  // Entry 0 of an NR selection is category 1.
  setNominal(r, {1, 0, 0});
  r.run();
  const std::string heading = "               a_jk       b_jk      r_jk**";
  // In the first pass the New r values are -0.5, 2, 0.33333 and -0.25, mean 0.39583. Category 2 of
  // item 2 has a New slope of 0, so its Old value -0.4 is dropped as well, which leaves the Old
  // mean at 1.39683 / 4 = 0.34921.
  EXPECT_EQ(r.text(),
            "\n\n   [ FOR ALL CATEGORIES ]"
            "\n\n===[Item Parameter Means]===\n" +
                heading +
                "\nNew Form     0.16000    0.10000    0.39583"
                "\nOld Form     0.30000    0.08000    0.34921"
                "\n\n===[Item Parameter Standard Deviations]===\n" +
                heading +
                "\nNew Form     0.89577    0.56214    0.97428"
                "\nOld Form     0.76158    0.61123    0.95955" +
                kNotes + "\n** Number of excluded pairs of r_jk: 1" + kSelectedIntro +
                "  C1: 1  C2: 0  C3: 0"
                "\n(If a cateogry is selected, 1 and if not, 0)"
                "\n\n===[Item Parameter Means]===\n" +
                heading +
                "\nNew Form     0.90000    0.35000   -0.37500"
                "\nOld Form     0.80000    0.35000   -0.46825"
                "\n\n===[Item Parameter Standard Deviations]===\n" +
                heading +
                "\nNew Form     0.10000    0.15000    0.12500"
                "\nOld Form     0.10000    0.15000    0.24603" +
                kNotes + "\n** Number of excluded pairs of r_jk: 0");
  // Both intercepts come from the r means (the b means of the two forms are equal).
  expectSolution(r.meanMean(), 1.1250000325962908, -0.04637896671158992);
  // Slope 0.24603 / 0.12500 = 1.96825 from the deviations of r, intercept -0.46825 + 1.96825 *
  // 0.375 = 0.26984.
  expectSolution(r.meanSigma(), 1.9682539801178307, 0.2698412636089875);
}

TEST(MomentMethodsNR, ASelectedZeroSlopeIsExcludedInTheSecondPassToo) {
  MomentRun r;
  setNominal(r, {0, 1, 0});
  r.run();
  const std::string& text = r.text();
  // The intro that follows the count ties this check to the first pass; the check below covers the
  // second.
  EXPECT_TRUE(contains(text, "\n** Number of excluded pairs of r_jk: 1" + std::string(kSelectedIntro)));
  // The a and b values of the excluded pair still enter; its r values do not.
  EXPECT_TRUE(contains(text,
                       "\nNew Form     0.25000   -0.35000    2.00000"
                       "\nOld Form     0.55000   -0.45000    1.83333"
                       "\n\n===[Item Parameter Standard Deviations]===\n"
                       "               a_jk       b_jk      r_jk**"
                       "\nNew Form     0.25000    0.65000    0.00000"
                       "\nOld Form     0.05000    0.65000    0.00000" +
                           std::string(kNotes) + "\n** Number of excluded pairs of r_jk: 1"
                           "\n[Warning] Standard Deviation of r_jk parameters on New Form is a "
                           "zero!" +
                           kMeanSigmaNotApplied));
  // Slope 0.25 / 0.55 = 0.45455, where the zero slope counts in the New mean. The intercept takes
  // the one remaining pair: 1.83333 - 0.45455 * 2 = 0.92424.
  expectSolution(r.meanMean(), 0.4545454446934474, 0.9242424108327483);
  // One remaining r value has no spread, so Mean/Sigma is not applied.
  expectSolution(r.meanSigma(), 0.0, 0.0);
}

TEST(MomentMethodsNR, EmptyPassesAreUndefinedAndBlockBothMethods) {
  struct Case {
    const char* name;
    std::vector<int> selection;
    const char* meanMeanWarning;
    const char* meanSigmaWarning;
  };
  const Case cases[] = {
      {"no category selected", {0, 0, 0},
       "\n[Warning] No a_jk parameters enter the Mean/Mean method (no category selected)!",
       "\n[Warning] No r_jk values enter the Mean/Sigma method (no category selected)!"},
      {"all pairs excluded", {1, 1, 1},
       "\n[Warning] No r_jk values enter the Mean/Mean method (all pairs of r_jk excluded)!",
       "\n[Warning] No r_jk values enter the Mean/Sigma method (all pairs of r_jk excluded)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MomentRun r;
    setNominal(r, c.selection);
    // Every pair excluded: a zero slope on one form or the other in each category.
    r.problem.newForm.a = flatten({{0.0f, 0.5f, 0.0f}, {0.8f, 0.0f}}, 3);
    // The Old slopes still have the mean 0.2 / 5 = 0.04, so with every category selected the zero
    // test passes and the excluded pairs are the reason given for Mean/Mean.
    r.problem.oldForm.a = flatten({{0.9f, 0.0f, -1.2f}, {0.0f, 0.5f}}, 3);
    r.run();
    const std::string& text = r.text();
    // Searches back from the Mean/Mean message to the start of its warning and compares everything
    // from there to the end, so any further output fails.
    EXPECT_EQ(text.substr(text.rfind("\n[Warning]", text.find(kMeanMeanNotApplied))),
              c.meanMeanWarning + std::string(kMeanMeanNotApplied) + c.meanSigmaWarning +
                  kMeanSigmaNotApplied);
    EXPECT_TRUE(contains(text, " undefined"));
    EXPECT_FALSE(contains(text, "nan"));
    EXPECT_EQ(r.appliedCount(), 0);
    expectSolution(r.meanMean(), 0.0, 0.0);
  }
}

// A reference category fixed at a = 0 on both forms: the default selection
// holds only it, so the Old slopes of the second pass have the mean 0 exactly
// and every r pair is excluded. The zero test still names the reason for
// Mean/Mean.
TEST(MomentMethodsNR, ZeroSlopeMeanIsReportedEvenWhenEveryPairIsExcluded) {
  MomentRun r;
  setNominal(r, {1, 0, 0});
  // With a stride of 3, indices 0 and 3 are category 1 of item 1 and of item 2.
  r.problem.newForm.a[0] = r.problem.newForm.a[3] = 0.0f;
  r.problem.newForm.b[0] = r.problem.newForm.b[3] = 0.0f;
  r.problem.oldForm.a[0] = r.problem.oldForm.a[3] = 0.0f;
  r.problem.oldForm.b[0] = r.problem.oldForm.b[3] = 0.0f;
  r.run();
  const std::string& text = r.text();
  // The last count belongs to the second pass, where both selected pairs drop out. The first pass
  // also loses category 2 of item 2 and counts 3.
  EXPECT_EQ(text.substr(text.rfind("\n** Number of excluded pairs")),
            "\n** Number of excluded pairs of r_jk: 2"
            "\n[Warning] Mean of a_jk parameters on Old Form is a zero!" +
                std::string(kMeanMeanNotApplied) +
                "\n[Warning] No r_jk values enter the Mean/Sigma method (all pairs of r_jk "
                "excluded)!" +
                kMeanSigmaNotApplied);
  EXPECT_EQ(r.appliedCount(), 0);
  expectSolution(r.meanMean(), 0.0, 0.0);
}

TEST(MomentMethodsNR, NoCategorySelectedWritesUndefinedRows) {
  MomentRun r;
  setNominal(r, {0, 0, 0});
  r.run();
  // The count is 0 although category 2 of item 2 has a zero slope: a pair that is not selected is
  // not counted as excluded.
  EXPECT_TRUE(contains(r.text(), "\nNew Form   undefined  undefined  undefined"
                                 "\nOld Form   undefined  undefined  undefined" +
                                     std::string(kNotes) +
                                     "\n** Number of excluded pairs of r_jk: 0"));
}

// Two items with 2 categories (columns 0..2); category 0 of item 1 has a zero
// Old-Form slope.
void setMultipleChoice(MomentRun& s, std::vector<int> selection) {
  s.problem.model = ModelKind::MC;
  s.problem.itemCount = 2;
  s.problem.maxCategories = 2;
  s.problem.categoryCount = {2, 2};
  s.problem.newForm.a = flatten({{-0.5f, 1.0f, 0.8f}, {-0.3f, 1.2f, 0.6f}}, 3);
  s.problem.newForm.b = flatten({{0.1f, 0.4f, -0.2f}, {0.2f, -0.3f, 0.5f}}, 3);
  s.problem.newForm.c = flatten({{0.0f, 0.3f, 0.7f}, {0.0f, 0.4f, 0.6f}}, 3);
  s.problem.oldForm.a = flatten({{0.0f, 0.9f, 0.7f}, {-0.4f, 1.1f, 0.5f}}, 3);
  s.problem.oldForm.b = flatten({{0.3f, 0.5f, -0.1f}, {0.1f, -0.2f, 0.6f}}, 3);
  s.problem.oldForm.c = flatten({{0.0f, 0.35f, 0.65f}, {0.0f, 0.45f, 0.55f}}, 3);
  s.selection = std::move(selection);
}

TEST(MomentMethodsMC, CategoryZeroEntersAandBButNotD) {
  MomentRun r;
  setMultipleChoice(r, {0, 1, 0});
  r.run();
  const std::string heading = "               a_jk       b_jk       d_jk      r_jk**";
  const std::string& text = r.text();
  // The New mean of a is 2.8 / 6 over all columns, that of d 2.0 / 4 without column 0; with it, d
  // would give 0.33333. The zero Old slope leaves five pairs for r.
  EXPECT_TRUE(contains(text, "\n\n   [ FOR ALL CATEGORIES ]"
                             "\n\n===[Item Parameter Means]===\n" +
                                 heading +
                                 "\nNew Form     0.46667    0.11667    0.50000   -0.01333"
                                 "\nOld Form     0.46667    0.20000    0.50000   -0.23618"
                                 "\n\n===[Item Parameter Standard Deviations]===\n" +
                                 heading +
                                 "\nNew Form     0.64205    0.29107    0.15811    0.53348"
                                 "\nOld Form     0.51854    0.29439    0.11180    0.56315" +
                                 kNotes + "\n** Number of excluded pairs of r_jk: 1"));
  // Entry 1 is category 1 here because the MC selection starts at C0; the same vector selects
  // category 2 for NR.
  EXPECT_TRUE(contains(text, "\nSelected categories are:\n  C0: 0  C1: 1  C2: 0"
                             "\n(If a cateogry is selected, 1 and if not, 0)"
                             "\n\n===[Item Parameter Means]===\n" +
                                 heading +
                                 "\nNew Form     1.10000    0.05000    0.35000   -0.07500"
                                 "\nOld Form     1.00000    0.15000    0.40000   -0.18687"
                                 "\n\n===[Item Parameter Standard Deviations]===\n" +
                                 heading +
                                 "\nNew Form     0.10000    0.35000    0.05000    0.32500"
                                 "\nOld Form     0.10000    0.35000    0.05000    0.36869" +
                                 kNotes + "\n** Number of excluded pairs of r_jk: 0"));
  // The bracket matters: the intro to the selected categories contains the word Warning in every
  // run.
  EXPECT_EQ(text.find("[Warning] "), std::string::npos);
  expectSolution(r.meanMean(), 1.100000023841858, -0.10436868977664074);
  expectSolution(r.meanSigma(), 1.1344211447657786, -0.10178710560476376);
}

TEST(MomentMethodsMC, OnlyCategoryZeroSelectedLeavesDUndefined) {
  MomentRun r;
  setMultipleChoice(r, {1, 0, 0});
  r.run();
  const std::string& text = r.text();
  // Item 1 has an Old slope of 0 in category 0, so each r mean is the single value of item 2: 0.2
  // / 0.3 = 0.66667 and 0.1 / 0.4 = 0.25.
  EXPECT_TRUE(contains(text, "\nNew Form    -0.40000    0.15000  undefined    0.66667"
                             "\nOld Form    -0.20000    0.20000  undefined    0.25000"));
  // d enters neither method, so only the single r value stops Mean/Sigma.
  EXPECT_EQ(text.substr(text.find("\n[Warning]")),
            "\n[Warning] Standard Deviation of r_jk parameters on New Form is a zero!" +
                std::string(kMeanSigmaNotApplied));
  // Slope -0.4 / -0.2 = 2, intercept 0.25 - 2 * 0.66667 = -1.08333.
  expectSolution(r.meanMean(), 2.0, -1.083333300219643);
}

// The break depends on the total length: 15 entries break after the tenth, while 10 and 20 entries
// stay on one line.
TEST(MomentMethodsSelectionList, BreaksAfterEveryTenthEntryUnlessTheLengthIsAMultipleOfTen) {
  const std::string first10 = "  C1: 1  C2: 0  C3: 0  C4: 0  C5: 0  C6: 0  C7: 0  C8: 0  C9: 0  C10: 0";
  struct Case {
    ModelKind model;
    int maxCategories;
    std::string list;
  };
  const Case cases[] = {
      {ModelKind::NR, 10, first10},
      {ModelKind::NR, 15, first10 + "\n  C11: 0  C12: 0  C13: 0  C14: 0  C15: 0"},
      {ModelKind::NR, 20,
       first10 + "  C11: 0  C12: 0  C13: 0  C14: 0  C15: 0  C16: 0  C17: 0  C18: 0  C19: 0  C20: 0"},
      // MC lists maxCategories + 1 entries from category 0.
      {ModelKind::MC, 14,
       "  C0: 0  C1: 1  C2: 0  C3: 0  C4: 0  C5: 0  C6: 0  C7: 0  C8: 0  C9: 0"
       "\n  C10: 0  C11: 0  C12: 0  C13: 0  C14: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxCategories);
    MomentRun r;
    MomentRun& s = r;
    const bool mc = c.model == ModelKind::MC;
    const int stride = mc ? c.maxCategories + 1 : c.maxCategories;
    s.problem.model = c.model;
    s.problem.itemCount = 1;
    s.problem.maxCategories = c.maxCategories;
    s.problem.categoryCount = {c.maxCategories};
    // Constant parameters are enough, since only the list of categories is read. They leave
    // Mean/Sigma without a spread, but the list is written all the same.
    for (Form* form : {&s.problem.newForm, &s.problem.oldForm}) {
      form->a.assign(stride, 1.0f);
      form->b.assign(stride, 0.5f);
      if (mc) form->c.assign(stride, 0.1f);
    }
    s.selection.assign(stride, 0);
    // Selects category 1 in both models, which is index 1 where the entries start at C0.
    s.selection[mc ? 1 : 0] = 1;
    r.run();
    const std::string& text = r.text();
    // 25 is the length of the searched text with its newline, so start is the first character of
    // the list.
    const std::size_t start = text.find("Selected categories are:\n") + 25;
    EXPECT_EQ(text.substr(start, text.find("\n(If a cateogry") - start), c.list);
  }
}

}  // namespace
}  // namespace varnik
