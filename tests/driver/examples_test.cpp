// Every control file shipped in examples/ runs to completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/listing_lines.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

namespace fs = std::filesystem;

// The examples are copied first: they name their data files relatively and
// write their outputs next to themselves.
std::string copyOfExamples() {
  const std::string folder = makeTempFolder();
  fs::copy(fs::path(VARNIK_SOURCE_DIR) / "examples", folder, fs::copy_options::recursive);
  return folder;
}

std::vector<std::string> controlFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".inp") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Examples, EveryControlFileRunsToCompletion) {
  const std::string folder = copyOfExamples();
  const std::vector<std::string> names = controlFiles(folder);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const ProgramRun run = runProgramIn(folder, {name});
    EXPECT_EQ(run.status, 1);
    const std::string closing = "\nOutputs are saved into a file \"" + name + ".out\"\n";
    ASSERT_GE(run.console.size(), closing.size());
    EXPECT_EQ(run.console.substr(run.console.size() - closing.size()), closing);
    EXPECT_FALSE(contains(run.console, "Error"));

    const std::string listing = readFile(folder + "/" + name + ".out");
    EXPECT_EQ(listing.rfind(listingOpening(name), 0), 0u);
    const std::string guide = kTermCodeGuide;
    ASSERT_GE(listing.size(), guide.size());
    EXPECT_EQ(listing.substr(listing.size() - guide.size()), guide);
    EXPECT_TRUE(contains(listing, "===[Final Summary of Solutions by Methods]==="));
    // A clean example has no warnings and no values that are not numbers.
    EXPECT_FALSE(contains(listing, "[Warning]"));
    EXPECT_FALSE(contains(listing, "nan"));
    EXPECT_FALSE(contains(listing, "inf"));
  }
}

TEST(Examples, OptionsExampleWritesItsHistoryAndFinalFiles) {
  const std::string folder = copyOfExamples();
  runProgramIn(folder, {"options_example.inp"});
  const std::string history = readFile(folder + "/options_example.his");
  EXPECT_EQ(history.rfind("===[History of Local Minima Search]===\n", 0), 0u);
  EXPECT_TRUE(contains(history, "[Final Solutions of Local Minima Search]"));
  EXPECT_EQ(readFile(folder + "/options_example.fin").rfind(
                "===[Final Summary of Solutions by Methods]===\n", 0),
            0u);
}

}  // namespace
}  // namespace varnik::testing
