// Whole runs with option LP: p = 2 is the run without it, a robust run names its loss,
// and NR reads a single p.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

// Stops just before the value of p, so that a test can append the number it expects.
const std::string kLossLine = "\nLoss (option LP): Haebara L_p with p = ";

// The result includes start and leaves out end; it is empty if start is not found and runs to the
// end of the text if end is not. The search for end begins after start because start may contain
// it: for the row "\nHaebara  " ended by "\n", a search from the row's own first character would
// give an empty row.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
  const std::size_t from = text.find(start);
  if (from == std::string::npos) return "";
  return text.substr(from, text.find(end, from + start.size()) - from);
}

std::string finalSummary(const std::string& listing) {
  return between(listing, "===[Final Summary of Solutions by Methods]===", "\n\n===");
}

TEST(LossRun, TwoIsTheSquareAndARobustRunNamesItsLoss) {
  const std::string dr = exampleFile("dr_example.inp");
  std::string plain;
  std::string square;
  std::string robust;
  ASSERT_EQ(runControlText(makeTempFolder(), dr, &plain).status, 0);
  // A DR run takes two values of p, the first for Haebara and the second for Stocking-Lord.
  ASSERT_EQ(runControlText(makeTempFolder(), withOptions(dr, "LP 2 2 OP"), &square).status, 0);
  ASSERT_EQ(runControlText(makeTempFolder(), withOptions(dr, "LP 1 0.5 OP"), &robust).status, 0);
  EXPECT_EQ(finalSummary(square), finalSummary(plain));
  EXPECT_EQ(square.find(kLossLine), std::string::npos);
  // Guards against an LP that is read and reported but changes no solution.
  EXPECT_NE(finalSummary(robust), finalSummary(plain));
  // The subtracted term makes the loss 0 at x = 0. With p = 1, x = 1 gives sqrt(1.000001) - 0.001,
  // about 0.999; with p = 2 the two 1e-06 terms cancel and x^2 remains.
  EXPECT_NE(robust.find(kLossLine + "1, per item and grid point;\n                  Stocking-Lord "
                                    "L_p with p = 0.5, per grid point;\n|x|^p is taken as (x^2 + "
                                    "1e-06)^(p/2) - 1e-06^(p/2); p = 2 is the square."),
            std::string::npos)
      << robust;
  EXPECT_NE(robust.find(". LP: ** L_p loss: Haebara p = 1, Stocking-Lord p = 0.5 **"),
            std::string::npos);

  // NR has no Stocking-Lord: LP takes one p, and OP is the next option.
  std::string nominal;
  ASSERT_EQ(runControlText(makeTempFolder(),
                           withOptions(exampleFile("nr_example.inp"), "LP 1 OP"), &nominal)
                .status,
            0);
  EXPECT_NE(nominal.find(". LP: ** L_p loss: Haebara p = 1 **"), std::string::npos) << nominal;
}

// The mixed fixture (30 DR and 10 GR items) links with the robust loss and its jackknife
// counts every replicate: each minimization reaches a minimum.
TEST(LossRun, AMixedFormLinksAndItsJackknifeCountsEveryReplicate) {
  const std::string fixtures = fixturesFolder();
  if (fixtures.empty()) {
    // FAIL returns from the test, so in CI missing fixtures are an error, and the skip is reached
    // only elsewhere.
    if (runningInCi()) FAIL() << "the shared fixtures folder " << expectedFixturesFolder() << " is missing";
    GTEST_SKIP() << "the shared fixtures folder " << expectedFixturesFolder() << " is missing";
  }
  const std::string folder = makeTempFolder();
  for (const char* name : {"mixed_3pl_gr.inp", "mixed_3pl_gr_new.par", "mixed_3pl_gr_old.par"}) {
    // The run works on copies in a folder of its own, so its outputs do not land in the shared
    // fixtures.
    std::filesystem::copy_file(fixtures + "/mixed/" + name, folder + "/" + name);
  }
  std::string listing;
  ASSERT_EQ(runControlText(folder, withOptions(readFile(folder + "/mixed_3pl_gr.inp"), "LP 1 1 JK"),
                           &listing)
                .status,
            0);
  EXPECT_NE(listing.find(kLossLine + "1, per item and grid point;"), std::string::npos) << listing;
  const std::string summary = between(listing, "\nMethod            Slope     Intercept  SE.Slope", "\n\n");
  // Only the two methods that LP gives a loss are checked.
  for (const char* method : {"\nHaebara  ", "\nStocking-Lord  "}) {
    const std::string row = between(summary, method, "\n");
    ASSERT_FALSE(row.empty()) << summary;
    // The last two columns are six characters wide each, 12 together: 40 replicates for the 30 DR
    // and 10 GR items, and 0 in the last column.
    EXPECT_EQ(row.substr(row.size() - 12), "    40     0") << row;
  }
}

}  // namespace
}  // namespace varnik::testing
