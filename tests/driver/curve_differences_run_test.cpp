// Whole runs with option CD: where the section goes, the option echo, the results file's
// figures against the listing's, and the same figures on any number of threads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_harness.h"

namespace varnik::testing {
namespace {

// These tests run the program on the same six-item control text and check what option CD adds to
// its two outputs, the listing and the JSON results file. The first test rebuilds each listing row
// from the JSON values and compares the text, so both outputs must carry the same figures. The
// others check that nothing is added without CD, and that the JSON figures do not depend on the
// thread count.
const std::string kHeading = "===[Curve Differences by Methods]===";

TEST(CurveDifferencesRun, TheSectionFollowsTheFinalSummaryAndTheResultsFileMatchesIt) {
  const std::string folder = makeTempFolder();
  std::string listing;
  const ProgramRun run =
      runControlText(folder, kSixDriftedItems + "CD\nRF run.json\nTP HA ha.par\nOP\nBY", &listing);
  ASSERT_EQ(run.status, 0) << run.console;
  const std::size_t summary = listing.find("===[Final Summary of Solutions by Methods]===");
  const std::size_t section = listing.find(kHeading);
  const std::size_t transformed = listing.find("===[Transformed New Form Parameters");
  ASSERT_NE(section, std::string::npos);
  EXPECT_LT(summary, section);
  EXPECT_LT(section, transformed);
  EXPECT_NE(listing.find(". CD: ** Curve differences by methods after the final summary **"),
            std::string::npos);

  const nlohmann::json results = nlohmann::json::parse(readFile(folder + "/run.json"));
  const nlohmann::json& methods = results.at("curveDifferences").at("methods");
  // The order matters: cells are appended in this order, so it must match the listing's columns
  // from left to right.
  const char* fields[] = {"meanMean", "meanSigma", "haebara", "stockingLord"};
  // Each row of the listing holds the results file's values to six decimals.
  for (int j = 0; j <= 6; ++j) {
    char label[16];
    // Indices 0 to 5 are items, labelled from #0001 to #0006; index 6 is the test characteristic
    // curve row.
    if (j < 6) {
      std::snprintf(label, sizeof label, "\n#%04d", j + 1);
    } else {
      std::snprintf(label, sizeof label, "\nTCC");
    }
    // Searching from the section's heading skips rows with the same label earlier in the listing,
    // and the leading line feed matches the label only at the start of a line.
    const std::size_t row = listing.find(label, section);
    ASSERT_NE(row, std::string::npos) << label;
    std::string expected = std::string(label).substr(1);
    // The label fills 14 columns and each of the four cells adds a space and 13 more, so the
    // compared text is 70 characters unless a value overflows its width.
    expected.resize(14, ' ');
    for (const char* field : fields) {
      const nlohmann::json& method = methods.at(field);
      const double value = j < 6 ? method.at("items").at(static_cast<std::size_t>(j)).get<double>()
                                 : method.at("testCharacteristicCurves").get<double>();
      char cell[32];
      std::snprintf(cell, sizeof cell, " %13.6f", value);
      expected += cell;
    }
    EXPECT_EQ(listing.substr(row + 1, expected.size()), expected);
  }
  // Item 4's drift makes it the item whose curves differ most under every curve method.
  for (const char* field : {"haebara", "stockingLord"}) {
    const nlohmann::json& items = methods.at(field).at("items");
    for (std::size_t j = 0; j < 6; ++j) {
      // Index 3 is item 4, which is not compared with itself.
      if (j != 3) {
        EXPECT_LT(items.at(j).get<double>(), items.at(3).get<double>()) << field;
      }
    }
  }
}

TEST(CurveDifferencesRun, WithoutTheOptionNeitherSectionNorKey) {
  const std::string folder = makeTempFolder();
  std::string listing;
  // The results file is still requested, so the missing key is checked in a file that was written.
  const ProgramRun run = runControlText(folder, kSixDriftedItems + "RF run.json BY", &listing);
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(listing.find(kHeading), std::string::npos);
  EXPECT_FALSE(nlohmann::json::parse(readFile(folder + "/run.json")).contains("curveDifferences"));
}

TEST(CurveDifferencesRun, TheSameFiguresOnOneAndThreeThreads) {
  std::string files[2];
  const char* threads[] = {"1", "3"};
  for (int t = 0; t < 2; ++t) {
    const std::string folder = makeTempFolder();
    writeFile(folder + "/run.inp", kSixDriftedItems + "CD RF run.json BY");
    const ProgramRun run = runProgramIn(folder, {"run.inp"}, "", 1000000000LL, threads[t]);
    ASSERT_EQ(run.status, 0) << run.console;
    // Comparing the serialized text allows no tolerance, unlike the six decimals of the listing.
    files[t] = nlohmann::json::parse(readFile(folder + "/run.json")).at("curveDifferences").dump();
  }
  EXPECT_EQ(files[1], files[0]);
}

}  // namespace
}  // namespace varnik::testing
