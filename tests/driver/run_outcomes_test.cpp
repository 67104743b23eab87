// Inputs that once ran to a plausible-looking end without a word, or stopped without
// saying where: each whole run gets its warning or message, its exit status and the
// end of its listing. The expected texts follow from the rules each warning states.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/listing_lines.h"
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
