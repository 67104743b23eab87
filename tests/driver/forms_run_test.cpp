// Whole runs of several forms (FM blocks): the published five-form chain, two FM blocks
// against the NE and OL run of the same forms, and the designs a run refuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_harness.h"

namespace varnik::testing {
namespace {

// The forms folder of the shared fixtures, or "" after failing (CI) or skipping the test.
#define REQUIRE_FORMS_FIXTURES(folder)                                                        \
  const std::string fixtures = fixturesFolder();                                             \
  if (fixtures.empty()) {                                                                     \
    if (runningInCi()) FAIL() << "the shared fixtures folder " << expectedFixturesFolder()    \
                              << " is missing (CI is set)";                                  \
    GTEST_SKIP() << "the shared fixtures folder is missing; skipped because CI is not set";  \
  }                                                                                           \
  const std::string folder = fixtures + "/forms"

struct LinkingPair {
  double slope;
  double intercept;
};

// The line of a form's summary table for a method, from the forms section on.
std::string summaryLine(const std::string& listing, const std::string& form, const std::string& method) {
  const std::size_t section = listing.find("===[Forms on the Scale of Base Form");
  if (section == std::string::npos) return "";
  const std::size_t block = listing.find("\nForm " + form + ",", section);
  if (block == std::string::npos) return "";
  const std::size_t line = listing.find("\n" + method, block);
  if (line == std::string::npos) return "";
  return listing.substr(line + 1, listing.find('\n', line + 1) - line - 1);
}

TEST(FormsRun, PublishedFiveFormChainGivesTheComposedMeanMeanConstants) {
  REQUIRE_FORMS_FIXTURES(folder);
  std::string control = "MO DR\n";
  for (int f = 1; f <= 5; ++f) {
    control += "FM F" + std::to_string(f) + " ID " + folder + "/est2pl_test" + std::to_string(f) + ".txt\n";
  }
  control += "SC 1.0\nBA F4\nBY\n";
  std::string listing;
  const ProgramRun run = runControlText(makeTempFolder(), control, &listing);
  ASSERT_EQ(run.status, 0) << run.console;
  // Every link has ten common items; the two-link way round the cycle wins for Form 1.
  EXPECT_NE(listing.find("\nForm F1, path F4 - F5 - F1"), std::string::npos);
  EXPECT_NE(listing.find("\nForm F2, path F4 - F3 - F2"), std::string::npos);
  // Battauz (2015): Form 1 onto Form 4 by Mean/Mean, A = 1.15857, B = -0.39971.
  EXPECT_EQ(summaryLine(listing, "F1", "Mean/Mean"), "Mean/Mean          1.15857    -0.39971");
  EXPECT_NE(listing.find("\nCycle F4 - F5 - F1 - F2 - F3 - F4"), std::string::npos);
}

TEST(FormsRun, TwoFormBlocksLinkExactlyAsTheNewAndOldBlocks) {
  REQUIRE_FORMS_FIXTURES(folder);
  const std::string settings = "SC 1.0\nOD 30 GH\nSY NO NO\nFO final.txt\n";
  const std::string pair = "MO DR\nNI 10\nNE ID " + folder + "/est2pl_test1.txt\nOL ID " + folder +
                           "/est2pl_test5.txt\n" + settings + "BY\n";
  const std::string forms = "MO DR\nFM One ID " + folder + "/est2pl_test1.txt\nFM Five ID " + folder +
                            "/est2pl_test5.txt\n" + settings + "BA Five\nBY\n";
  const std::string pairFolder = makeTempFolder();
  const std::string formsFolder = makeTempFolder();
  std::string listing;
  ASSERT_EQ(runControlText(pairFolder, pair).status, 0);
  ASSERT_EQ(runControlText(formsFolder, forms, &listing).status, 0);
  const std::string final = readFile(pairFolder + "/final.txt");
  EXPECT_EQ(readFile(formsFolder + "/final.txt"), final);
  // The published direct link, Mean/Mean and Haebara, to their printed digits.
  EXPECT_EQ(summaryLine(listing, "One", "Mean/Mean"), "Mean/Mean          0.96497    -0.47418");
  EXPECT_EQ(summaryLine(listing, "One", "Haebara").substr(0, 38), "Haebara            0.97152    -0.47511");
}

TEST(FormsRun, TwoFormBlocksOfMixedItemsLinkExactlyAsTheNewAndOldBlocks) {
  REQUIRE_FORMS_FIXTURES(folder);
  const std::string mixed = fixtures + "/mixed/mixed_3pl_gr";
  const std::string settings = "SC 1.7\nSY BI NO\nFO final.txt\n";
  const std::string pair = "MO MX\nNI 40\nNE IS ID " + mixed + "_new.par\nOL IS ID " + mixed +
                           "_old.par\n" + settings + "BY\n";
  const std::string forms = "MO MX\nFM Old IS ID " + mixed + "_old.par\nFM New IS ID " + mixed +
                            "_new.par\n" + settings + "BY\n";
  const std::string pairFolder = makeTempFolder();
  const std::string formsFolder = makeTempFolder();
  ASSERT_EQ(runControlText(pairFolder, pair).status, 0);
  ASSERT_EQ(runControlText(formsFolder, forms).status, 0);
  EXPECT_EQ(readFile(formsFolder + "/final.txt"), readFile(pairFolder + "/final.txt"));
}

TEST(FormsRun, ExLeavesItsItemsOutOfEveryLinkAndOpListsTheFormsOptions) {
  REQUIRE_FORMS_FIXTURES(folder);
  // Forms 1 and 5 share I31-I40, forms 5 and 4 share I41-I50.
  const std::string control = "MO DR\nFM F1 ID " + folder + "/est2pl_test1.txt\nFM F5 ID " + folder +
                              "/est2pl_test5.txt\nFM F4 ID " + folder +
                              "/est2pl_test4.txt\nSC 1.0\nEX I31 I45 /\nOP\nBY\n";
  std::string listing;
  ASSERT_EQ(runControlText(makeTempFolder(), control, &listing).status, 0);
  EXPECT_NE(listing.find("\n   1  F1                    F5                               9"),
            std::string::npos);
  EXPECT_NE(listing.find("\n   2  F5                    F4                               9"),
            std::string::npos);
  EXPECT_NE(listing.find("EX: common items left out: I31 I45"), std::string::npos);
  EXPECT_NE(listing.find("BA: [DEFAULT] base form = F1"), std::string::npos);
  EXPECT_NE(listing.find("LK: [DEFAULT] chain linking"), std::string::npos);
}

TEST(FormsRun, BadDesignsAreRefusedWithAMessage) {
  const std::string folder = makeTempFolder();
  // X and Y share p1 p2 p3, Y and Z share q1 q2; W shares one item with X only.
  writeFile(folder + "/x.txt", "p1 1.0 -1.0 0\np2 1.1 0.0 0\np3 0.9 1.0 0\nw1 1.0 0.5 0\n");
  writeFile(folder + "/y.txt", "p1 1.0 -0.9 0\np2 1.1 0.1 0\np3 0.9 1.1 0\nq1 1.2 0.2 0\nq2 0.8 -0.5 0\n");
  writeFile(folder + "/z.txt", "q1 1.2 0.3 0\nq2 0.8 -0.4 0\nz1 1.0 0.0 0\n");
  writeFile(folder + "/w.txt", "w1 1.0 0.4 0\nw2 1.0 0.0 0\n");
  const std::string x = "FM X ID x.txt\n";
  const std::string y = "FM Y ID y.txt\n";
  const std::string z = "FM Z ID z.txt\n";
  struct Case {
    std::string control;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"MO DR\n" + x + "BY\n", "needs two FM blocks or more, but the control file gives 1"},
      {"MO DR\n" + x + "FM X ID y.txt\nBY\n", "Two FM blocks name a form X"},
      {"MO DR\n" + x + y + "FM W ID w.txt\nBY\n", "Form W has no link to the base form X"},
      {"MO DR\n" + x + y + z + "CH X Y X\nBY\n", "CH names the form X twice"},
      {"MO DR\n" + x + y + z + "CH X Z\nBY\n", "CH goes from form X to form Z, but they share fewer than two items"},
      {"MO DR\n" + x + y + z + "CH Y X\nBY\n", "it begins with X, not Y"},
      {"MO DR\n" + x + y + "BA V\nBY\n", "BA names the form V, but no FM block has that name"},
      {"MO DR\nNI 3\n" + x + y + "BY\n", "without NI and NC"},
      {"MO DR\nNI 1\nNE DI 1 0 0\nOL DI 1 0 0\nBA X\nBY\n", "BA is an option of a run of several forms"},
      {"MO DR\n" + x + y + "LK SI\nBY\n", "LK SI"},
      {"MO DR\n" + x + y + "TP MM x.par\nBY\n", "TP applies to a run of two forms"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = runControlText(folder, c.control);
    EXPECT_EQ(run.status, 1) << c.control;
    EXPECT_NE(run.console.find(c.message), std::string::npos) << c.control << "\n" << run.console;
  }
}

TEST(FormsRun, AChainIsTheCompositionOfItsLinksWhateverTheBlocksOrder) {
  const std::string folder = makeTempFolder();
  // Y is X on the scale theta_Y = 2 theta_X + 1 (a / 2, 2 b + 1); Z is Y on the scale
  // theta_Z = 2 theta_Y + 2 (a / 2, 2 b + 2).
  writeFile(folder + "/x.txt", "p1 1.0 -1.0 0\np2 1.2 0.0 0\np3 0.8 1.0 0\n");
  writeFile(folder + "/y.txt", "p1 0.5 -1.0 0\np2 0.6 1.0 0\np3 0.4 3.0 0\nq1 1.0 -1.0 0\nq2 1.4 0.5 0\n");
  writeFile(folder + "/z.txt", "q1 0.5 0.0 0\nq2 0.7 3.0 0\n");
  std::string listing;
  const ProgramRun run = runControlText(
      folder, "MO DR\nFM Z ID z.txt\nFM Y ID y.txt\nFM X ID x.txt\nBA X\nBY\n", &listing);
  ASSERT_EQ(run.status, 0) << run.console;
  // Read back, theta_Y = 0.5 theta_Z - 1 and theta_X = 0.5 theta_Y - 0.5, so
  // theta_X = 0.25 theta_Z - 1: exact for the moment methods on exactly placed forms.
  EXPECT_NE(listing.find("\nForm Z, path X - Y - Z"), std::string::npos);
  EXPECT_EQ(summaryLine(listing, "Z", "Mean/Mean"), "Mean/Mean          0.25000    -1.00000");
  EXPECT_EQ(summaryLine(listing, "Z", "Mean/Sigma"), "Mean/Sigma         0.25000    -1.00000");
  EXPECT_EQ(summaryLine(listing, "Y", "Mean/Mean"), "Mean/Mean          0.50000    -0.50000");
}

TEST(FormsRun, ResultsFileChainIsTheBitExactCompositionOfThePairRuns) {
  const std::string folder = makeTempFolder();
  // Three DR forms, X-Y sharing p1-p4 and Y-Z sharing q1-q3, with some misfit on each link.
  writeFile(folder + "/x.txt", "p1 1.0 -1.0 0.1\np2 1.2 0.0 0.2\np3 0.8 1.0 0.15\np4 1.4 0.4 0.1\n");
  writeFile(folder + "/y.txt",
            "p1 0.52 -1.02 0.1\np2 0.58 1.04 0.2\np3 0.41 2.95 0.15\np4 0.69 1.83 0.1\n"
            "q1 1.0 -1.0 0.2\nq2 1.4 0.5 0.1\nq3 0.9 0.1 0.15\n");
  writeFile(folder + "/z.txt", "q1 0.51 0.02 0.2\nq2 0.69 2.97 0.1\nq3 0.46 2.25 0.15\n");
  const auto constants = [](const nlohmann::json& method) {
    return LinkingPair{method["A"].get<double>(), method["B"].get<double>()};
  };
  ASSERT_EQ(runControlText(folder, "MO DR\nNI 4\nNE ID y.txt\nOL ID x.txt\nRF yx.json\nBY\n").status, 0);
  ASSERT_EQ(runControlText(folder, "MO DR\nNI 3\nNE ID z.txt\nOL ID y.txt\nRF zy.json\nBY\n").status, 0);
  ASSERT_EQ(runControlText(folder, "MO DR\nFM X ID x.txt\nFM Y ID y.txt\nFM Z ID z.txt\nRF f.json\nBY\n").status, 0);
  const nlohmann::json yx = nlohmann::json::parse(readFile(folder + "/yx.json"));
  const nlohmann::json zy = nlohmann::json::parse(readFile(folder + "/zy.json"));
  const nlohmann::json forms = nlohmann::json::parse(readFile(folder + "/f.json"));
  ASSERT_EQ(forms["forms"][2]["name"], "Z");
  for (const char* method : {"meanMean", "meanSigma", "haebara", "stockingLord"}) {
    SCOPED_TRACE(method);
    const LinkingPair outer = constants(yx["methods"][method]);
    const LinkingPair inner = constants(zy["methods"][method]);
    // theta_X = A2 (A1 theta_Z + B1) + B2.
    const LinkingPair z = constants(forms["forms"][2]["methods"][method]);
    EXPECT_EQ(z.slope, outer.slope * inner.slope);
    EXPECT_EQ(z.intercept, outer.slope * inner.intercept + outer.intercept);
    const LinkingPair y = constants(forms["forms"][1]["methods"][method]);
    EXPECT_EQ(y.slope, outer.slope);
    EXPECT_EQ(y.intercept, outer.intercept);
  }
  EXPECT_EQ(forms["links"].size(), 2u);
  EXPECT_EQ(forms["links"][0]["oldForm"], "X");
  EXPECT_TRUE(forms["cycles"].empty());
}

TEST(FormsRun, TheExampleRecoversEachFormsTransformationAndItsCycleCloses) {
  std::string listing;
  const std::string folder = makeTempFolder();
  for (const char* name : {"forms_example.inp", "forms_w.par", "forms_x.par", "forms_y.par",
                           "forms_z.par"}) {
    writeFile(folder + "/" + name, exampleFile(name));
  }
  ASSERT_EQ(runProgramIn(folder, {"forms_example.inp"}).status, 0);
  listing = readFile(folder + "/forms_example.inp.out");
  // The forms were made with theta(W) = A theta(F) + B and noise of at most 0.02 per value.
  struct Made {
    const char* form;
    double slope;
    double intercept;
  };
  for (const Made& made : {Made{"X", 1.1, 0.3}, Made{"Y", 0.9, 0.5}, Made{"Z", 1.2, -0.2}}) {
    for (const char* method : {"Mean/Mean", "Haebara", "Stocking-Lord"}) {
      std::istringstream line(summaryLine(listing, made.form, method).substr(15));
      double slope = 0.0;
      double intercept = 0.0;
      ASSERT_TRUE(line >> slope >> intercept) << made.form << " " << method;
      EXPECT_NEAR(slope, made.slope, 0.03) << made.form << " " << method;
      EXPECT_NEAR(intercept, made.intercept, 0.03) << made.form << " " << method;
    }
  }
  // Z's direct link to W has three items, the chain's weakest four.
  EXPECT_NE(listing.find("\nForm Z, path W - X - Y - Z"), std::string::npos);
  EXPECT_NE(listing.find("\nCycle W - Z - Y - X - W"), std::string::npos);
}

}  // namespace
}  // namespace varnik::testing
