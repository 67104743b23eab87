// Inputs that once ran to a plausible-looking end without a word, or stopped without
// saying where: each whole run gets its warning or message, its exit status and the
// end of its listing. The expected texts follow from the rules each warning states.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

const std::string kClosing = "\nOutputs are saved into a file \"run.inp.out\"\n";
const std::string kDataError = "\n\nData Reading Error\n\n";
// Two DR items, the same on both forms: both moment solutions are (1, 0), where both
// criteria are exactly 0.
const std::string kSameDrForms =
    "MO DR NI 2 NE DI 1 -0.5 0.2 1.2 0.5 0.1 OL DI 1 -0.5 0.2 1.2 0.5 0.1 ";

// What a case's listing must end with: the termcode guide of a completed run, or the
// given text.
struct RunCase {
  std::string name;
  std::string control;
  int status;
  std::vector<std::string> listingHolds;  // warnings, each where it belongs
  std::string consoleHolds;               // "" for a completed run: the closing line only
  std::string listingEnd;                 // "" for a completed run: the termcode guide
  std::vector<std::pair<std::string, std::string>> files = {};
};

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void expectOutcomes(const std::vector<RunCase>& cases) {
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder();
    for (const auto& [name, text] : c.files) writeFile(folder + "/" + name, text);
    std::string listing;
    ProgramRun run = runControlText(folder, c.control, &listing);
    EXPECT_EQ(run.status, c.status);
    for (const std::string& text : c.listingHolds) {
      EXPECT_NE(listing.find(text), std::string::npos) << text << "\n--- listing:\n" << listing;
    }
    if (c.status == 0) {
      EXPECT_TRUE(endsWith(run.console, kClosing)) << run.console;
      EXPECT_NE(run.console.find(c.consoleHolds), std::string::npos) << run.console;
      EXPECT_TRUE(endsWith(listing, kTermCodeGuide)) << listing;
    } else {
      EXPECT_NE(run.console.find(c.consoleHolds), std::string::npos) << run.console;
      EXPECT_TRUE(endsWith(listing, c.listingEnd)) << "--- listing:\n" << listing;
    }
  }
}

// The criterion value of a first-solutions row ("0000  HA" or "      SL"), as printed.
std::string rowValue(const std::string& listing, const std::string& row) {
  const std::size_t at = listing.find("\n" + row);
  if (at == std::string::npos) return "?";
  const std::size_t end = listing.find('\n', at + 1);
  const std::string line = listing.substr(at + 1, end - at - 1);
  return line.substr(line.find_last_of(' ') + 1);
}

std::string noMinimum(const std::string& subject, const std::string& value,
                      const std::string& plugIn, const std::string& moment, bool fromSearch) {
  return "\n[Warning] " + subject + " is no minimum:\n          its criterion value " + value +
         " lies above " + plugIn + ", the value at\n          the " + moment +
         " solution, so the minimizer stopped short of a minimum." +
         (fromSearch ? "\n          Try a search around a moment solution (option LM) or another start"
                       "\n          point (option ST)."
                     : "\n          Try another start point (option ST), for example a moment solution,"
                       "\n          or a search for other minima (option LM).");
}

std::string smallSlope(const std::string& subject, const std::string& slope) {
  return "\n[Warning] " + subject + " has slope " + slope +
         ", not above 1e-06:\n          it maps the whole New Form scale onto almost one point,"
         " which links\n          nothing.\n          Try another start point (option ST), for"
         " example a moment solution,\n          or a search for other minima (option LM).";
}

// A solution the minimizer stops at, above the value at a moment solution or with a slope
// that links nothing, is followed by a warning; the exact fit of identical forms is not.
TEST(RunOutcomes, SolutionsThatAreNoMinima) {
  // IT 0 stops at the start point; both moment solutions sit at the exact fit (1, 0).
  std::string listing;
  ProgramRun run = runControlText(makeTempFolder(), kSameDrForms + "ST 2 1 IT 0 BY\n", &listing);
  EXPECT_EQ(run.status, 0);
  const std::string zero = "0.0000000000";
  EXPECT_NE(listing.find(noMinimum("The Haebara solution", rowValue(listing, "0000  HA"), zero,
                                   "Mean/Mean", false) +
                         noMinimum("The Stocking-Lord solution", rowValue(listing, "      SL"),
                                   zero, "Mean/Mean", false) +
                         "\n\n===[Final Summary"),
            std::string::npos)
      << listing;

  run = runControlText(makeTempFolder(), kSameDrForms + "ST 1e-7 0 IT 0 BY\n", &listing);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(listing.find(smallSlope("The Haebara solution", "1e-07") +
                         smallSlope("The Stocking-Lord solution", "1e-07")),
            std::string::npos)
      << listing;

  // From the default start the minimizer reaches the exact fit: no word.
  run = runControlText(makeTempFolder(), kSameDrForms + "BY\n", &listing);
  EXPECT_EQ(listing.find("[Warning]"), std::string::npos) << listing;

  // A search that keeps the stuck start point as its lowest says so after its own rows.
  run = runControlText(makeTempFolder(), kSameDrForms + "ST 2 1 IT 0 LM 2 1 / 2 0 0.001 NO BY\n",
                       &listing);
  EXPECT_EQ(run.status, 0);
  const std::size_t finals = listing.find("[Final Solutions of Local Minima Search]");
  ASSERT_NE(finals, std::string::npos);
  EXPECT_NE(listing.find(noMinimum("The lowest Haebara solution of the search",
                                   rowValue(listing, "0000  HA"), zero, "Mean/Mean", true),
                         finals),
            std::string::npos)
      << listing;
}

const std::string kSlopeAdvice =
    "\n          A slope of 0 or below makes the item's curves flat or falling as ability"
    "\n          rises; check these values in the echo above (a minus sign typed by mistake?).";
const std::string kAsymptoteAdvice =
    "\n          c_j is the probability of a correct response at the lowest abilities;"
    "\n          check these values in the echo above (the order a, b, c of each item?).";
const std::string kBoundaryAdvice =
    "\n          A boundary below the one before it gives a category a negative"
    "\n          probability; check the order of these values in the echo above (in the"
    "\n          LC layout b_jk = b_j - c_k:j, so the values c_k:j must not increase).";

// Values read as numbers that cannot be what was meant: one warning per kind after BY,
// naming each form's items; the item list wraps before a word that would pass 90 columns.
TEST(RunOutcomes, ImplausibleParameters) {
  expectOutcomes({
      {"DR slopes and asymptotes",
       "MO DR NI 3 NE DI -1 0 0.2 1 0 1.2 1 0 0.1 OL DI 1 0 0.2 0 0 -0.1 1 0 1 BY\n", 0,
       {"\nBY\n[Warning] Slopes a_j not above 0: New Form (NE) item 1; Old Form (OL) item 2." +
        kSlopeAdvice +
        "\n[Warning] Lower asymptotes c_j outside [0, 1): New Form (NE) item 2; Old Form (OL)"
        "\n          items 2, 3." +
        kAsymptoteAdvice + "\n\n===[Item Parameter Means]"},
       "", ""},
      // Item 2 falls in the IS layout; in the LC layout the category values rise.
      {"GR boundaries", "MO GR NI 2 NC AL 4 NE IS DI 1 -1 0 1 1 1 0 -1 OL LC DI 1 0 1 0 -1 1 0 -1 0 1 BY\n",
       0,
       {"\nBY\n[Warning] Category boundaries b_jk that decrease within the item: New Form (NE) item 2;"
        "\n          Old Form (OL) item 2." +
        kBoundaryAdvice + "\n\n===[Item Parameter Means]"},
       "", ""},
      {"PC slope", "MO PC NI 2 NC AL 3 NE IS DI 1 0 1 1 1 0 OL IS DI 1 0 1 -0.8 1 0 BY\n", 0,
       {"\nBY\n[Warning] Slopes a_j not above 0: Old Form (OL) item 2." + kSlopeAdvice +
        "\n\n===[Item Parameter Means]"},
       "", ""},
  });
  // Equal GR boundaries (a category never chosen), decreasing PC steps, NR and MC slopes of
  // any sign and a lower asymptote of 0 are all plausible.
  for (const std::string control :
       {"MO GR NI 1 NC AL 4 NE IS DI 1 -1 -1 1 OL IS DI 1 -1 -1 1 BY\n",
        "MO PC NI 1 NC AL 4 NE IS DI 1 1 0 -1 OL IS DI 1 1 0 -1 BY\n",
        "MO NR NI 1 NC AL 2 NE DI -1 1 0 0 OL DI -1 1 0 0 BY\n",
        "MO MC NI 1 NC AL 2 NE DI 0 -1 1 0 0 0 0.5 0.5 OL DI 0 -1 1 0 0 0 0.5 0.5 BY\n",
        "MO DR NI 1 NE DI 1 0 0 OL DI 1 0 0 BY\n"}) {
    std::string listing;
    runControlText(makeTempFolder(), control, &listing);
    for (const char* warning : {"[Warning] Slopes", "[Warning] Lower", "[Warning] Category"}) {
      EXPECT_EQ(listing.find(warning), std::string::npos) << control << listing;
    }
  }
}

TEST(RunOutcomes, WarningsAndRefusals) {
  const std::string grid = "ND 3 ED -1 1 / WL ";
  expectOutcomes({
      {"weights that nearly cancel", kSameDrForms + grid + "1 -1 1e-7 BY\n", 0,
       {"\n[Warning] The weights of the New Form ability grid (option ND) sum to nearly zero"
        "\n          (1e-07, while their sizes sum to 2), so the standardized Haebara criterion"
        "\n          divides by almost nothing and its values mean nothing;"
        "\n          give other weights or use FS NO."},
       "", ""},
      {"weights that cancel exactly", kSameDrForms + grid + "1 -1 0 BY\n", 0,
       {"\n[Warning] The weights of the New Form ability grid (option ND) sum to zero,"
        "\n          so the standardized Haebara criterion cannot be evaluated;"},
       "", ""},
      {"negative search tolerance", kSameDrForms + "LM 1 0 / 5 0.5 -0.001 NO BY\n", 1, {},
       kDataError + "The tolerance of the search after LM must not be negative, but it is -0.001.",
       "\nLM 1.0000   0.0000   / 5 0.5 -0.001"},
  });
}

}  // namespace
}  // namespace varnik::testing
