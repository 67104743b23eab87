// TP ... KO: the linked common items keep the Old Form's values in the transformed New
// Form; every other item is transformed as without KO.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_harness.h"

namespace varnik::testing {
namespace {

// Q1 and Q2 are common; N3 is the New Form's own. Every value is exact in float but 0.2.
const std::string kNewForm = "Q1 1.5 0.5 0.2\nQ2 0.75 -0.25 0.125\nN3 1.0 1.0 0.25\n";
// O4 is in the Old Form only and has to stay out of the output, which the tests see as exactly
// three lines.
const std::string kOldForm = "Q1 1.25 0.75 0.2\nQ2 0.625 0 0.125\nO4 2 2 0.1\n";

// A newline at the end of the text adds no empty line, so a file of three items gives three
// entries.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Returns the folder rather than a text, so that the caller can read both the parameter file and
// the results file. The extra options go in just before BY and have to end with their own newline.
std::string runWith(const std::string& tpWords, const std::string& outputName, const std::string& extra = "") {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/new.par", kNewForm);
  writeFile(folder + "/old.par", kOldForm);
  const ProgramRun run = runControlText(
      folder, "MO DR\nNI 2\nNE ID new.par\nOL ID old.par\nTP MM " + outputName + " " + tpWords + "\n" + extra + "BY\n");
  // EXPECT rather than ASSERT, because ASSERT can be used only in a function that returns void.
  EXPECT_EQ(run.status, 0) << run.console;
  return folder;
}

TEST(KeptOldValuesRun, CommonItemsTakeTheOldValuesAndTheOthersAreTransformed) {
  const std::string plainFolder = runWith("", "plain.par");
  const std::vector<std::string> plain = linesOf(readFile(plainFolder + "/plain.par"));
  ASSERT_EQ(plain.size(), 3u);

  struct Case {
    const char* words;
    std::vector<std::string> common;  // Q1, Q2 as the Old Form's stored floats are written
  };
  // 0.2 has no exact float, so its nine digits end in 3 while the shortest text that reads back is
  // 0.2. The other values are exact and look alike in both forms. The last two cases show that the
  // order of KO and RT does not matter.
  const std::vector<Case> cases = {
      {"KO", {"Q1 1.25 0.75 0.200000003", "Q2 0.625 0 0.125"}},  // nine significant digits
      {"KO RT", {"Q1 1.25 0.75 0.2", "Q2 0.625 0 0.125"}},      // the shortest float text
      {"RT KO", {"Q1 1.25 0.75 0.2", "Q2 0.625 0 0.125"}},
  };
  for (const Case& c : cases) {
    const std::string folder = runWith(c.words, "kept.par", "RF run.json\n");
    const std::vector<std::string> kept = linesOf(readFile(folder + "/kept.par"));
    ASSERT_EQ(kept.size(), 3u) << c.words;
    EXPECT_EQ(kept[0], c.common[0]) << c.words;
    EXPECT_EQ(kept[1], c.common[1]) << c.words;
    // The plain run was made without RT, so its text for N3 is comparable only with the case that
    // has no RT either.
    if (std::string(c.words) == "KO") {
      EXPECT_EQ(kept[2], plain[2]);  // N3 is not common
    }
    // If the transformation gave Q1 its Old values anyway, the checks above would pass without KO
    // doing anything.
    EXPECT_NE(plain[0], kept[0]);                                     // the constants do move Q1

    const nlohmann::json results = nlohmann::json::parse(readFile(folder + "/run.json"));
    const nlohmann::json& record = results.at("transformedParameters").at(0);
    EXPECT_TRUE(record.at("keptOld").get<bool>()) << c.words;
    // Q2 is the item to compare because 0.625, 0 and 0.125 are exact in binary. The float nearest
    // to 0.2 in Q1 is not equal to the double 0.2.
    const nlohmann::json& q2 = record.at("items").at(1);
    EXPECT_EQ(q2.at("identifier"), "Q2");
    EXPECT_EQ(q2.at("values"), nlohmann::json::array({0.625, 0.0, 0.125}));
  }
}

// Each case has to fail in three ways at once: exit status 1, the reason on the console, and no
// transformed file left behind.
TEST(KeptOldValuesRun, RefusedWhereThereAreNoIdentifiersOrTheLayoutsDiffer) {
  struct Case {
    std::string control;
    std::vector<std::pair<std::string, std::string>> files;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"MO DR\nNI 1\nNE DI\n1 0 0.2\nOL DI\n1 0 0.2\nTP MM kept.par KO\nBY\n", {},
       "KO keeps the Old Form's values of the common items, which only identified files"},
      {"MO GR\nNI 1\nNC AL 3\nNE IS ID new.par\nOL LC ID old.par\nTP MM kept.par KO\nBY\n",
       {{"new.par", "G1 1.0 -0.5 0.5\n"}, {"old.par", "G1 1.0 0.0 0.5 -0.5\n"}},
       "the two forms are given in different layouts (IS and LC)"},
  };
  for (const Case& c : cases) {
    const std::string folder = makeTempFolder();
    // The first case gives its items in the control text and has no files, so nothing is written
    // for it.
    for (const auto& file : c.files) writeFile(folder + "/" + file.first, file.second);
    std::string listing;
    const ProgramRun run = runControlText(folder, c.control, &listing);
    EXPECT_EQ(run.status, 1) << c.control;
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
    EXPECT_FALSE(fileExists(folder + "/kept.par"));
  }
}

}  // namespace
}  // namespace varnik::testing
