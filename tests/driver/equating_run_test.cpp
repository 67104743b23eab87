// Whole runs with option EQ: the tables of the shared equating cases against the peer
// package's tables and the textbook's printed values, the jackknife errors, the forms
// equated, the refusals and warnings, and the same outputs on any number of threads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

const std::string kSectionHeading =
    "===[Score Equating: New Form raw scores to Old Form equivalents]===";

// The peer's tables are given to 10 significant digits at fully converged constants and
// move to the run's constants to first order (their derivative columns).
constexpr double kPeerAgreement = 1e-6;

double value(const std::string& word) {
  if (word == "NA") return std::nan("");
  if (word == "Inf") return HUGE_VAL;
  if (word == "-Inf") return -HUGE_VAL;
  return std::stod(word);
}

std::vector<std::string> fields(const std::string& line, char separator) {
  std::vector<std::string> words;
  if (separator == ' ') {
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
  }
  std::size_t start = 0;
  for (std::size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1) {
    words.push_back(line.substr(start, at - start));
  }
  words.push_back(line.substr(start));
  return words;
}

// The lines of a reference file by their first word, the rest split.
std::multimap<std::string, std::vector<std::string>> referenceLines(const std::string& path) {
  std::multimap<std::string, std::vector<std::string>> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> words = fields(line, ' ');
    if (words.empty() || words[0][0] == '#') continue;
    const std::string key = words[0];
    words.erase(words.begin());
    lines.emplace(key, words);
  }
  return lines;
}

// A row of the table file, by column name.
using TableRow = std::map<std::string, std::string>;
std::vector<TableRow> tableRows(const std::string& text) {
  std::vector<std::string> lines = splitLines(text);
  std::vector<TableRow> rows;
  if (lines.empty()) return rows;
  const std::vector<std::string> names = fields(lines[0], '\t');
  for (std::size_t r = 1; r < lines.size(); ++r) {
    if (lines[r].empty()) continue;
    const std::vector<std::string> words = fields(lines[r], '\t');
    EXPECT_EQ(words.size(), names.size()) << lines[r];
    TableRow row;
    for (std::size_t c = 0; c < names.size() && c < words.size(); ++c) row[names[c]] = words[c];
    rows.push_back(row);
  }
  return rows;
}

bool skipWithoutFixtures(std::string& fixtures) {
  fixtures = fixturesFolder();
  if (!fixtures.empty()) {
    fixtures += "/equating";
    return false;
  }
  return true;
}

#define REQUIRE_FIXTURES(fixtures)                                                              \
  std::string fixtures;                                                                         \
  if (skipWithoutFixtures(fixtures)) {                                                          \
    const std::string where = expectedFixturesFolder();                                         \
    if (runningInCi()) FAIL() << "the shared fixtures folder " << where << " is missing (CI is set)"; \
    GTEST_SKIP() << "the shared fixtures folder " << where << " is missing; CI is not set";    \
  }

// Runs a case of the equating fixtures with options added; its files are copied beside
// the control file in a fresh folder, which is returned.
std::string runCase(const std::string& fixtures, const std::string& name, const std::string& options,
                    const char* threads = nullptr) {
  const std::string folder = makeTempFolder();
  for (const char* suffix : {"_new.par", "_old.par"}) {
    writeFile(folder + "/" + name + suffix, readFile(fixtures + "/" + name + suffix));
  }
  writeFile(folder + "/run.inp", withOptions(readFile(fixtures + "/" + name + ".inp"), options));
  const ProgramRun run = runProgramIn(folder, {"run.inp"}, "", 1000000000LL, threads);
  EXPECT_EQ(run.status, 0) << run.console;
  return folder;
}

struct EquatingCase {
  const char* name;
  const char* options;
  int maxOld;
};
const EquatingCase kCases[] = {
    {"kb04_ms", "EQ BO MS SW 1 FI table.tsv\nRF run.json", 36},
    {"gr_sl", "EQ BO SL FI table.tsv\nRF run.json", 48},
};

TEST(EquatingRun, TablesAgreeWithThePeerPackageAtTheRunsConstants) {
  REQUIRE_FIXTURES(fixtures);
  for (const EquatingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto reference = referenceLines(fixtures + "/" + c.name + ".plink.txt");
    const std::vector<std::string>& constants = reference.find("CONST")->second;
    const double A0 = std::stod(constants[1]);
    const double B0 = std::stod(constants[2]);
    std::map<int, std::vector<std::string>> trueRows, observedRows;
    for (auto [at, end] = reference.equal_range("TSE"); at != end; ++at) trueRows[std::stoi(at->second[0])] = at->second;
    for (auto [at, end] = reference.equal_range("OSE"); at != end; ++at) observedRows[std::stoi(at->second[0])] = at->second;
    const std::vector<std::string>& atZero = reference.find("KB0")->second;

    const std::string folder = runCase(fixtures, c.name, c.options);
    const std::vector<TableRow> rows = tableRows(readFile(folder + "/table.tsv"));
    ASSERT_EQ(rows.size(), trueRows.size());
    double previousTrue = -1.0, previousObserved = -HUGE_VAL;
    for (const TableRow& row : rows) {
      const int score = std::stoi(row.at("score"));
      SCOPED_TRACE(score);
      const double dA = value(row.at("A")) - A0;
      const double dB = value(row.at("B")) - B0;
      auto moved = [&](const std::vector<std::string>& words, int at, int slopeAt) {
        const double dvA = value(words[static_cast<std::size_t>(slopeAt)]);
        const double dvB = value(words[static_cast<std::size_t>(slopeAt + 1)]);
        return value(words[static_cast<std::size_t>(at)]) + dA * dvA + dB * dvB;
      };
      const std::vector<std::string>& t = trueRows.at(score);  // score kind theta equated dθ/dA dθ/dB de/dA de/dB
      EXPECT_EQ(row.at("rule"), t[1]);
      const double equated = value(row.at("true"));
      EXPECT_NEAR(equated, moved(t, 3, 6), kPeerAgreement);
      if (t[1] == "newton") {
        EXPECT_NEAR(value(row.at("theta")), moved(t, 2, 4), kPeerAgreement);
      } else {
        EXPECT_FALSE(std::isfinite(value(row.at("theta")))) << row.at("theta");
      }
      const std::vector<std::string>& o = observedRows.at(score);  // score equated d/dA d/dB
      const double observed = value(row.at("observed"));
      // The peer sets raw score 0 to 0; the textbook's percentile rank gives KB0.
      EXPECT_NEAR(observed, score == 0 ? moved(atZero, 0, 1) : moved(o, 1, 2), kPeerAgreement);
      // Monotone, true scores within the Old Form's range; at least 8 decimals written.
      EXPECT_GT(equated, previousTrue);
      EXPECT_GT(observed, previousObserved);
      EXPECT_GE(equated, 0.0);
      EXPECT_LE(equated, c.maxOld);
      previousTrue = equated;
      previousObserved = observed;
      const std::string& text = row.at("observed");
      EXPECT_GE(text.size() - text.find('.') - 1, 8u) << text;
    }
    // The moments that do not see raw score 0's convention: New and Old raw scores and the
    // true-score equivalents, under the synthetic distributions.
    const nlohmann::json results = nlohmann::json::parse(readFile(folder + "/run.json"));
    const nlohmann::json& moments = results.at("equating").at("methods")[0].at("observedScore").at("moments");
    const std::pair<const char*, const char*> names[] = {{"New", "newRaw"}, {"TSE", "trueEquated"}, {"Old", "oldRaw"}};
    for (auto [at, end] = reference.equal_range("MOMENTS"); at != end; ++at) {
      for (const auto& [peer, field] : names) {
        if (at->second[0] != peer) continue;
        SCOPED_TRACE(peer);
        const nlohmann::json& m = moments.at(field);
        EXPECT_NEAR(m.at("mean").get<double>(), std::stod(at->second[1]), kPeerAgreement);
        EXPECT_NEAR(m.at("sd").get<double>(), std::stod(at->second[2]), kPeerAgreement);
        EXPECT_NEAR(m.at("skewness").get<double>(), std::stod(at->second[3]), kPeerAgreement);
        EXPECT_NEAR(m.at("kurtosis").get<double>(), std::stod(at->second[4]), kPeerAgreement);
      }
    }
  }
}

TEST(EquatingRun, TheTextbookExampleGivesItsPrintedEquivalents) {
  REQUIRE_FIXTURES(fixtures);
  const std::string folder = runCase(fixtures, "kb04_ms", "EQ BO MS SW 1 FI table.tsv");
  const std::vector<TableRow> rows = tableRows(readFile(folder + "/table.tsv"));
  ASSERT_EQ(rows.size(), 37u);
  struct Printed {
    int score;
    const char* column;
    double equated;
    double half;  // half a unit of the last printed digit
  };
  const Printed printed[] = {
      {7, "true", 6.134, 5e-4},       {8, "true", 7.187, 5e-4},       {9, "true", 8.396, 5e-4},
      {1, "observed", 0.6179, 5e-5}, {5, "observed", 4.5033, 5e-5}, {9, "observed", 8.6623, 5e-5},
  };
  for (const Printed& p : printed) {
    EXPECT_NEAR(value(rows[static_cast<std::size_t>(p.score)].at(p.column)), p.equated, p.half)
        << p.column << " " << p.score;
  }
  // The listing says how scores below the lower asymptotes and raw score 0 were treated.
  const std::string listing = readFile(folder + "/run.inp.out");
  EXPECT_NE(listing.find(kSectionHeading), std::string::npos);
  EXPECT_NE(listing.find("ts.low"), std::string::npos);
  EXPECT_NE(listing.find("At raw score 0 the formula gives -0.342808"), std::string::npos);
}

TEST(EquatingRun, JackknifeErrorsAgreeWithThePeerAndAreTheSameOnOneAndThreeThreads) {
  REQUIRE_FIXTURES(fixtures);
  const auto reference = referenceLines(fixtures + "/kb04_ms.jk.txt");
  std::map<int, std::vector<std::string>> errors;
  for (auto [at, end] = reference.equal_range("JK"); at != end; ++at) errors[std::stoi(at->second[0])] = at->second;
  std::string tables[2];
  const char* threads[] = {"1", "3"};
  for (int t = 0; t < 2; ++t) {
    const std::string folder = runCase(fixtures, "kb04_ms", "EQ BO MS SW 1 FI table.tsv\nJK", threads[t]);
    tables[t] = readFile(folder + "/table.tsv");
  }
  EXPECT_EQ(tables[1], tables[0]);
  const std::vector<TableRow> rows = tableRows(tables[0]);
  ASSERT_EQ(rows.size(), errors.size());
  for (const TableRow& row : rows) {
    const int score = std::stoi(row.at("score"));
    SCOPED_TRACE(score);
    EXPECT_NEAR(value(row.at("true_se")), value(errors.at(score)[1]), kPeerAgreement);
    // The peer fixes raw score 0 at 0, so its error there is 0.
    if (score > 0) {
      EXPECT_NEAR(value(row.at("observed_se")), value(errors.at(score)[2]), kPeerAgreement);
    }
  }
}

// A form equated to itself placed on another scale: the Old Form is the New Form at
// A = 2, B = -1 (values exact in float), so each table is the identity, for every model
// and layout, with and without category weights.
TEST(EquatingRun, AFormEquatedToItselfOnAnotherScaleGivesEveryScoreBack) {
  struct Case {
    const char* name;
    std::string control;
    const char* method;
    double tolerance;  // Mean/Sigma is exact here; Haebara's minimizer stops near (2, -1)
  };
  const Case cases[] = {
      {"DR", "MO DR NI 3\nNE DI\n1.0 -0.5 0.2\n1.5 0.25 0.1\n0.5 1.0 0.25\n"
             "OL DI\n0.5 -2.0 0.2\n0.75 -0.5 0.1\n0.25 1.0 0.25\n", "MS", 1e-9},
      // GR in IS, categories weighed 0, 1, 3.
      {"GR", "MO GR NI 3\nNC AL 3\nNE IS DI\n1.0 -1.0 0.5\n1.5 -0.5 1.0\n0.5 0.0 1.5\n"
             "OL IS DI\n0.5 -3.0 0.0\n0.75 -2.0 1.0\n0.25 -1.0 2.0\nCW AL ( 0 1 3 )\n", "MS", 1e-9},
      // PC in LC: b goes to 2 b - 1, each c to 2 c.
      {"PC", "MO PC NI 3\nNC AL 3\nNE LC DI\n1.0 0.0 -0.5 0.5\n1.5 0.5 -1.0 1.0\n0.5 -0.5 0.25 -0.25\n"
             "OL LC DI\n0.5 -1.0 -1.0 1.0\n0.75 0.0 -2.0 2.0\n0.25 -2.0 0.5 -0.5\n", "MS", 1e-9},
      // NR: slopes a / 2, intercepts c + a / 2.
      {"NR", "MO NR NI 2\nNC AL 3\nNE DI\n-1.0 0.0 1.0 0.0 0.5 -0.5\n-1.5 0.5 1.0 0.25 -0.25 0.0\n"
             "OL DI\n-0.5 0.0 0.5 -0.5 0.5 0.0\n-0.75 0.25 0.5 -0.5 0.0 0.5\n", "HA", 1e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder();
    const ProgramRun run =
        runControlText(folder, c.control + "EQ BO " + c.method + " FI table.tsv\nBY\n");
    ASSERT_EQ(run.status, 0) << run.console;
    const std::vector<TableRow> rows = tableRows(readFile(folder + "/table.tsv"));
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(value(rows[0].at("A")), 2.0, c.tolerance);
    EXPECT_NEAR(value(rows[0].at("B")), -1.0, c.tolerance);
    const bool weighted = std::string(c.name) == "GR";
    for (const TableRow& row : rows) {
      const double score = std::stod(row.at("score"));
      SCOPED_TRACE(score);
      EXPECT_NEAR(value(row.at("true")), score, c.tolerance);
      // Weights 0, 1, 3 on three items leave raw score 8 without a pattern: f(8) = 0, so
      // P(8) = F(7) = G(8) and the first y with G(y) > P(8) is 9, which gives 9 - 1/2.
      const double expected = weighted && score == 8.0 ? 8.5 : score;
      EXPECT_NEAR(value(row.at("observed")), expected, c.tolerance);
    }
    if (weighted) {
      EXPECT_EQ(rows.back().at("score"), "9");
    }
  }
}

// A mixed form equated to itself placed at A = 2, B = -1: every score comes back, each item
// scored by its own model; a New item without a partner on the Old Form, and an MC item
// among the others, are refused or kept as the forms say.
TEST(EquatingRun, AMixedFormEquatedToItselfOnAnotherScaleGivesEveryScoreBack) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/new.par",
            "D1 DR 1.0 -0.5 0.2\nG1 GR 1.0 -1.0 0.5\nP1 PC 1.5 -0.5 1.0\n"
            "D2 DR 1.5 0.25 0.1\nN1 NR -1.0 0.0 1.0 0.0 0.5 -0.5\n");
  // In another order: DR and GR a / 2 and 2 b - 1, PC steps 2 b - 1, NR a / 2 and c + a / 2.
  writeFile(folder + "/old.par",
            "N1 NR -0.5 0.0 0.5 -0.5 0.5 0.0\nD2 DR 0.75 -0.5 0.1\nG1 GR 0.5 -3.0 0.0\n"
            "D1 DR 0.5 -2.0 0.2\nP1 PC 0.75 -2.0 1.0\n");
  const std::string control = "MO MX\nNI 5\nNE IS ID new.par\nOL IS ID old.par\nEQ BO HA FI table.tsv\nBY\n";
  std::string listing;
  const ProgramRun run = runControlText(folder, control, &listing);
  ASSERT_EQ(run.status, 0) << run.console;
  const std::vector<TableRow> rows = tableRows(readFile(folder + "/table.tsv"));
  ASSERT_EQ(rows.size(), 9u);  // 0 ... 1 + 2 + 2 + 1 + 2
  EXPECT_NEAR(value(rows[0].at("A")), 2.0, 1e-5);
  EXPECT_NEAR(value(rows[0].at("B")), -1.0, 1e-5);
  for (const TableRow& row : rows) {
    const double score = std::stod(row.at("score"));
    SCOPED_TRACE(score);
    EXPECT_NEAR(value(row.at("true")), score, 1e-5);
    EXPECT_NEAR(value(row.at("observed")), score, 1e-5);
  }
  // Scores below the two DR asymptotes (0.3) follow the line; the note on NR is there.
  EXPECT_EQ(rows[0].at("rule"), "low");
  EXPECT_NE(listing.find("NR categories are scored 0 ... K-1"), std::string::npos);

  // An MC item in a mixed form has no scores to equate.
  writeFile(folder + "/new.par", readFile(folder + "/new.par") + "M1 MC 0.1 0.2 0.3 -0.1 0.2 -0.1 0.5 0.5\n");
  writeFile(folder + "/old.par", readFile(folder + "/old.par") + "M1 MC 0.1 0.2 0.3 -0.1 0.2 -0.1 0.5 0.5\n");
  const ProgramRun refused = runControlText(folder, "MO MX\nNI 6\nNE IS ID new.par\nOL IS ID old.par\nEQ TS HA\nBY\n");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.console.find("EQ cannot equate MC items"), std::string::npos) << refused.console;
}

// Two DR items on each form; option text added before BY.
const std::string kTwoItems =
    "MO DR NI 3\nNE DI\n1.0 -0.5 0.2\n1.2 0.0 0.1\n0.8 0.6 0.2\n"
    "OL DI\n1.1 -0.7 0.2\n1.3 -0.2 0.1\n0.9 0.4 0.2\n";

TEST(EquatingRun, RefusalsNameWhatIsWrong) {
  struct Case {
    const char* name;
    std::string control;
    const char* message;
  };
  const std::string mc = exampleFile("mc_example.inp");
  const std::string graded = exampleFile("gr_example.inp");
  const Case cases[] = {
      {"MC items", withOptions(mc, "EQ TS"), "EQ cannot equate MC items"},
      {"synthetic weight above 1", kTwoItems + "EQ OS SW 1.5\nBY\n",
       "so it must be from 0 to 1, but it is 1.5."},
      {"no table word", kTwoItems + "EQ MS\nBY\n", "Check the keyword under the EQ (TS, OS or BO)"},
      {"a table of more than 100000 rows",
       withOptions(graded, "CW AL ( 0 1 2 20000 )\nEQ TS"),
       "EQ gives a row for each raw score, but the New Form's raw scores run from 0 to 120000,"},
      {"a table file in a folder that does not exist", kTwoItems + "EQ TS FI nodir/table.tsv\nBY\n",
       "Can't open file < nodir/table.tsv >"},
      {"observed scores with fractional weights", withOptions(graded, "CW AL ( 0 0.5 2 3 )\nEQ OS"),
       "EQ OS counts raw scores, so the category weights must be whole numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder();
    const ProgramRun run = runControlText(folder, c.control);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
  }
}

TEST(EquatingRun, AMethodWithoutConstantsIsLeftOutWithAWarning) {
  // One common item: Mean/Sigma has no constants, Haebara still has its table.
  const std::string control =
      "MO DR NI 1\nNE DI\n1.0 -0.5 0.2\nOL DI\n1.1 -0.7 0.2\nEQ TS MS HA\nRF run.json\nBY\n";
  const std::string folder = makeTempFolder();
  std::string listing;
  const ProgramRun run = runControlText(folder, control, &listing);
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_NE(listing.find("EQ asks for the Mean/Sigma constants, but that method has no solution"),
            std::string::npos);
  EXPECT_NE(listing.find("--- Haebara constants"), std::string::npos);
  const nlohmann::json results = nlohmann::json::parse(readFile(folder + "/run.json"));
  const nlohmann::json& equating = results.at("equating");
  EXPECT_EQ(equating.at("notApplied"), nlohmann::json::array({"meanSigma"}));
  ASSERT_EQ(equating.at("methods").size(), 1u);
  EXPECT_EQ(equating.at("methods")[0].at("trueScore").size(), 2u);
}

}  // namespace
}  // namespace varnik::testing
