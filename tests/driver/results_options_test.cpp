// Options RF, TP and RS through whole runs: the results file against the listing,
// the transformed New Form linked again, repeated random runs, refusals, failed runs
// and the one-step replacement of the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/program.h"
#include "platform/memory_file_system.h"
#include "platform/platform.h"
#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

using Json = nlohmann::json;

// The control text with the New Form read from a file in the layout its NE gave.
std::string withNewFormFile(const std::string& text, const std::string& file) {
  const std::size_t ne = text.find("\nNE ");
  const std::size_t lineEnd = text.find('\n', ne + 1);
  const std::size_t ol = text.find("\nOL ");
  std::string heading = text.substr(ne, lineEnd - ne);
  heading.replace(heading.rfind("DI"), 2, "FI " + file);
  return text.substr(0, ne) + heading + text.substr(ol);
}

std::string format(const char* formatText, ...) {
  char text[512];
  va_list args;
  va_start(args, formatText);
  std::vsnprintf(text, sizeof text, formatText, args);
  va_end(args);
  return text;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The New Form and Old Form rows of the n-th table under the heading (0 the first),
// as the words after their labels.
struct FormRows {
  std::vector<std::string> newForm;
  std::vector<std::string> oldForm;
};

std::vector<std::string> wordsAfter(const std::string& listing, std::size_t at, const char* label) {
  const std::size_t row = listing.find(label, at) + std::string(label).size();
  std::istringstream line(listing.substr(row, listing.find('\n', row) - row));
  std::vector<std::string> words;
  for (std::string word; line >> word;) words.push_back(word);
  return words;
}

FormRows tableRows(const std::string& listing, const char* heading, int n) {
  std::size_t at = listing.find(heading);
  for (int i = 0; i < n; ++i) at = listing.find(heading, at + 1);
  EXPECT_NE(at, std::string::npos) << heading << " " << n;
  if (at == std::string::npos) return {};
  return FormRows{wordsAfter(listing, at, "\nNew Form"), wordsAfter(listing, at, "\nOld Form")};
}

struct ModelCase {
  const char* example;
  const char* model;
  bool stockingLord;
  int slopeColumn;     // the slope quantity of the moments
  int locationColumn;  // the location quantity (b, b_jk or r_jk)
  int momentPass;      // NR and MC: the second pass holds the selected categories
  Json categoryCounts;
  Json momentCategories;
};

const std::vector<ModelCase>& modelCases() {
  static const std::vector<ModelCase> cases = {
      {"dr_example.inp", "DR", true, 0, 1, 0, nullptr, nullptr},
      {"gr_example.inp", "GR", true, 0, 1, 0, Json{4, 4, 4, 4, 4, 4}, nullptr},
      {"pc_example.inp", "PC", true, 0, 1, 0, Json{4, 4, 4, 4, 4, 4}, nullptr},
      {"nr_example.inp", "NR", false, 0, 2, 1, Json{3, 3, 3, 3, 3}, Json{1}},
      {"mc_example.inp", "MC", false, 0, 3, 1, Json{3, 3, 3, 3, 3}, Json{1, 2}},
  };
  return cases;
}

// The minimizer stops once the relative gradient is below eps^(1/3), about 6e-6; on
// these criteria that leaves a solution uncertain in its fifth decimal, on the first
// run and on the second alike.
constexpr double kCurveTolerance = 1e-4;
// The moment solutions follow from means and deviations of floats read back from nine
// digits: exact but for the rounding of those floats.
constexpr double kMomentTolerance = 1e-6;

TEST(TransformedParametersRun, LinkingTheTransformedNewFormAgainGivesTheIdentity) {
  const char* methods[] = {"MM", "MS", "HA", "SL"};
  const char* fields[] = {"meanMean", "meanSigma", "haebara", "stockingLord"};
  for (const ModelCase& c : modelCases()) {
    SCOPED_TRACE(c.example);
    const std::string folder = makeTempFolder();
    const std::string text = exampleFile(c.example);
    // From New to Old only: the other direction sums over the New grid, which stays
    // on the New Form's own scale and so moves the minimum.
    const std::string symmetry = c.stockingLord ? "SY NO NO" : "SY NO";
    std::string options = symmetry + " RF first.json";
    const int methodCount = c.stockingLord ? 4 : 3;
    for (int m = 0; m < methodCount; ++m) {
      options += std::string(" TP ") + methods[m] + " " + methods[m] + ".par";
    }
    ASSERT_EQ(runControlText(folder, withOptions(text, options), nullptr, "first.inp").status, 0);
    const Json first = Json::parse(readFile(folder + "/first.json"));

    EXPECT_EQ(first["model"], c.model);
    EXPECT_EQ(first["categoryCounts"], c.categoryCounts);
    EXPECT_EQ(first["momentCategories"], c.momentCategories);
    EXPECT_EQ(first["criteria"]["stockingLord"].is_null(), !c.stockingLord);
    EXPECT_EQ(first["methods"]["stockingLord"]["applied"], c.stockingLord);
    ASSERT_EQ(first["transformedParameters"].size(), static_cast<std::size_t>(methodCount));
    for (const Json& file : first["transformedParameters"]) {
      EXPECT_TRUE(file["written"].get<bool>());
    }

    for (int m = 0; m < methodCount; ++m) {
      SCOPED_TRACE(methods[m]);
      const std::string again = withOptions(withNewFormFile(text, std::string(methods[m]) + ".par"),
                                            symmetry + " RF again.json");
      std::string listing;
      ASSERT_EQ(runControlText(folder, again, &listing, "again.inp").status, 0);
      const Json solution = Json::parse(readFile(folder + "/again.json"))["methods"][fields[m]];
      const double tolerance = m < 2 ? kMomentTolerance : kCurveTolerance;
      EXPECT_NEAR(solution["A"].get<double>(), 1.0, tolerance);
      EXPECT_NEAR(solution["B"].get<double>(), 0.0, tolerance);
      if (m >= 2) {
        // The same problem on another scale: the same lowest value, but for the floats'
        // rounding of the transformed parameters and the two stopping points.
        const double before = first["methods"][fields[m]]["criterion"].get<double>();
        EXPECT_NEAR(solution["criterion"].get<double>(), before, 1e-5 * before);
        continue;
      }
      // Mean/Mean matches the slope and location means, Mean/Sigma the location's
      // mean and deviation: those columns of the New Form now read as the Old Form's.
      const FormRows means = tableRows(listing, "===[Item Parameter Means]===", c.momentPass);
      const FormRows deviations =
          tableRows(listing, "===[Item Parameter Standard Deviations]===", c.momentPass);
      const std::size_t location = static_cast<std::size_t>(c.locationColumn);
      ASSERT_GT(means.newForm.size(), location);
      EXPECT_EQ(means.newForm[location], means.oldForm[location]);
      if (m == 0) {
        const std::size_t slope = static_cast<std::size_t>(c.slopeColumn);
        EXPECT_EQ(means.newForm[slope], means.oldForm[slope]);
      } else {
        EXPECT_EQ(deviations.newForm[location], deviations.oldForm[location]);
      }
    }
  }
}


// A folder with the examples' item-parameter files, for the options example.
std::string folderWithParameterFiles() {
  const std::string folder = makeTempFolder();
  for (const char* name : {"gr_new.par", "gr_old.par"}) {
    writeFile(folder + "/" + name, exampleFile(name));
  }
  return folder;
}

double value(const Json& number) { return number.get<double>(); }

// The columns a solution row shows after its number, method and mark.
std::string solutionColumns(const Json& start, const Json& record) {
  return format("  %5.1f %5.1f %9f %9f %4d %5d  %9f %9f %13.10f", value(start["A"]),
                value(start["B"]), value(record["A"]), value(record["B"]),
                record["iterations"].get<int>(), record["terminationCode"].get<int>(),
                value(record["gradient"]["A"]), value(record["gradient"]["B"]),
                value(record["criterion"]));
}

TEST(ResultsFileRun, NumbersAreTheListingsUnrounded) {
  const std::string folder = folderWithParameterFiles();
  std::string listing;
  ASSERT_EQ(runControlText(folder, withOptions(exampleFile("options_example.inp"), "RS 31 RF run.json"),
                           &listing, "run.inp")
                .status,
            0);
  const std::string history = readFile(folder + "/options_example.his");
  const Json results = Json::parse(readFile(folder + "/run.json"));

  EXPECT_EQ(results["program"], (Json{{"name", "VARNIK"}, {"version", "1.0"}}));
  EXPECT_EQ(results["completed"], true);
  EXPECT_EQ(results["controlFile"], "run.inp");
  EXPECT_EQ(results["listingFile"], "run.inp.out");
  EXPECT_EQ(results["itemCount"], 6);
  EXPECT_EQ(value(results["scaleConstant"]), static_cast<double>(1.7f));
  EXPECT_EQ(results["start"], (Json{{"A", 1.0}, {"B", 0.0}}));
  EXPECT_EQ(results["iterationLimit"], 30);
  EXPECT_EQ(results["randomSeed"], (Json{{"seed", 31}, {"source", "RS"}}));
  EXPECT_EQ(results["criteria"]["haebara"], (Json{{"symmetry", "BI"}, {"standardize", true}}));
  EXPECT_EQ(results["criteria"]["stockingLord"], (Json{{"symmetry", "NO"}, {"standardize", true}}));
  EXPECT_EQ(results["warnings"], Json::array());

  // Grids: the option listing's rows, the range of the points and the sum of the weights.
  struct GridCase {
    const char* form;
    const char* kind;
    int count;
  };
  for (const GridCase& g : {GridCase{"new", "PN", 21}, GridCase{"old", "SE", 9}}) {
    SCOPED_TRACE(g.form);
    const Json& grid = results["grids"][g.form];
    EXPECT_EQ(grid["kind"], g.kind);
    ASSERT_EQ(grid["count"], g.count);
    ASSERT_EQ(grid["points"].size(), static_cast<std::size_t>(g.count));
    double sum = 0.0;
    double lowest = value(grid["points"][0]);
    double highest = lowest;
    for (int k = 0; k < g.count; ++k) {
      const double point = value(grid["points"][k]);
      const double weight = value(grid["weights"][k]);
      EXPECT_TRUE(contains(listing, format("\n   #%04d: %14.5E     %14.5E", k + 1, point, weight)))
          << k;
      // Each is a float, as the grid holds it.
      EXPECT_EQ(point, static_cast<double>(static_cast<float>(point)));
      sum += weight;
      lowest = std::min(lowest, point);
      highest = std::max(highest, point);
    }
    EXPECT_EQ(value(grid["weightSum"]), sum);
    EXPECT_EQ(grid["range"], (Json{lowest, highest}));
  }

  // Moment rows with their plug-in values, and the final summary of all four methods.
  const Json& methods = results["methods"];
  for (const char* method : {"meanMean", "meanSigma"}) {
    const Json& m = methods[method];
    EXPECT_TRUE(contains(listing, format("\n%s    %9f  %9f    %13.10f    %13.10f",
                                         std::string(method) == "meanMean" ? "MM" : "MS",
                                         value(m["A"]), value(m["B"]), value(m["haebara"]),
                                         value(m["stockingLord"]))))
        << method;
  }
  const struct {
    const char* field;
    const char* label;
  } rows[] = {{"meanMean", "Mean/Mean      "},
              {"meanSigma", "Mean/Sigma     "},
              {"haebara", "Haebara        "},
              {"stockingLord", "Stocking-Lord  "}};
  for (const auto& row : rows) {
    const Json& m = methods[row.field];
    EXPECT_TRUE(m["applied"].get<bool>());
    const std::string shown = format("%9f   %9f", value(m["A"]), value(m["B"]));
    EXPECT_TRUE(contains(listing, "\n" + std::string(row.label) + shown)) << row.field;
    // Unrounded: more than the six decimals shown.
    EXPECT_NE(value(m["A"]), std::stod(format("%.6f", value(m["A"])))) << row.field;
  }

  // With the search run, the curve methods hold its lowest solutions: the rows of the
  // search's final solutions; the minima begin with the first solutions' rows.
  const Json& search = results["search"];
  EXPECT_EQ(search["count"], 20);
  EXPECT_EQ(search["history"], "FI");
  EXPECT_EQ(search["historyFile"], "options_example.his");
  const char* labels[] = {"HA", "SL"};
  const char* fields[] = {"haebara", "stockingLord"};
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(fields[m]);
    const Json& track = search[fields[m]];
    const Json& best = track["best"];
    EXPECT_EQ(methods[fields[m]]["source"], "search");
    for (const char* field : {"A", "B", "iterations", "terminationCode", "gradient", "criterion"}) {
      EXPECT_EQ(methods[fields[m]][field], best[field]) << field;
    }
    EXPECT_EQ(value(methods[fields[m]]["criterion"]), value(methods[fields[m]][fields[m]]));
    EXPECT_TRUE(contains(history, format("\n%04d  %s  ", best["start"].get<int>(), labels[m]) +
                                      solutionColumns(best["startPoint"], best)));
    const Json& first = track["minima"][0];
    EXPECT_TRUE(first["firstSolution"].get<bool>());
    EXPECT_TRUE(contains(listing, format("%9f %9f", value(first["A"]), value(first["B"]))));
    EXPECT_TRUE(contains(listing, format("%13.10f", value(first["criterion"]))));
    // Every run that ended with code 1 met exactly one of the minima.
    int hits = 0;
    for (const Json& minimum : track["minima"]) hits += minimum["hits"].get<int>();
    EXPECT_EQ(hits, track["terminationCounts"][0].get<int>());
  }
  const Json& ha = search["haebara"];
  const Json& sl = search["stockingLord"];
  for (int code = 1; code <= 5; ++code) {
    EXPECT_TRUE(contains(history, format("\nFrequency of Termcode %d: HA = %04d   SL = %04d", code,
                                         ha["terminationCounts"][code - 1].get<int>(),
                                         sl["terminationCounts"][code - 1].get<int>())));
  }
  EXPECT_TRUE(
      contains(history, format("\nNumber of Possible Other Local Minima: HA = %04d   SL = %04d",
                               static_cast<int>(ha["minima"].size()) - 1,
                               static_cast<int>(sl["minima"].size()) - 1)));
}


// With ID blocks the results file names the linked items and the common items EX left out;
// without them both are null.
TEST(ResultsFileRun, ExcludedItemsAreTheCommonItemsEXLeftOut) {
  // id_example.inp: the six items common to id_new.par and id_old.par, in the Old file's
  // order, are MATH01 to MATH06.
  const std::string all = exampleFile("id_example.inp");
  std::string fewer = all;
  fewer.replace(fewer.find("\nNI 6\n"), 6, "\nNI 3\n");
  struct Case {
    const char* name;
    std::string control;
    std::string options;
    int itemCount;
    Json identifiers;
    Json excluded;
  };
  const Case cases[] = {
      {"no EX", all, "RF r.json", 6,
       Json{"MATH01", "MATH02", "MATH03", "MATH04", "MATH05", "MATH06"}, Json::array()},
      // As given, a repeated identifier once, and a second EX adding to the first.
      {"two EX", fewer, "EX MATH04 MATH02 MATH04 /\nEX MATH06 /\nRF r.json", 3,
       Json{"MATH01", "MATH03", "MATH05"}, Json{"MATH04", "MATH02", "MATH06"}},
      {"DI blocks", exampleFile("gr_example.inp"), "RF r.json", 6, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder();
    for (const char* name : {"id_new.par", "id_old.par"}) writeFile(folder + "/" + name, exampleFile(name));
    const ProgramRun run = runControlText(folder, withOptions(c.control, c.options));
    ASSERT_EQ(run.status, 0) << run.console;
    const Json results = Json::parse(readFile(folder + "/r.json"));
    EXPECT_EQ(results["itemCount"], c.itemCount);
    EXPECT_EQ(results["itemIdentifiers"], c.identifiers);
    EXPECT_EQ(results["excludedItems"], c.excluded);
  }
}

// A GR run that draws twice: an RU grid for the New Form and a 100-start search.
std::string randomRun(const std::string& seedOption) {
  return withOptions(exampleFile("gr_example.inp"),
                     seedOption + "\nND 15 RU -3 3\nLM 1 0 / 100 0.6 0.001 FI run.his\nFO run.fin\n"
                                  "RF run.json");
}

struct RandomOutputs {
  std::string listing;
  std::string history;
  std::string final;
  std::string results;
};

RandomOutputs runRandom(const std::string& seedOption, long long clock) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/run.inp", randomRun(seedOption));
  EXPECT_EQ(runProgramIn(folder, {"run.inp"}, "", clock).status, 0);
  return RandomOutputs{readFile(folder + "/run.inp.out"), readFile(folder + "/run.his"),
                       readFile(folder + "/run.fin"), readFile(folder + "/run.json")};
}

// The start points of the history's rows, in order (the summary after them excluded).
std::vector<std::string> startPoints(const std::string& history) {
  std::vector<std::string> starts;
  for (const std::string& line : splitLines(history.substr(0, history.find("[Summary")))) {
    if (line.size() > 20 && line.compare(4, 4, "  HA") == 0 && line[0] != ' ') {
      starts.push_back(line.substr(10, 12));
    }
  }
  return starts;
}

TEST(RandomSeedRun, TheSameSeedRepeatsEveryOutputAndAnotherSeedDrawsOtherStarts) {
  // The clock differs between the two runs; the seed alone decides.
  const RandomOutputs first = runRandom("RS 4242", 1000000000LL);
  const RandomOutputs second = runRandom("RS 4242", 1700000000LL);
  EXPECT_TRUE(sameText(second.listing, first.listing));
  EXPECT_TRUE(sameText(second.history, first.history));
  EXPECT_EQ(second.final, first.final);
  EXPECT_EQ(second.results, first.results);
  EXPECT_TRUE(contains(first.listing, "\nRS 4242\n"));
  EXPECT_EQ(startPoints(first.history).size(), 100u);

  const RandomOutputs other = runRandom("RS 4243", 1000000000LL);
  const std::vector<std::string> starts = startPoints(first.history);
  const std::vector<std::string> otherStarts = startPoints(other.history);
  ASSERT_EQ(otherStarts.size(), starts.size());
  int same = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) same += starts[i] == otherStarts[i] ? 1 : 0;
  EXPECT_LT(same, 5);
  EXPECT_NE(Json::parse(other.results)["grids"]["new"]["points"],
            Json::parse(first.results)["grids"]["new"]["points"]);
}

TEST(RandomSeedRun, TheClocksSeedIsRecordedAndRsRepeatsIt) {
  const long long clock = 4000000000LL;  // beyond the seed range: taken modulo 2147483647
  const RandomOutputs fromClock = runRandom("", clock);
  const Json recorded = Json::parse(fromClock.results)["randomSeed"];
  EXPECT_EQ(recorded, (Json{{"seed", clock % 2147483647LL}, {"source", "clock"}}));
  const RandomOutputs repeated =
      runRandom("RS " + std::to_string(recorded["seed"].get<long long>()), 1000000000LL);
  EXPECT_EQ(repeated.history, fromClock.history);
  Json results = Json::parse(repeated.results);
  EXPECT_EQ(results["randomSeed"]["source"], "RS");
  results["randomSeed"]["source"] = "clock";
  EXPECT_EQ(results, Json::parse(fromClock.results));
}


const std::string kDataError = "\n\nData Reading Error\n\n";
const std::string kSameOutputs = "\nThis file name must be different from other output file names!";
const std::string kSameInputOutput =
    "\nInput file name must be different from Output file name.\n\n";

std::string drControl(const std::string& options,
                      const char* model = "MO DR NI 1 NE DI 1 0 0 OL DI 1 0 0") {
  return std::string(model) + "\n" + options + "\nBY\n";
}

TEST(LaterOptionsRun, RefusalsSayWhatIsWrongAndAFailedRunRecordsItAfterRf) {
  struct Case {
    std::string options;
    std::string console;
    bool failureRecord;  // r.json holds the failed run's record
    const char* model;
    bool closed = true;  // BY ends the control file
  };
  const char* dr = "MO DR NI 1 NE DI 1 0 0 OL DI 1 0 0";
  const char* nr = "MO NR NI 1 NC AL 2 NE DI 1 -1 0 0 OL DI 1 -1 0 0";
  const std::string seedRange =
      kDataError + "The seed after RS must be from 1 to 2147483646, but it is ";
  const std::vector<Case> cases = {
      {"RS 0", seedRange + "0.", false, dr},
      {"RS -3", seedRange + "-3.", false, dr},
      {"RS 2147483647", seedRange + "2147483647.", false, dr},
      {"RS 1.5", kDataError + "Expected an integer for the seed of option RS, but read \"1.5\"",
       false, dr},
      {"RF r.json ND 3 RU -1 1 RS 9",
       kDataError + "RS must come before the ND or OD option that draws a random grid (RN or RU),"
                    " but such a grid was drawn above it.",
       true, dr},
      {"TP XX a.par", kDataError + "Check the keyword under the TP (MM, MS, HA or SL)", false, dr},
      {"TP SL a.par",
       kDataError + "The NR model has no Stocking-Lord method; give TP with MM, MS or HA.", false,
       nr},
      // The control file ends (drControl's BY would be read as the name).
      {"RF r.json TP HA",
       kDataError + "Expected a file name after TP HA, but the control file ended", true, dr,
       false},
      {"RF run.inp.out", kSameOutputs, false, dr},
      {"RF ./run.inp", kSameInputOutput, false, dr},
      {"RF r.json TP HA r.json", kSameOutputs, true, dr},
      {"TP MM x.par TP MS ./x.par", kSameOutputs, false, dr},
      {"LM 1 0 / 2 0.5 0.001 FI r.json RF r.json", kSameOutputs, false, dr},
      {"RF r.json FO r.json", kSameOutputs, true, dr},
      // A grid file named after RF is read, then RF is refused and the file left alone.
      {"RF g.txt OD 2 SE FI g.txt", kSameInputOutput, false, dr},
      {"LP 0 1", kDataError + "The p of option LP for Haebara must be above 0 and at most 2 (2 is "
                              "the squared difference), but it is 0.", false, dr},
      {"LP 1 2.5", kDataError + "The p of option LP for Stocking-Lord must be above 0 and at most 2 "
                                "(2 is the squared difference), but it is 2.5.", false, dr},
      {"LP one", kDataError + "Expected a number for the p of option LP for Haebara, but read \"one\"",
       false, dr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string folder = makeTempFolder();
    const std::string grid = "-1 1 1 1\n";
    writeFile(folder + "/g.txt", grid);
    const ProgramRun run = runControlText(
        folder, c.closed ? drControl(c.options, c.model) : std::string(c.model) + " " + c.options);
    EXPECT_EQ(run.status, 1);
    // Errors found while reading also say where reading stopped.
    EXPECT_EQ(run.console.rfind(c.console, 0), 0u) << run.console;
    EXPECT_EQ(readFile(folder + "/g.txt"), grid);
    EXPECT_EQ(fileExists(folder + "/r.json"), c.failureRecord);
    if (c.failureRecord) {
      EXPECT_EQ(Json::parse(readFile(folder + "/r.json"))["completed"], false);
    }
    for (const char* name : {"a.par", "x.par"}) {
      EXPECT_FALSE(fileExists(folder + "/" + name)) << name;
    }
  }
}

TEST(LaterOptionsRun, RsRfAndTpDoNotCountTowardTheTwelveOptions) {
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "IT 20 ";
  struct Case {
    std::string options;
    bool read;  // RF, TP and RS were read
  };
  const Case cases[] = {
      {"IT 20 IT 20 IT 20 IT 20 IT 20 IT 20 RF r.json IT 20 IT 20 IT 20 IT 20 IT 20 TP HA h.par "
       "RS 5 IT 20",
       true},
      // After the twelfth the section has ended: the rest is never read.
      {twelve + "RF r.json TP HA h.par RS 5 BY", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string folder = makeTempFolder();
    std::string listing;
    const ProgramRun run = runControlText(
        folder,
        "MO DR NI 2 NE DI 1 0 0.2 1.2 0.5 0.1 OL DI 1 0.1 0.2 1.1 0.4 0.1\n" + c.options + "\n",
        &listing);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(fileExists(folder + "/r.json"), c.read);
    EXPECT_EQ(fileExists(folder + "/h.par"), c.read);
    for (const char* echo : {"\nRF r.json", "\nTP HA h.par", "\nRS 5"}) {
      EXPECT_EQ(contains(listing, echo), c.read) << echo;
    }
  }
}

TEST(LaterOptionsRun, TheOptionListingShowsThemOnlyWhenGiven) {
  const std::string folder = makeTempFolder();
  std::string listing;
  ASSERT_EQ(
      runControlText(folder, drControl("OP RS 77 RF r.json TP SL s.par TP MM m.par"), &listing)
          .status,
      0);
  EXPECT_TRUE(contains(listing,
                       "\n12. FO: [DEFAULT] NONE "
                       "\n13. RS: random seed = 77"
                       "\n14. RF: ** Results are saved in a file: < r.json > **"
                       "\n15. TP: ** Transformed New Form parameters are saved in files: **"
                       "\n        MM: < m.par >"
                       "\n        SL: < s.par >\n"));
  ASSERT_EQ(runControlText(folder, drControl("OP"), &listing).status, 0);
  EXPECT_TRUE(contains(listing, "\n12. FO: [DEFAULT] NONE \n"));
  EXPECT_FALSE(contains(listing, "13. RS"));
}

// Every value of the tree is text, a truth value or null.
bool holdsNoNumber(const Json& json) {
  if (json.is_number()) return false;
  if (!json.is_structured()) return true;
  for (const Json& element : json) {
    if (!holdsNoNumber(element)) return false;
  }
  return true;
}

TEST(ResultsFileRun, AFailedRunLeavesCompletedFalseTheMessageAndNoNumbers) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/r.json", "previous");
  const ProgramRun run =
      runControlText(folder, drControl("CW AL ( 0 1 ) RF r.json TP HA h.par SC x"));
  EXPECT_EQ(run.status, 1);
  const Json results = Json::parse(readFile(folder + "/r.json"));
  std::vector<std::string> keys;
  for (const auto& field : results.items()) keys.push_back(field.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"completed", "controlFile", "error", "listingFile",
                                            "program", "warnings"}));
  EXPECT_EQ(results["completed"], false);
  EXPECT_EQ(results["error"],
            "Data Reading Error\n\nExpected a number for the scaling constant of option SC, but "
            "read \"x\""
            "\nReading stopped at line 2 of the control file.");
  EXPECT_EQ(results["warnings"],
            (Json{"CW is used only for GR and PC models. This option is ignored."}));
  EXPECT_TRUE(holdsNoNumber(results));
  EXPECT_FALSE(fileExists(folder + "/h.par"));

  // Before RF is read the run cannot know the file: it stays as it was.
  writeFile(folder + "/r.json", "previous");
  EXPECT_EQ(runControlText(folder, drControl("SC x RF r.json")).status, 1);
  EXPECT_EQ(readFile(folder + "/r.json"), "previous");
}

long long fixedClock() { return 1000000000LL; }

// What one run in memory leaves, with every file the program wrote.
struct MemoryRun {
  int status = 0;
  std::string console;
  std::map<std::string, std::string> files;
};

MemoryRun runInMemory(MemoryFileSystem& files, const std::string& control) {
  files.add("run.inp", control);
  StringOutput console;
  StringInput input("");
  Platform platform{console, input, files, &fixedClock};
  MemoryRun run;
  run.status = runProgram({"run.inp"}, platform);
  run.console = console.text();
  run.files = files.files();
  return run;
}

TEST(ResultsFileRun, AFailedWriteOfAnyOutputLeavesNoCompletedRecord) {
  const std::string control = drControl("RF r.json TP HA h.par");
  struct Case {
    const char* failing;
    std::size_t capacity;  // bytes written before the failure
    bool record;           // r.json holds the failed run's record
  };
  for (const Case& c :
       {Case{"run.inp.out", 100, true}, Case{"h.par", 5, true}, Case{"r.json", 100, false}}) {
    SCOPED_TRACE(c.failing);
    MemoryFileSystem files;
    files.failWrites(c.failing, c.capacity);
    const MemoryRun run = runInMemory(files, control);
    EXPECT_EQ(run.status, 1);
    const std::string message =
        std::string("Can't write output file \"") + c.failing + "\": No space left on device";
    EXPECT_TRUE(contains(run.console, message)) << run.console;
    EXPECT_EQ(run.files.count("h.par"), 0u);
    ASSERT_EQ(run.files.count("r.json"), c.record ? 1u : 0u);
    if (c.record) {
      const Json results = Json::parse(run.files.at("r.json"));
      EXPECT_EQ(results["completed"], false);
      EXPECT_EQ(results["error"], message);
    }
  }
}

// Output files that report each step, so that a test sees when a file takes its name.
class WatchedFiles : public FileSystem {
public:
  std::unique_ptr<TextInput> openRead(const std::string& name) override {
    return files.openRead(name);
  }
  std::unique_ptr<OutputFile> openWrite(const std::string& name) override {
    std::unique_ptr<OutputFile> file = files.openWrite(name);
    if (!file) return file;
    return std::make_unique<Watched>(std::move(file), name, *this);
  }
  bool sameFile(const std::string& first, const std::string& second) override {
    return files.sameFile(first, second);
  }

  MemoryFileSystem files;
  std::vector<std::string> events;

private:
  class Watched : public OutputFile {
  public:
    Watched(std::unique_ptr<OutputFile> file, std::string name, WatchedFiles& owner)
        : file_(std::move(file)), name_(std::move(name)), owner_(owner) {}
    void write(const char* data, std::size_t size) override {
      text_.append(data, size);
      file_->write(data, size);
    }
    int error() const override { return file_->error(); }
    bool sync() override {
      owner_.events.push_back("sync " + name_);
      return file_->sync();
    }
    bool close() override {
      owner_.events.push_back("close " + name_);
      return file_->close();
    }
    bool publish() override {
      // The name still holds nothing of the new file, which is whole by now.
      const bool present = owner_.files.files().count(name_) != 0;
      const bool whole = name_ != "r.json" || Json::accept(text_);
      const bool completed = name_ == "r.json" && whole && Json::parse(text_)["completed"] == true;
      owner_.events.push_back("publish " + name_ + (present ? " over a file" : "") +
                              (whole ? "" : " half") + (completed ? " completed" : ""));
      return file_->publish();
    }

  private:
    std::unique_ptr<OutputFile> file_;
    std::string name_;
    WatchedFiles& owner_;
    std::string text_;
  };
};

TEST(ResultsFileRun, FilesTakeTheirNamesWholeAndOnlyOnceTheRunIsComplete) {
  WatchedFiles watched;
  watched.files.add("r.json", "previous");
  watched.files.add("run.inp", drControl("RF r.json TP HA h.par"));
  StringOutput console;
  StringInput input("");
  Platform platform{console, input, watched, &fixedClock};
  ASSERT_EQ(runProgram({"run.inp"}, platform), 0);
  // Every file is written out before any takes its name (the listing stays open, for a
  // report of a failure still to come). The results file first says that the run did
  // not complete, and says that it did only after the others took their names; the
  // listing comes last.
  EXPECT_EQ(watched.events,
            (std::vector<std::string>{"close h.par", "close r.json", "sync run.inp.out",
                                      "publish r.json over a file", "publish h.par",
                                      "publish r.json over a file completed",
                                      "publish run.inp.out"}));
  EXPECT_EQ(Json::parse(watched.files.files().at("r.json"))["completed"], true);
}

TEST(ResultsFileRun, WarningsAreTheRunsOwnAndAMethodNotAppliedWritesNoFile) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/m.par", "previous");
  std::string listing;
  // The Old Form's slopes are all zero: Mean/Mean cannot be applied.
  const ProgramRun run = runControlText(
      folder,
      drControl("CW AL ( 0 1 ) TP MM m.par TP MS s.par RF r.json",
                "MO DR NI 2 NE DI 1 0 0.2 1.2 0.5 0.1 OL DI 0 0.1 0.2 0 0.4 0.1"),
      &listing);
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(readFile(folder + "/m.par"), "previous");
  EXPECT_TRUE(fileExists(folder + "/s.par"));
  EXPECT_TRUE(contains(listing, "\nMean/Sigma      saved in < s.par >"));
  const Json results = Json::parse(readFile(folder + "/r.json"));
  EXPECT_EQ(results["methods"]["meanMean"],
            (Json{{"applied", false}, {"A", nullptr}, {"B", nullptr}, {"haebara", nullptr},
                  {"stockingLord", nullptr}}));
  EXPECT_EQ(results["transformedParameters"],
            (Json{{{"method", "MM"}, {"file", "m.par"}, {"written", false}},
                  {{"method", "MS"}, {"file", "s.par"}, {"written", true}}}));

  const std::vector<std::string> warnings = results["warnings"].get<std::vector<std::string>>();
  for (const char* expected :
       {"CW is used only for GR and PC models. This option is ignored.",
        "Mean of a_j parameters on Old Form is a zero! Mean/Mean method cannot be applied!"
        " Solutions will be set to zeros.",
        "The Mean/Mean method was not applied, so TP MM writes no file < m.par >."}) {
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), expected), warnings.end()) << expected;
  }
  // Each is one the listing (or, for the ignored option, the console) shows, and the
  // listing shows no other.
  std::string shown;
  for (const std::string& line : splitLines(listing + "\n" + run.console)) {
    std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    shown += " " + line.substr(first);
  }
  std::size_t listed = 0;
  for (std::size_t at = listing.find("[Warning]"); at != std::string::npos;
       at = listing.find("[Warning]", at + 1)) {
    ++listed;
  }
  EXPECT_EQ(warnings.size(), listed + 1);
  for (const std::string& warning : warnings) EXPECT_TRUE(contains(shown, warning)) << warning;
}

// The TP warnings are paragraphs like the others: no line past 90 columns, and a file name
// in "< >" is never split.
TEST(ResultsFileRun, TheWarningsOfTpThatWritesNoFileKeepToNinetyColumns) {
  std::string listing;
  // Mean/Mean is not applied (Old slopes 0); Haebara stays at the start point (0, 0).
  const std::string longName = "the_mean_mean_transformed_new_form_parameters.par";
  const ProgramRun run = runControlText(
      makeTempFolder(),
      drControl("TP MM " + longName + " TP HA h.par ST 0 0 IT 0",
                "MO DR NI 2 NE DI 1 0 0.2 1.2 0.5 0.1 OL DI 0 0.1 0.2 0 0.4 0.1"),
      &listing);
  ASSERT_EQ(run.status, 0);
  const std::size_t section = listing.find("===[Transformed New Form Parameters (option TP)]===");
  ASSERT_NE(section, std::string::npos);
  const std::string text =
      listing.substr(section, listing.find("===[How to Read", section) - section);
  for (const std::string& line : splitLines(text)) {
    EXPECT_LE(line.size(), 90u) << line;
    EXPECT_TRUE(line.empty() || line.back() != '<') << line;
  }
  EXPECT_TRUE(contains(unwrapped(text), "\n[Warning] The Mean/Mean method was not applied, so TP"
                                         " MM writes no file < " + longName + " >.\n"))
      << text;
  EXPECT_TRUE(contains(unwrapped(text), "\n[Warning] The Haebara solution (slope 0, intercept 0)"
                                         " cannot transform the parameters, so TP HA writes no"
                                         " file < h.par >.\n"))
      << text;
}

TEST(ResultsFileRun, TextThatIsNoUtf8IsReplacedNotFatal) {
  // A file name in another encoding: JSON holds Unicode, so its stray byte becomes U+FFFD.
  MemoryFileSystem files;
  const MemoryRun run = runInMemory(files, drControl("RF r.json TP HA h\xff.par"));
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(run.files.count("h\xff.par"), 1u);
  const Json results = Json::parse(run.files.at("r.json"));
  EXPECT_EQ(results["transformedParameters"][0]["file"], "h\xef\xbf\xbd.par");
}

}  // namespace
}  // namespace varnik::testing
