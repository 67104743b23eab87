// Mixed-format runs (MO MX) through whole runs: the shared mixed fixtures against their
// reference constants, a mixed run of one model against the single-model run of the
// same items, and the refusals of bad mixed input.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run_harness.h"

namespace varnik::testing {
namespace {

using Json = nlohmann::json;

// Characteristic-curve minima stop short of the fully converged references; the
// moment methods are closed formulas.
constexpr double kCurveAgreement = 1e-4;
constexpr double kMomentAgreement = 1e-6;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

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

const char* resultsKey(const std::string& method) {
  if (method == "MM") return "meanMean";
  if (method == "MS") return "meanSigma";
  if (method == "HA") return "haebara";
  return "stockingLord";
}

TEST(MixedFixtures, SolutionsAgreeWithTheReferences) {
  const std::string shared = fixturesFolder();
  if (shared.empty()) {
    const std::string where = expectedFixturesFolder();
    if (runningInCi()) FAIL() << "the shared fixtures folder " << where << " is missing (CI is set)";
    GTEST_SKIP() << "the shared fixtures folder " << where << " is missing; skipped because CI is not set";
  }
  const std::string fixtures = shared + "/mixed";
  const std::vector<Reference> references = readReferences(fixtures + "/expected.tsv");
  ASSERT_FALSE(references.empty());
  const std::string folder = makeTempFolder();
  std::map<std::string, Json> results;
  for (const Reference& reference : references) {
    SCOPED_TRACE(reference.fixture + " " + reference.method);
    if (results.count(reference.fixture) == 0) {
      // The run in a folder of its own, with the results file added.
      for (const char* form : {"_new.par", "_old.par"}) {
        writeFile(folder + "/" + reference.fixture + form,
                  readFile(fixtures + "/" + reference.fixture + form));
      }
      const std::string control =
          withOptions(readFile(fixtures + "/" + reference.fixture + ".inp"), "RF results.json\n");
      const ProgramRun run = runControlText(folder, control, nullptr, reference.fixture + ".inp");
      ASSERT_EQ(run.status, 0) << run.console;
      results[reference.fixture] = Json::parse(readFile(folder + "/results.json"));
    }
    const Json& method = results[reference.fixture]["methods"][resultsKey(reference.method)];
    ASSERT_TRUE(method["applied"].get<bool>());
    const double tolerance =
        reference.method == "MM" || reference.method == "MS" ? kMomentAgreement : kCurveAgreement;
    EXPECT_NEAR(method["A"].get<double>(), reference.slope, tolerance);
    EXPECT_NEAR(method["B"].get<double>(), reference.intercept, tolerance);
  }
  // The counts of each model, as the fixtures' notes give them.
  EXPECT_EQ(results.at("mixed_3pl_pc_nr")["models"], Json::parse(R"({"DR": 12, "NR": 4, "PC": 3})"));
  EXPECT_EQ(results.at("mixed_3pl_gr_pc")["models"], Json::parse(R"({"DR": 14, "GR": 4, "PC": 4})"));
  // Nominal items in the linking: no Stocking-Lord, and the listing says why.
  EXPECT_FALSE(results.at("mixed_3pl_pc_nr")["methods"]["stockingLord"]["applied"].get<bool>());
  const std::string listing = readFile(folder + "/mixed_3pl_pc_nr.inp.out");
  EXPECT_TRUE(contains(listing, "\nNo Stocking-Lord solution: NR and MC items are linked"));
  // The matching table counts the linked items of each model: 12 DR, 3 PC, 4 NR.
  for (const char* row : {"\n  DR items                           12", "\n  PC items                            3",
                          "\n  NR items                            4"}) {
    EXPECT_TRUE(contains(listing, row)) << row;
  }
}

// One model's items, given with their model words in an MX run and without them in a
// run of that model: the same store, so the same bits in every constant, criterion value
// and replicate.
struct OneModelCase {
  const char* name;
  const char* model;   // MO of the single-model run
  const char* counts;  // its NC section
  std::vector<std::string> newLines;  // values after the identifier
  std::vector<std::string> oldLines;
};

const OneModelCase kOneModelCases[] = {
    {"DR",
     "DR",
     "",
     {"1.10 -1.20 0.18", "0.80 0.10 0.22", "1.45 0.60 0.15", "0.95 1.30 0.20", "1.25 -0.40 0.17"},
     {"1.00 -1.45 0.18", "0.74 -0.15 0.22", "1.30 0.42 0.15", "0.88 1.15 0.20", "1.14 -0.66 0.17"}},
    {"GR",
     "GR",
     "NC BL 2\n / ( 3 2 ) 1 4\n / ( 4 0 )\n",
     {"1.20 -0.80 0.60", "0.90 -1.20 0.10 1.10", "1.35 -0.30 0.40 1.50", "0.75 -0.20 1.00",
      "1.05 -1.50 -0.40 0.70"},
     {"1.08 -1.10 0.35", "0.82 -1.55 -0.17 0.83", "1.22 -0.60 0.18 1.30", "0.68 -0.45 0.82",
      "0.96 -1.82 -0.66 0.47"}},
};

std::string idFile(const std::vector<std::string>& lines, const char* model) {
  std::string text;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    text += "Q" + std::to_string(j + 1) + (model != nullptr ? std::string(" ") + model : "") + " " +
            lines[j] + "\n";
  }
  return text;
}

TEST(MixedRuns, OneModelGivesTheSingleModelRunBitForBit) {
  for (const OneModelCase& c : kOneModelCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder();
    writeFile(folder + "/new.par", idFile(c.newLines, nullptr));
    writeFile(folder + "/old.par", idFile(c.oldLines, nullptr));
    writeFile(folder + "/mx_new.par", idFile(c.newLines, c.model));
    writeFile(folder + "/mx_old.par", idFile(c.oldLines, c.model));
    const std::string options = "FS DO DO\nSY BI NO\nLM 1.0 0.0 / 8 0.5 0.001 NO\nJK\nRF results.json\nBY\n";
    const std::string single = std::string("MO ") + c.model + "\nNI 5\n" + c.counts +
                               (std::string(c.model) == "DR" ? "NE ID new.par\nOL ID old.par\n"
                                                             : "NE IS ID new.par\nOL IS ID old.par\n") +
                               options;
    const std::string mixed = "MO MX\nNI 5\nNE ID mx_new.par\nOL ID mx_old.par\n" + options;
    ASSERT_EQ(runControlText(folder, single, nullptr, "single.inp").status, 0);
    const Json expected = Json::parse(readFile(folder + "/results.json"));
    const ProgramRun run = runControlText(folder, mixed, nullptr, "mixed.inp");
    ASSERT_EQ(run.status, 0) << run.console;
    const Json results = Json::parse(readFile(folder + "/results.json"));
    EXPECT_EQ(results["model"], "MX");
    for (const char* key : {"methods", "search", "jackknife"}) {
      EXPECT_EQ(results[key], expected[key]) << key;
    }
  }
}

// TP writes every item of the New file as "identifier MODEL values", each by its own
// model's rule; NE ID reads it back, and linked to the Old Form it needs no transformation.
TEST(MixedRuns, TransformedNewFormReadsBackOnTheOldScale) {
  const std::string folder = makeTempFolder();
  for (const char* file : {"mixed_new.par", "mixed_old.par"}) {
    writeFile(folder + "/" + file, exampleFile(file));
  }
  const std::string control = "MO MX\nNI 14\nNE ID mixed_new.par\nOL ID mixed_old.par\n";
  ASSERT_EQ(runControlText(folder, control + "TP HA tp.par\nBY\n", nullptr, "tp.inp").status, 0);
  const std::string transformed = readFile(folder + "/tp.par");
  EXPECT_TRUE(contains(transformed, "\nM09 DR ")) << transformed;  // in the New file only
  EXPECT_TRUE(contains(transformed, "G03 GR ")) << transformed;
  EXPECT_TRUE(contains(transformed, "P02 PC ")) << transformed;
  const ProgramRun run = runControlText(
      folder, "MO MX\nNI 14\nNE ID tp.par\nOL ID mixed_old.par\nRF again.json\nBY\n", nullptr,
      "again.inp");
  ASSERT_EQ(run.status, 0) << run.console;
  const Json haebara = Json::parse(readFile(folder + "/again.json"))["methods"]["haebara"];
  // The identity, within where the minimizer's termination tests let it stop.
  EXPECT_NEAR(haebara["A"].get<double>(), 1.0, kCurveAgreement);
  EXPECT_NEAR(haebara["B"].get<double>(), 0.0, kCurveAgreement);
}

// A run of one model reads ID lines with model words: the lines of other models are left
// out of the linking with a warning per file, and TP still transforms them by their models.
TEST(MixedRuns, OneModelRunLeavesOtherModelsOutAndTransformsThem) {
  const std::string folder = makeTempFolder();
  std::string gradedOnly[2];
  const char* files[2] = {"mixed_new.par", "mixed_old.par"};
  for (int f = 0; f < 2; ++f) {
    const std::string text = exampleFile(files[f]);
    writeFile(folder + "/" + files[f], text);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // The GR lines without their model word.
      const std::size_t word = line.find(" GR ");
      if (word != std::string::npos) gradedOnly[f] += line.substr(0, word) + line.substr(word + 3) + "\n";
    }
  }
  writeFile(folder + "/gr_new.par", gradedOnly[0]);
  writeFile(folder + "/gr_old.par", gradedOnly[1]);
  // The three common GR items in the Old file's order: G03 (5 categories), G01 (3), G02 (4).
  const std::string head = "MO GR\nNI 3\nNC BL 3\n / ( 5 1 ) 1\n / ( 3 1 ) 2\n / ( 4 1 ) 3\n";
  const ProgramRun run = runControlText(
      folder, head + "NE IS ID mixed_new.par\nOL IS ID mixed_old.par\nTP HA tp.par\nRF words.json\nBY\n",
      nullptr, "words.inp");
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_TRUE(contains(run.console, "12 items of the item-parameter file mixed_new.par are not of the"
                                    " run's model GR"))
      << run.console;
  EXPECT_TRUE(contains(run.console, "11 items of the item-parameter file mixed_old.par")) << run.console;
  ASSERT_EQ(runControlText(folder, head + "NE IS ID gr_new.par\nOL IS ID gr_old.par\nRF plain.json\nBY\n",
                           nullptr, "plain.inp")
                .status,
            0);
  EXPECT_EQ(Json::parse(readFile(folder + "/words.json"))["methods"],
            Json::parse(readFile(folder + "/plain.json"))["methods"]);
  // Every line of the New file, in its order, with its model.
  const std::string transformed = readFile(folder + "/tp.par");
  std::istringstream lines(transformed);
  std::vector<std::string> models;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string identifier, model;
    words >> identifier >> model;
    models.push_back(model);
  }
  EXPECT_EQ(models, (std::vector<std::string>{"PC", "GR", "DR", "DR", "DR", "DR", "DR", "DR", "PC",
                                               "PC", "DR", "GR", "DR", "GR", "DR"}));
}

// Bad mixed input: a clear message, exit 1, and the listing kept with the message.
struct Refusal {
  const char* name;
  std::string newFile;
  std::string oldFile;
  std::string blocks;   // NE and OL
  std::string options;  // before BY
  std::string message;
};

const std::string kNew = "D1 DR 1.1 -0.5 0.2\nD2 DR 0.9 0.4 0.15\nG1 GR 1.2 -0.8 0.6\n";
const std::string kOld = "D1 DR 1.0 -0.7 0.2\nD2 DR 0.8 0.2 0.15\nG1 GR 1.1 -1.0 0.4\n";
const std::string kBlocks = "NE ID new.par\nOL ID old.par\n";

const Refusal kRefusals[] = {
    {"UnknownModelWord", kNew + "G2 XX 1.0 0.5\n", kOld, kBlocks, "",
     "Line 4 of the item-parameter file new.par gives the item G2 the model \"XX\", which is no"
     " model:\nin an MX run each line is \"identifier MODEL values\", MODEL one of DR, GR, PC, NR"
     " and MC."},
    {"ValueCountOfNoCategoryCount", kNew, kOld + "N1 NR 0.5 -0.5 1.0\n", kBlocks, "",
     "Item N1 on line 4 of the item-parameter file old.par has 3 values, but items of the NR"
     " model have 2K values for K categories."},
    {"OtherModelInTheOtherFile", kNew, "D1 DR 1.0 -0.7 0.2\nD2 PC 0.8 0.2\nG1 GR 1.1 -1.0 0.4\n",
     kBlocks, "",
     "Item D2 is a DR item on line 2 of the item-parameter file new.par, but a PC item of 2"
     " categories on line 2 of the item-parameter file old.par:\nan item has the same model and"
     " number of categories in both files."},
    {"OtherCategoryCount", kNew, "D1 DR 1.0 -0.7 0.2\nD2 DR 0.8 0.2 0.15\nG1 GR 1.1 -1.0 0.4 1.2\n",
     kBlocks, "",
     "Item G1 is a GR item of 3 categories on line 3 of the item-parameter file new.par, but a GR"
     " item of 4 categories on line 3 of the item-parameter file old.par"},
    {"WeightsOfADichotomousItem", kNew, kOld, kBlocks, "CW BL 1\n / ( 3 1 ) 2 ( 0 1 2 )\n",
     "CW names item 2 (D2), a DR item: CW weights the categories of GR and PC items only."},
    {"CategoriesOtherThanNcGives", kNew, kOld, "NC AL 4\n" + kBlocks, "",
     "Item G1 on line 3 of the item-parameter file new.par has 3 categories, but it is linked item"
     " 3, which has 4 categories by NC."},
    {"PositionBlocks", kNew, kOld, "NE DI\n 1 0 0.2\nOL DI\n 1 0 0.2\n", "",
     "MO MX links items of several models, and each item's model comes with its line:\ngive both"
     " forms as ID files (NE [IS|LC] ID name)"},
};

TEST(MixedRuns, BadInputIsRefusedWithTheListingKept) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder();
    writeFile(folder + "/new.par", c.newFile);
    writeFile(folder + "/old.par", c.oldFile);
    std::string listing;
    const ProgramRun run =
        runControlText(folder, "MO MX\nNI 3\n" + c.blocks + c.options + "BY\n", &listing);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.console, c.message)) << run.console;
    EXPECT_TRUE(contains(listing, c.message)) << listing;
  }
}

}  // namespace
}  // namespace varnik::testing
