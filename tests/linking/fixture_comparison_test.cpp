// Whole runs on the shared reference cases: the four solutions of the final
// summary agree with the reference constants.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// Method label of the final summary -> (slope, intercept).
std::map<std::string, std::pair<double, double>> readFinalSummary(const std::string& listing) {
  std::map<std::string, std::pair<double, double>> solutions;
  const std::size_t start = listing.find("===[Final Summary of Solutions by Methods]===");
  if (start == std::string::npos) return solutions;
  const std::pair<const char*, const char*> labels[] = {
      {"\nMean/Mean ", "MM"}, {"\nMean/Sigma ", "MS"}, {"\nHaebara ", "HA"}, {"\nStocking-Lord ", "SL"}};
  for (const auto& label : labels) {
    const std::size_t at = listing.find(label.first, start);
    if (at == std::string::npos) continue;
    double slope = 0.0;
    double intercept = 0.0;
    if (std::sscanf(listing.c_str() + at + std::string(label.first).size(), "%lf %lf", &slope,
                    &intercept) == 2) {
      solutions[label.second] = {slope, intercept};
    }
  }
  return solutions;
}

TEST(FixtureComparison, FourSolutionsAgreeWithTheReferences) {
  const std::string fixtures = testing::fixturesFolder();
  if (fixtures.empty()) GTEST_SKIP() << "shared fixtures folder not found";
  const std::vector<Reference> references = readReferences(fixtures + "/expected.tsv");
  ASSERT_FALSE(references.empty());

  std::map<std::string, std::map<std::string, std::pair<double, double>>> summaries;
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
      summaries[reference.fixture] = readFinalSummary(testing::readFile(listingName));
    }
    const auto& summary = summaries[reference.fixture];
    const auto found = summary.find(reference.method);
    if (found == summary.end()) {
      ADD_FAILURE() << "no " << reference.method << " line in the final summary";
      continue;
    }
    EXPECT_NEAR(found->second.first, reference.slope, kPeerAgreement);
    EXPECT_NEAR(found->second.second, reference.intercept, kPeerAgreement);
  }
}

}  // namespace
}  // namespace varnik
