// Whole runs on the shared reference cases: the four solutions of the final
// summary agree with the reference constants.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik {
namespace {

// The minimizer stops by its own termination tests, short of the fully
// converged reference minima.
constexpr double kPeerAgreement = 1e-4;

struct Reference {
  std::string fixture;
  std::string method;
  double slope;
  double intercept;
};

// Fields split on whitespace, so a fixture or method name cannot contain spaces. A row with fewer
// than four readable fields, such as a blank line, adds nothing.
std::vector<Reference> readReferences(const std::string& path) {
  std::ifstream in(path);
  std::vector<Reference> references;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Reference reference;
    if (fields >> reference.fixture >> reference.method >> reference.slope >> reference.intercept) {
      references.push_back(reference);
    }
  }
  return references;
}

// The final summary's label of a reference method code.
std::string summaryLabel(const std::string& method) {
  if (method == "MM") return "Mean/Mean";
  if (method == "MS") return "Mean/Sigma";
  if (method == "HA") return "Haebara";
  if (method == "SL") return "Stocking-Lord";
  // An unlisted code is looked up as it stands, so unless the summary has that very label the test
  // reports it by name.
  return method;
}

TEST(FixtureComparison, FourSolutionsAgreeWithTheReferences) {
  const std::string fixtures = testing::fixturesFolder();
  if (fixtures.empty()) {
    const std::string where = testing::expectedFixturesFolder();
    // FAIL returns from the test, so the skip below is reached only outside CI.
    if (testing::runningInCi()) FAIL() << "the shared fixtures folder " << where << " is missing (CI is set)";
    GTEST_SKIP() << "the shared fixtures folder " << where
                 << " is missing; skipped because CI is not set";
  }
  const std::vector<Reference> references = readReferences(fixtures + "/expected.tsv");
  // With no rows the loop below would compare nothing and the test would pass.
  ASSERT_FALSE(references.empty());

  // Parsed summaries by fixture: four rows naming the same fixture cost one program run, made at
  // the first of them.
  std::map<std::string, std::map<std::string, testing::SummarySolution>> summaries;
  const std::string folder = testing::makeTempFolder();
  for (const Reference& reference : references) {
    SCOPED_TRACE(reference.fixture + " " + reference.method);
    if (summaries.count(reference.fixture) == 0) {
      const std::string listingName = folder + "/" + reference.fixture + ".out";
      testing::ProgramRun run = testing::runProgramIn(
          folder, {fixtures + "/" + reference.fixture + ".inp", listingName});
      EXPECT_EQ(run.status, 0);
      EXPECT_NE(run.console.find("\nOutputs are saved into a file"), std::string::npos)
          << run.console;
      summaries[reference.fixture] = testing::finalSummary(testing::readFile(listingName));
    }
    const auto& summary = summaries[reference.fixture];
    const auto found = summary.find(summaryLabel(reference.method));
    if (found == summary.end()) {
      ADD_FAILURE() << "no " << reference.method << " line in the final summary";
      // Moving on avoids dereferencing the end iterator and still checks the remaining rows.
      continue;
    }
    // The tolerance is absolute: a reference slope of 1.2 accepts about 1.1999 to 1.2001, whatever
    // the size of the value.
    EXPECT_NEAR(found->second.slope, reference.slope, kPeerAgreement);
    EXPECT_NEAR(found->second.intercept, reference.intercept, kPeerAgreement);
  }
}

}  // namespace
}  // namespace varnik
