// The bundled examples run to completion and recover the transformation their
// New Forms were made with: theta(Old) = 1.08 * theta(New) - 0.25, plus small
// perturbations of every parameter. Every example and every shared fixture is valid
// data, so each runs without a single warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

constexpr double kMadeSlope = 1.08;
constexpr double kMadeIntercept = -0.25;
// The perturbations move the curve solutions by a few hundredths at most.
constexpr double kRecovery = 0.06;

std::string copyExamples() {
  const std::string folder = makeTempFolder();
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VARNIK_SOURCE_DIR) + "/examples")) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".inp" || extension == ".par") {
      std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
    }
  }
  return folder;
}

TEST(Examples, EachRunsAndRecoversTheTransformation) {
  struct Case {
    const char* file;
    bool stockingLord;
  };
  const Case cases[] = {{"dr_example.inp", true},  {"gr_example.inp", true},
                        {"pc_example.inp", true},  {"nr_example.inp", false},
                        {"mc_example.inp", false}, {"options_example.inp", true},
                        {"id_example.inp", true},  {"mixed_example.inp", true}};
  const std::string folder = copyExamples();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ProgramRun run = runProgramIn(folder, {c.file});
    EXPECT_EQ(run.status, 0);
    const std::string closing =
        std::string("\nOutputs are saved into a file \"") + c.file + ".out\"\n";
    ASSERT_GE(run.console.size(), closing.size()) << run.console;
    EXPECT_EQ(run.console.substr(run.console.size() - closing.size()), closing) << run.console;
    EXPECT_EQ(run.console.find("Error"), std::string::npos) << run.console;

    const std::string listing = readFile(folder + "/" + c.file + ".out");
    EXPECT_NE(listing.find("===[How to Read a Termcode]==="), std::string::npos);
    for (const char* unwanted : {"[Warning]", "nan", "inf"}) {
      EXPECT_EQ(listing.find(unwanted), std::string::npos) << unwanted;
    }
    const auto summary = finalSummary(listing);
    for (const char* method : {"Haebara", "Stocking-Lord"}) {
      if (std::string(method) == "Stocking-Lord" && !c.stockingLord) {
        EXPECT_EQ(listing.find("\nStocking-Lord"), std::string::npos);
        continue;
      }
      const auto found = summary.find(method);
      ASSERT_NE(found, summary.end()) << method;
      EXPECT_NEAR(found->second.slope, kMadeSlope, kRecovery) << method;
      EXPECT_NEAR(found->second.intercept, kMadeIntercept, kRecovery) << method;
    }
  }
  // The identifier example links the six items of the GR example, in the same order, out
  // of two longer files: everything from the item parameter means on is the same.
  const std::string means = "===[Item Parameter Means]===";
  const std::string graded = readFile(folder + "/gr_example.inp.out");
  const std::string identified = readFile(folder + "/id_example.inp.out");
  ASSERT_NE(graded.find(means), std::string::npos);
  EXPECT_EQ(identified.substr(identified.find(means)), graded.substr(graded.find(means)));

  const std::string finalSolutions = readFile(folder + "/options_example.fin");
  EXPECT_EQ(finalSolutions.rfind("===[Final Summary of Solutions by Methods]===", 0), 0u);
  const std::string history = readFile(folder + "/options_example.his");
  EXPECT_EQ(history.rfind("===[History of Local Minima Search]===", 0), 0u);
  EXPECT_NE(history.find("\n0020  HA"), std::string::npos);
}

// Every category of the NR example enters Mean/Mean with MM AL; the Old Form's slopes sum
// to zero in their printed digits, so its mean slope is rounding and A means nothing.
TEST(Examples, NominalSlopesCentredOnZeroWarnTheMeanMeanSolution) {
  const std::string folder = copyExamples();
  std::string control = readFile(folder + "/nr_example.inp");
  const std::size_t end = control.rfind("BY");
  ASSERT_NE(end, std::string::npos);
  control.insert(end, "MM AL\n");
  writeFile(folder + "/nr_all.inp", control);
  const ProgramRun run = runProgramIn(folder, {"nr_all.inp"});
  EXPECT_EQ(run.status, 0) << run.console;
  const std::string listing = readFile(folder + "/nr_all.inp.out");
  EXPECT_NE(listing.find("\n[Warning] Mean of a_jk parameters on Old Form ("), std::string::npos);
  EXPECT_EQ(listing.find("New Form ("), std::string::npos);
  EXPECT_EQ(listing.find("[Warning]"), listing.rfind("[Warning]"));
}

// One whole run: a control file of the examples or of the shared fixtures folder.
struct ControlFile {
  std::string name;  // the test's name
  std::string file;  // the file name within its folder; "" stands for a missing fixtures folder
  bool fixture;
};

void PrintTo(const ControlFile& c, std::ostream* out) { *out << (c.file.empty() ? c.name : c.file); }

std::vector<std::string> controlFilesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".inp") files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string testName(const std::string& prefix, const std::string& file) {
  std::string name = prefix + "_" + file.substr(0, file.size() - 4);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// Found when the tests are listed, so that an example or fixture added later is run too.
std::vector<ControlFile> everyControlFile() {
  std::vector<ControlFile> files;
  for (const std::string& file : controlFilesIn(std::string(VARNIK_SOURCE_DIR) + "/examples")) {
    files.push_back({testName("example", file), file, false});
  }
  const std::string fixtures = fixturesFolder();
  if (fixtures.empty()) {
    files.push_back({"fixtures_folder_missing", "", true});
  } else {
    for (const std::string& file : controlFilesIn(fixtures)) {
      files.push_back({testName("fixture", file), file, true});
    }
  }
  return files;
}

// The lines of the text that hold a warning, each ended by a line feed.
std::string warningLines(const std::string& text) {
  std::string warnings;
  for (const std::string& line : splitLines(text)) {
    if (line.find("[Warning]") != std::string::npos) warnings += line + "\n";
  }
  return warnings;
}

class ValidControlFile : public ::testing::TestWithParam<ControlFile> {};

TEST_P(ValidControlFile, RunsWithoutAWarning) {
  const ControlFile& c = GetParam();
  if (c.file.empty()) {
    const std::string where = expectedFixturesFolder();
    if (runningInCi()) FAIL() << "the shared fixtures folder " << where << " is missing (CI is set)";
    GTEST_SKIP() << "the shared fixtures folder " << where
                 << " is missing; skipped because CI is not set";
  }
  // An example runs beside its parameter files and writes its other outputs there; a
  // fixture is read where it is and writes only its listing, to a folder of the test's own.
  const std::string folder = c.fixture ? makeTempFolder() : copyExamples();
  const std::string listingName = folder + "/" + c.file + ".out";
  const ProgramRun run =
      c.fixture ? runProgramIn(folder, {fixturesFolder() + "/" + c.file, listingName})
                : runProgramIn(folder, {c.file});
  EXPECT_EQ(run.status, 0) << run.console;
  const std::string listing = readFile(listingName);
  EXPECT_NE(listing.find("===[How to Read a Termcode]==="), std::string::npos) << listing;
  EXPECT_EQ(warningLines(listing), "");
  EXPECT_EQ(warningLines(run.console), "");
}

INSTANTIATE_TEST_SUITE_P(ExamplesAndFixtures, ValidControlFile,
                         ::testing::ValuesIn(everyControlFile()),
                         [](const ::testing::TestParamInfo<ControlFile>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace varnik::testing
