// Whole runs against golden files: each tests/golden/NAME.inp is run in a fresh
// folder as "varnik NAME.inp" and must complete with its listing equal to
// NAME.expected. A file NAME.FILE.expected holds the expected contents of the
// output file FILE that the run writes (e.g. the final-solutions file). The
// expected numbers were worked out apart from the program; each control file's
// heading says how.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

const std::string kGoldenFolder = std::string(VARNIK_SOURCE_DIR) + "/tests/golden";

std::vector<std::string> goldenNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kGoldenFolder)) {
    if (entry.path().extension() == ".inp") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// FILE for every NAME.FILE.expected.
std::vector<std::string> expectedOutputFiles(const std::string& name) {
  const std::string prefix = name + ".";
  const std::string suffix = ".expected";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kGoldenFolder)) {
    const std::string file = entry.path().filename().string();
    if (file.size() > prefix.size() + suffix.size() && file.rfind(prefix, 0) == 0 &&
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0) {
      files.push_back(file.substr(prefix.size(), file.size() - prefix.size() - suffix.size()));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class GoldenRun : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenRun, ListingAndFilesAsExpected) {
  const std::string& name = GetParam();
  const std::string golden = kGoldenFolder + "/" + name;
  ASSERT_TRUE(fileExists(golden + ".expected")) << "no expected listing " << golden << ".expected";

  const std::string folder = makeTempFolder();
  std::string listing;
  const ProgramRun run =
      runControlText(folder, readFile(golden + ".inp"), &listing, name + ".inp");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, "\nOutputs are saved into a file \"" + name + ".inp.out\"\n");
  EXPECT_TRUE(sameText(withoutNegativeZeros(listing), readFile(golden + ".expected")))
      << "listing of " << name;

  for (const std::string& file : expectedOutputFiles(name)) {
    ASSERT_TRUE(fileExists(folder + "/" + file)) << "the run wrote no " << file;
    EXPECT_TRUE(sameText(readFile(folder + "/" + file), readFile(golden + "." + file + ".expected")))
        << file << " of " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenRun, ::testing::ValuesIn(goldenNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

// A folder scan that found nothing would otherwise pass silently.
TEST(GoldenRuns, FolderHoldsCases) { EXPECT_FALSE(goldenNames().empty()) << kGoldenFolder; }

}  // namespace
}  // namespace varnik::testing
