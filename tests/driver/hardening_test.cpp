// Inputs that once crashed, hung or slipped a non-number past the reader: each must end
// with its message and status 1, or with a complete listing that says what went wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

const std::string kDataError = "\n\nData Reading Error\n\n";
const std::string kMemory =
    "\nNot enough memory !!! \n\nYou may need to terminate other programs being used.\n";
const std::string kClosing = "\nOutputs are saved into a file \"run.inp.out\"\n";
const std::string kDrForms = "MO DR NI 2 NE DI 1 0 0.2 1.2 0.5 0.1 OL DI 1 0.1 0.2 1.1 0.4 0.1 ";

struct RefusedCase {
  std::string control;
  std::string console;  // the whole console text
};

// Grid parameters that describe no distribution, or whose grid overflows, stop the run
// right after their echo instead of handing NaN weights to the criteria.
TEST(HardeningTest, GridParametersWithoutADistributionAreRefused) {
  const std::vector<RefusedCase> cases = {
      {"ND 9 PN 0 0 4", "The standard deviation of option ND PN must be positive."},
      {"OD 9 PN 0 -1 4", "The standard deviation of option OD PN must be positive."},
      {"ND 9 PN 0 1 0", "The half-width of option ND PN must be positive."},
      {"ND 9 PB 0 2 -4 4", "The shape parameters alpha and beta of option ND PB must be positive."},
      {"OD 9 PB 2 -1 -4 4", "The shape parameters alpha and beta of option OD PB must be positive."},
      {"ND 9 PB 2 2 4 4", "The lower bound of option ND PB must be below its upper bound."},
      {"OD 9 PB 2 2 4 -4", "The lower bound of option OD PB must be below its upper bound."},
      // Accepted values whose points leave float range, or whose densities all underflow.
      {"ND 9 PN 0 1e38 4",
       "The grid of option ND PN has points or weights that are not numbers; check the values of the option."},
      {"OD 9 PB 1e30 2 -4 4",
       "The grid of option OD PB has points or weights that are not numbers; check the values of the option."},
      {"ND 9 RU -3e38 3e38",
       "The grid of option ND RU has points or weights that are not numbers; check the values of the option."},
  };
  for (const RefusedCase& c : cases) {
    std::string listing;
    ProgramRun run = runControlText(makeTempFolder(), kDrForms + c.control + " BY\n", &listing);
    EXPECT_EQ(run.status, 1) << c.control;
    EXPECT_EQ(run.console, withPlace(kDataError + c.console, placeOf(run.console))) << c.control;
    // The listing ends with the option's last value, which the message asks to check.
    EXPECT_NE(listing.rfind("\n" + c.control.substr(0, 7)), std::string::npos) << c.control;
    EXPECT_EQ(listing.find("===["), std::string::npos) << c.control;
  }
}

// Sizes, counts and values far beyond what any form needs give the memory message or a
// refusal before the storage is touched, never a crash, an overflowed size or an
// infinity in the store.
TEST(HardeningTest, HugeCountsAndValuesEndWithTheMemoryMessageOrARefusal) {
  const std::vector<RefusedCase> cases = {
      {"MO DR NI 2000000000 NE DI 1 0 0 BY\n", kMemory},
      {"MO MC NI 1 NC AL 2147483647 NE DI 1 BY\n", kMemory},
      // Every array of this store fits the limit, the store as a whole does not.
      {"MO GR NI 1000 NC AL 200000 NE IS DI 1 BY\n", kMemory},
      // Counts that must agree are compared before anything is read or allocated.
      {"MO GR NI 2 NC BL 1 / ( 3 2000000000 ) 1 TO 2 NE BY\n",
       kDataError + "The number of items of block 1 (NC BL) must be at most 2, the number of items, "
                    "but it is 2000000000."},
      {"MO NR NI 1 NC AL 2 NE DI 1 1 0 0 OL DI 1 1 0 0 MM SE 2000000000 / 1 BY\n",
       kDataError + "The number of categories after MM SE must be at most 2, the categories of the "
                    "model (1 to 2), but it is 2000000000."},
      {"MO DR NI 99999999999 NE DI BY\n",
       kDataError + "Expected an integer for the number of items (NI), but read \"99999999999\""},
      // A radius this large squares to infinity, so no start point would ever be kept.
      {kDrForms + "LM 1 0 / 3 1e308 0.001 NO BY\n",
       kDataError + "The radius of the search after LM must not be above 1e+150, but it is 1e+308."},
      // A centre no linking means: its starts would each stop where they began.
      {kDrForms + "LM 1e200 0 / 5 0.5 0.001 NO BY\n",
       kDataError + "The centre slope of the search after LM must lie from -1e+06 to 1e+06, but it "
                    "is 1e+200."},
      {kDrForms + "LM 1 -2e6 / 5 0.5 0.001 NO BY\n",
       kDataError + "The centre intercept of the search after LM must lie from -1e+06 to 1e+06, "
                    "but it is -2e+06."},
      // The LC layout stores b - c, here -6e38: no float holds it. (-3e38 would be kept.)
      {"MO GR NI 1 NC AL 2 NE LC DI 1 -3e38 3e38 OL LC DI 1 -2e38 1e38 BY\n",
       kDataError + "The value b - c1 of item 1 of the New Form (NE) lies beyond the range of "
                    "single-precision numbers."},
      {"MO GR NI 1 NC AL 3 NE LC DI 1 -2e38 1e38 0 OL LC DI 1 -2e38 0 2e38 BY\n",
       kDataError + "The value b - c2 of item 1 of the Old Form (OL) lies beyond the range of "
                    "single-precision numbers."},
  };
  for (const RefusedCase& c : cases) {
    ProgramRun run = runControlText(makeTempFolder(), c.control);
    EXPECT_EQ(run.status, 1) << c.control;
    EXPECT_EQ(run.console, withPlace(c.console, placeOf(run.console))) << c.control;
  }
}

// A searched radius just inside the limit, and centres a linking can mean (the edge of
// the centre's range included), still draw their start points and complete.
TEST(HardeningTest, LargestSearchRadiusAndCentresInRangeStillEnd) {
  for (const char* search : {"LM 1 0 / 2 1e150 0.001 NO", "LM 0.5 -2 / 2 0.5 0.001 NO",
                             "LM 1e6 -1e6 / 2 0.5 0.001 NO"}) {
    std::string listing;
    ProgramRun run =
        runControlText(makeTempFolder(), kDrForms + search + " BY\n", &listing);
    EXPECT_EQ(run.status, 0) << search;
    EXPECT_NE(run.console.find("\nIteration 2"), std::string::npos) << search;
    EXPECT_NE(run.console.find(kClosing), std::string::npos) << search;
    EXPECT_NE(listing.find("===[How to Read a Termcode]==="), std::string::npos) << search;
  }
}

// Every start at slope 0 makes the criteria divide by zero: the history rows show values
// that are not numbers, and the summary says how many and where to look.
TEST(HardeningTest, SearchSolutionsThatAreNotNumbersAreCountedInAWarning) {
  std::string listing;
  ProgramRun run =
      runControlText(makeTempFolder(), kDrForms + "LM 0 0 / 3 0 0.001 IN BY\n", &listing);
  EXPECT_EQ(run.status, 0);
  const std::string expected =
      "\n[Warning] The Haebara criterion is not finite at 3 of the 3 search solutions;"
      " check the centre and radius of option LM."
      "\n[Warning] The Stocking-Lord criterion is not finite at 3 of the 3 search solutions;"
      " check the centre and radius of option LM."
      "\n\n===[Final Summary of Solutions by Methods]===";
  EXPECT_NE(listing.find(expected), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n0003  HA"), std::string::npos);
}

// Weights that sum to zero leave a standardized criterion without a divisor. The run
// goes on (the criteria report non-finite values), but the listing names the cause
// right after the options, and only for the criteria that divide by that grid's sum.
// A weight below 0 that a criterion applies as it stands (FS NO, or divided by a sum of
// the other sign) gets its own warning instead, once per grid.
TEST(HardeningTest, ZeroWeightSumUnderStandardizationIsNamedInTheListing) {
  const std::string zeroNew = "ND 2 SE DI -1 1 1 -1 ";
  const std::string zeroOld = "OD 3 ED -1 1 / WL 1 0 -1 ";
  const std::string newWarning =
      "\n[Warning] The weights of the New Form ability grid (option ND) sum to zero,"
      "\n          so the standardized Haebara criterion cannot be evaluated;"
      "\n          give weights of 0 or above, not all 0.";
  const std::string oldWarning =
      "\n[Warning] The weights of the Old Form ability grid (option OD) sum to zero,"
      "\n          so the standardized Haebara and Stocking-Lord criteria cannot be evaluated;"
      "\n          give weights of 0 or above, not all 0.";
  const auto negative = [](const std::string& grid, const std::string& weight,
                           const std::string& criteria, bool both) {
    return "\n[Warning] The " + grid + " has 1 weight below 0 (" + weight + "), and the " +
           criteria + (both ? " sum" : " sums") + " over it: a negative weight lets " +
           (both ? "the criteria" : "the criterion") + " fall below zero, so " +
           (both ? "their minima mean" : "its minimum means") +
           " nothing. Give weights of 0 or above, as a distribution of abilities has.";
  };
  const std::string newGrid = "New Form ability grid (option ND)";
  const std::string oldGrid = "Old Form ability grid (option OD)";
  struct Case {
    std::string options;
    std::string warnings;  // what follows "\nBY" in the listing
  };
  const std::vector<Case> cases = {
      // Stocking-Lord sums from New to Old only by default: the New grid is Haebara's alone.
      {zeroNew, newWarning},
      {zeroOld, oldWarning},
      {zeroNew + zeroOld, newWarning + oldWarning},
      // Undivided, the weight -1 (at point 1) is taken as it stands.
      {zeroNew + "FS NO NO ", negative(newGrid, "-1 at point 1", "Haebara criterion", false)},
      // Haebara divides by the Old grid's zero sum, Stocking-Lord takes its -1 as it stands.
      {zeroOld + "FS DO NO ",
       "\n[Warning] The weights of the Old Form ability grid (option OD) sum to zero,"
       "\n          so the standardized Haebara criterion cannot be evaluated;"
       "\n          give weights of 0 or above, not all 0." +
           negative(oldGrid, "-1 at point 1", "Stocking-Lord criterion", false)},
      {"OD 2 SE DI -1 2 1 -1 ",
       negative(oldGrid, "-1 at point 1", "Haebara and Stocking-Lord criteria", true)},
      // Weights all below 0 are divided by a sum below 0: every term counts positively.
      {"OD 2 SE DI -1 -2 1 -1 ", ""},
      {"OD 2 SE DI -1 -2 1 -1 FS NO NO ",
       "\n[Warning] The " + oldGrid + " has 2 weights below 0 (the first -2 at point -1), and"
       " the Haebara and Stocking-Lord criteria sum over it: a negative weight lets the criteria"
       " fall below zero, so their minima mean nothing. Give weights of 0 or above, as a"
       " distribution of abilities has."},
      // Haebara from New to Old only: neither criterion divides by the New grid's sum.
      {zeroNew + "SY NO NO ", ""},
      {zeroNew + "SY NO NO FS NO NO ", ""},
  };
  for (const Case& c : cases) {
    std::string listing;
    ProgramRun run = runControlText(makeTempFolder(), kDrForms + c.options + "BY\n", &listing);
    EXPECT_EQ(run.console, kClosing) << c.options;
    const std::string expected =
        "\nBY" + unwrapped(c.warnings) + "\n\n===[Item Parameter Means]===";
    EXPECT_NE(unwrapped(listing).find(expected), std::string::npos) << c.options << "\n" << listing;
  }
}

// A criterion with one value everywhere stops at the start point after 0 iterations with
// termination code 1; a warning says it is flat, and why. Stocking-Lord sums from New to
// Old only, so Old grid weights of 0 under FS NO NO make every one of its terms 0 (Haebara
// also sums over the New grid and is not flat); category weights of 0 make every expected
// score 0; slopes of 1e-30 leave every exponent below rounding, so no curve moves with A
// and B and both criteria are constant.
TEST(HardeningTest, AFlatCriterionIsCalledFlatAndSaysWhy) {
  const std::string grItems =
      "MO GR NI 2 NC AL 3 NE IS DI 1 -1 1 1.2 -0.5 0.5 OL IS DI 1 -0.9 1.1 1.1 -0.4 0.6 ";
  const auto flat = [](const std::string& criterion, const std::string& why) {
    return "[Warning] The " + criterion + " criterion is flat: it has the value 0.0000000000 at"
           " the start point and wherever else it was tried, so its solution after 0 iterations"
           " is no minimum and links nothing. " + why;
  };
  const std::string tinySlopes =
      "No item's curve moves with the slope and intercept: the largest item slope of the two"
      " forms is 1e-30.";
  struct Case {
    std::string control;
    std::vector<std::string> warnings;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {kDrForms + "OD 2 SE DI -1 0 1 0 FS NO NO ",
       {flat("Stocking-Lord", "Every weight of the Old grid (option OD) is 0.")},
       {"The Haebara criterion is flat"}},
      {grItems + "CW AL ( 0 0 0 ) ",
       {flat("Stocking-Lord", "Every category weight (option CW) is 0, so every expected score is 0.")},
       {"The Haebara criterion is flat"}},
      {"MO DR NI 2 NE DI 1e-30 0 0.2 1e-30 0.5 0.1 OL DI 1e-30 0.1 0.2 1e-30 0.4 0.1 ",
       {flat("Haebara", tinySlopes), flat("Stocking-Lord", tinySlopes)},
       {}},
      // An ordinary run and one stopped before its first iteration are not flat.
      {kDrForms, {}, {"criterion is flat"}},
      {kDrForms + "IT 0 ", {}, {"criterion is flat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    std::string listing;
    ProgramRun run = runControlText(makeTempFolder(), c.control + "BY\n", &listing);
    EXPECT_EQ(run.console, kClosing);
    const std::string text = unwrapped(listing);
    for (const std::string& warning : c.warnings) {
      EXPECT_NE(text.find(warning), std::string::npos) << warning << "\n" << listing;
    }
    for (const std::string& absent : c.absent) {
      EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << listing;
    }
  }
}

}  // namespace
}  // namespace varnik::testing
