// Item-parameter files as calibration programs write them (NE FX, BG, PS, CS), through
// whole runs and through the reader.
//
// The reference for each format and model is an ID file of the same items, worked out by
// hand from the format's own parameterization into VARNIK's (a, b, c; a and steps; slopes
// and intercepts) and its metric (slopes times D_file / D_run). The values are chosen so
// that every conversion is exact in binary, so the two runs store the same floats and
// their results files agree in every bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "input/identified_items.h"
#include "linking/transformed_parameters.h"
#include "input/reader_fixture.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

using Json = nlohmann::json;

// Right-justified in width columns, as a Fortran F or I field.
std::string field(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}
std::string padded(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// A BILOG-MG item record: name, subtest, intercept, SE, slope, SE, threshold, SE,
// dispersion, SE, asymptote, SE, drift, SE, one more field.
std::string bilogRecord(const std::string& name, const std::string& a, const std::string& b,
                        const std::string& c) {
  std::string line = padded(name, 8) + padded("TEST", 8);
  for (const char* value : {"0.0", "0.1", a.c_str(), "0.1", b.c_str(), "0.1", "1.0", "0.1", c.c_str(),
                                   "0.01", "0.0", "0.0", "0.0"}) {
    line += field(value, 10);
  }
  return line + "   1 1 1\n";
}
const std::string kBilogHeader = "BILOG-MG sample\n>SAVE PARM\n\n\n";

// A PARSCALE item line of a block: block name, categories, item name, slope, SE,
// location, SE, asymptote, SE.
std::string parscaleItem(const std::string& block, int categories, const std::string& name,
                         const std::string& a, const std::string& b, const std::string& c = "0.0") {
  std::string line = padded(block, 8) + field(std::to_string(categories), 5) + padded(name, 4);
  for (const std::string& value : {a, std::string("0.1"), b, std::string("0.1"), c, std::string("0.0")}) {
    line += field(value, 10);
  }
  return line + "\n";
}
std::string parscaleValues(const std::vector<std::string>& values) {
  std::string line;
  for (const std::string& value : values) line += field(value, 10);
  return line + "\n";
}
// Title lines, then the counts line: A8, blocks, items, model code, two more I5 fields.
std::string parscaleHead(int blocks, int items, int code) {
  return "PARSCALE sample\ntitle 2\n" + padded("COUNTS", 8) + field(std::to_string(blocks), 5) +
         field(std::to_string(items), 5) + field(std::to_string(code), 5) + field("1", 5) + field("0", 5) +
         "\n";
}

struct EquivalentCase {
  const char* name;
  const char* control;  // before "NE"
  const char* options;  // after the blocks, with "RF run.json BY"
  const char* word;     // FX, BG, PS or CS, and any words after the file name
  std::string source;   // the New Form as the calibration program writes it
  const char* asId;     // the same items as ID lines in the run's metric
  const char* oldId;    // the Old Form
  // Where given: what the results file says of the file's metric and the conversion.
  const char* metricSource = nullptr;
  double slopeFactor = 0.0;
};

// DR: Q1 a 1, b 0.5, c 0.2; Q2 0.75, -1, 0.25; Q3 1.5, 1.25, 0 in D = 2 (SC 2). In D = 1
// the slopes double; flexMIRT's intercept is -a b, its asymptote logit(c).
const char* const kDrId = "Q1 1 0.5 0.2\nQ2 0.75 -1 0.25\nQ3 1.5 1.25 0\n";
const char* const kDrOld = "Q3 1.3 1.6 0\nQ1 0.9 0.8 0.2\nQ2 0.7 -0.75 0.25\n";
// GR, 4 categories: G1 a 1, boundaries -1 0 1.5; G2 a 0.5, boundaries -0.5 0.5 1.
const char* const kGrId = "G1 1 -1 0 1.5\nG2 0.5 -0.5 0.5 1\n";
const char* const kGrOld = "G1 0.9 -0.7 0.3 1.8\nG2 0.45 -0.2 0.9 1.3\n";
// PC, 3 categories: P1 a 1, steps -0.5 0.5; P2 a 0.5, steps 0 1.
const char* const kPcId = "P1 1 -0.5 0.5\nP2 0.5 0 1\n";
const char* const kPcOld = "P1 0.9 -0.2 0.9\nP2 0.45 0.3 1.3\n";
// NR, 3 categories: N1 slopes 0 1.5 2, intercepts 0 1 0; N2 0 1.25 2, 0 0.5 -0.5 (D does
// not enter).
const char* const kNrId = "N1 0 1.5 2 0 1 0\nN2 0 1.25 2 0 0.5 -0.5\n";
const char* const kNrOld = "N1 0 1.25 2.25 0 1 0.5\nN2 0 1 1.5 0 0.75 -0.5\n";

// MX: the DR and GR items above, each line naming its model.
const char* const kMxId = "Q1 DR 1 0.5 0.2\nQ2 DR 0.75 -1 0.25\nG1 GR 1 -1 0 1.5\nG2 GR 0.5 -0.5 0.5 1\n";
const char* const kMxOld = "Q1 DR 0.9 0.8 0.2\nQ2 DR 0.7 -0.75 0.25\nG1 GR 0.9 -0.7 0.3 1.8\nG2 GR 0.45 -0.2 0.9 1.3\n";

std::vector<EquivalentCase> equivalentCases() {
  return {
      // flexMIRT 3PL: logit(0.2) = ln 0.25, logit(0.25) = ln(1/3); Q3 a 2PL (graded, 2 categories).
      {"FX DR", "MO DR NI 3", "SC 2", "FX",
       "1\tQ1\t1\t1\t1\t2\t-1.3862943611198906\t-1\t2\r\n"
       "1\tQ2\t1\t1\t1\t2\t-1.0986122886681098\t1.5\t1.5\r\n"
       "1\tQ3\t1\t1\t2\t2\t-3.75\t3\r\n"
       "0\tGroup1\t1\t1\t0\t0\t1\r\n",
       kDrId, kDrOld, "format", 0.5},
      // A second group's items are read with GP 2 (its slopes in D = 1 as well).
      {"FX DR GP 2", "MO DR NI 3", "SC 2", "FX GP 2",
       "1\tQ1\t1\t1\t1\t2\t0\t0\t1\n1\tQ1\t2\t1\t1\t2\t-1.3862943611198906\t-1\t2\n"
       "1\tQ2\t2\t1\t1\t2\t-1.0986122886681098\t1.5\t1.5\n1\tQ3\t2\t1\t2\t2\t-3.75\t3\n",
       kDrId, kDrOld},
      // mirt's IRT form with row names in the first column, in D = 1.
      {"CS DR", "MO DR NI 3", "SC 2", "CS",
       "\"\",\"a\",\"b\",\"g\",\"u\"\n\"Q1\",2,0.5,0.2,1\n\"Q2\",1.5,-1,0.25,1\nQ3,3,1.25,NA,1\n", kDrId, kDrOld},
      // BILOG-MG's slopes in its default D = 1.7, the run's.
      {"BG DR", "MO DR NI 3", "", "BG",
       kBilogHeader + bilogRecord("Q1", "1.0", "0.5", "0.2") + bilogRecord("Q2", "0.75", "-1.0", "0.25") +
           bilogRecord("Q3", "1.5", "1.25", "0.0"),
       kDrId, kDrOld, "assumed", 1.0},
      // MT states the file's D: 1, so the slopes double for SC 2.
      {"BG DR MT 1", "MO DR NI 3", "SC 0.5", "BG MT 1",
       kBilogHeader + bilogRecord("Q1", "0.5", "0.5", "0.2") + bilogRecord("Q2", "0.375", "-1.0", "0.25") +
           bilogRecord("Q3", "0.75", "1.25", "0.0"),
       kDrId, kDrOld, "MT", 2.0},
      // PARSCALE 3PL: a two-category block with a lower asymptote.
      {"PS DR", "MO DR NI 3", "", "PS",
       parscaleHead(3, 3, 1) + "    1    1    1\n\nGROUP 01\n" + parscaleItem("B1", 2, "Q1", "1.0", "0.5", "0.2") +
           parscaleValues({"0.0", "0.0"}) + parscaleValues({"0.0", "0.0"}) +
           parscaleItem("B2", 2, "Q2", "0.75", "-0.75", "0.25") + parscaleValues({"0.25", "0.0"}) +
           parscaleValues({"0.0", "0.0"}) + parscaleItem("B3", 2, "Q3", "1.5", "1.25", "0.0") +
           parscaleValues({"0.0", "0.0"}) + parscaleValues({"0.0", "0.0"}),
       kDrId, kDrOld},
      // flexMIRT graded: intercepts c_k = -a b_k, then the slope, in D = 1.
      {"FX GR", "MO GR NI 2 NC AL 4", "SC 2", "FX", "1\tG1\t1\t1\t2\t4\t2\t0\t-3\t2\n1\tG2\t1\t1\t2\t4\t0.5\t-0.5\t-1\t1\n",
       kGrId, kGrOld},
      {"CS GR", "MO GR NI 2 NC AL 4", "SC 2", "CS", "\"\",a,b1,b2,b3\nG1,2,-1,0,1.5\nG2,1,-0.5,0.5,1\n", kGrId, kGrOld},
      // Slope-intercept form with R's write.csv2: semicolons and decimal commas.
      {"CS GR write.csv2", "MO GR NI 2 NC AL 4", "SC 2", "CS",
       "\"\";\"a1\";\"d1\";\"d2\";\"d3\"\n\"G1\";2;2;0;-3\n\"G2\";1;0,5;-0,5;-1\n", kGrId, kGrOld},
      // PARSCALE graded (code 1): boundaries b - c_k, the last c_k 0; the block's
      // category values decrease.
      {"PS GR", "MO GR NI 2 NC AL 4", "", "PS",
       parscaleHead(2, 2, 1) + "    1    1\n\nGROUP 01\n" + parscaleItem("B1", 4, "G1", "1.0", "0.5") +
           parscaleValues({"1.5", "0.5", "-1.0", "0.0"}) + parscaleValues({"0.0", "0.0", "0.0", "0.0"}) +
           parscaleItem("B2", 4, "G2", "0.5", "0.25") + parscaleValues({"0.75", "-0.25", "-0.75", "0.0"}) +
           parscaleValues({"0.0", "0.0", "0.0", "0.0"}),
       kGrId, kGrOld},
      // flexMIRT GPC: scoring contrasts 1 0, trend intercept contrasts; P1 has d = 0 1 0
      // (gamma 0 1), P2 d = 0 0 -1 (gamma -0.5 0.5); steps (d_{k-1} - d_k) / a.
      {"FX PC", "MO PC NI 2 NC AL 3", "SC 2", "FX",
       "1\tP1\t1\t1\t3\t3\t0\t1\t0\t2\t0\t0\t1\n1\tP2\t1\t1\t3\t3\t0\t1\t0\t1\t0\t-0.5\t0.5\n", kPcId, kPcOld},
      {"CS PC", "MO PC NI 2 NC AL 3", "SC 2", "CS", "\"\",a,b1,b2\nP1,2,-0.5,0.5\nP2,1,0,1\n", kPcId, kPcOld},
      {"CS PC slope-intercept", "MO PC NI 2 NC AL 3", "SC 2", "CS",
       "\"\",a1,ak0,ak1,ak2,d0,d1,d2\nP1,2,0,1,2,0,1,0\nP2,1,0,1,2,0,0,-1\n", kPcId, kPcOld},
      // PARSCALE partial credit (code 5): one block of two items sharing its category
      // values; steps b - d_v, the first d_v 0.
      {"PS PC", "MO PC NI 2 NC AL 3", "", "PS",
       parscaleHead(1, 2, 5) + "    2\n\nGROUP 01\n" + parscaleItem("B1", 3, "P1", "1.0", "0.0") +
           parscaleItem("B1", 3, "P2", "0.5", "0.5") + parscaleValues({"0.0", "0.5", "-0.5"}) +
           parscaleValues({"0.0", "0.0", "0.0"}),
       kPcId, kPcOld},
      // flexMIRT nominal: scores k alpha_1 + sin(pi k / 2) alpha_2 times the slope.
      {"FX NR", "MO NR NI 2 NC AL 3", "", "FX",
       "1\tN1\t1\t1\t3\t3\t0\t1\t0.5\t1\t0\t0\t1\n1\tN2\t1\t1\t3\t3\t0\t1\t0.25\t1\t0\t-0.25\t0.75\n", kNrId,
       kNrOld},
      // MO MX: a flexMIRT file and a mirt CSV (quoted names, NA cells) of the same 3PL and
      // graded items, each in D = 1, against MX ID lines in D = 2.
      {"FX MX", "MO MX NI 4", "SC 2", "FX",
       "1\tQ1\t1\t1\t1\t2\t-1.3862943611198906\t-1\t2\n1\tQ2\t1\t1\t1\t2\t-1.0986122886681098\t1.5\t1.5\n"
       "1\tG1\t1\t1\t2\t4\t2\t0\t-3\t2\n1\tG2\t1\t1\t2\t4\t0.5\t-0.5\t-1\t1\n",
       kMxId, kMxOld},
      {"CS MX", "MO MX NI 4", "SC 2", "CS",
       "\"\",\"a\",\"b\",\"g\",\"u\",\"b1\",\"b2\",\"b3\",\"model\"\n\"Q1\",2,0.5,0.2,1,NA,NA,NA,\"3PL\"\n"
       "\"Q2\",1.5,-1,0.25,1,NA,NA,NA,\"3PL\"\n\"G1\",2,NA,NA,NA,-1,0,1.5,\"graded\"\n"
       "\"G2\",1,NA,NA,NA,-0.5,0.5,1,\"graded\"\n",
       kMxId, kMxOld},
      {"CS NR", "MO NR NI 2 NC AL 3", "", "CS", "\"\",a1,a2,a3,c1,c2,c3\nN1,0,1.5,2,0,1,0\nN2,0,1.25,2,0,0.5,-0.5\n",
       kNrId, kNrOld},
  };
}

TEST(SourceFormats, GiveTheSolutionsOfTheSameItemsAsIdLines) {
  for (const EquivalentCase& c : equivalentCases()) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder();
    writeFile(folder + "/source.txt", c.source);
    writeFile(folder + "/new.id", c.asId);
    writeFile(folder + "/old.id", c.oldId);
    // GR, PC and MX blocks name their layout; FX and CS give IS values.
    const std::string model(c.control, 5);
    const std::string layout = model == "MO GR" || model == "MO PC" || model == "MO MX" ? "IS " : "";
    const std::string tail = "\nOL " + layout + "ID old.id\n" + std::string(c.options) + " RF run.json BY\n";
    std::string listing;
    ProgramRun source = runControlText(folder, std::string(c.control) + "\nNE " + layout +
                                                   std::string(c.word).insert(2, " source.txt") + tail,
                                       &listing);
    ASSERT_EQ(source.status, 0) << source.console;
    const Json fromSource = Json::parse(readFile(folder + "/run.json"));
    ProgramRun id = runControlText(folder, std::string(c.control) + "\nNE " + layout + "ID new.id" + tail);
    ASSERT_EQ(id.status, 0) << id.console;
    const Json fromId = Json::parse(readFile(folder + "/run.json"));
    EXPECT_EQ(fromSource["methods"], fromId["methods"]);
    EXPECT_FALSE(fromId.contains("sourceFiles"));
    ASSERT_EQ(fromSource["sourceFiles"].size(), 1u);
    const Json& file = fromSource["sourceFiles"][0];
    EXPECT_EQ(file["form"], "new");
    EXPECT_EQ(file["file"], "source.txt");
    EXPECT_EQ(file["format"], std::string(c.word, 2));
    if (c.metricSource != nullptr) {
      EXPECT_EQ(file["metricSource"], c.metricSource);
      EXPECT_EQ(file["slopeFactor"].get<double>(), c.slopeFactor);
      // The listing says the same, one line each.
      const std::string source = c.metricSource;
      const std::string metric = source == "format" ? "\n  Metric: slopes in D = 1, as the format writes them"
                                 : source == "MT"   ? "\n  Metric: slopes in D = 1, as MT states"
                                                    : "\n  Metric: slopes in D = 1.7, the program's default, assumed";
      EXPECT_NE(listing.find(metric), std::string::npos) << listing;
      const std::string conversion = c.slopeFactor == 1.0 ? "\n  Conversion: none, the run's D (SC) is 1.7 as well"
                                     : c.slopeFactor == 0.5
                                         ? "\n  Conversion: DR, GR and PC slopes times 1 / 2 = 0.500000 for the run's D (SC)"
                                         : "\n  Conversion: DR, GR and PC slopes times 1 / 0.5 = 2.000000 for the run's D (SC)";
      EXPECT_NE(listing.find(conversion), std::string::npos) << listing;
    }
    EXPECT_NE(listing.find("\n  Format: " + std::string(c.word, 2) + " "), std::string::npos) << listing;
  }
}

struct RefusedCase {
  const char* name;
  const char* word;
  std::string source;
  const char* message;
};

TEST(SourceFormats, RefuseBadFilesNamingTheLineAndField) {
  const std::string dataError = "\n\nData Reading Error\n\n";
  const std::vector<RefusedCase> cases = {
      {"truncated fixed-width record", "BG",
       kBilogHeader + bilogRecord("Q1", "1.0", "0.5", "0.2") + "Q2      TEST           0.0       0.1      0.75       0.1     -1.0\n",  // 65 columns
       "Line 6, field 7 (threshold) of the item-parameter file src.txt: the record is truncated: it ends at column "
       "65, but this field takes columns 57 to 66."},
      {"non-number", "FX", "1\tQ1\t1\t1\t1\t2\t0\tx\t1\n",
       "Line 1, field 8 (intercept) of the item-parameter file src.txt: expected a number, but read \"x\"."},
      // Bytes that show as nothing, or act on the terminal, are quoted by their values.
      {"escape sequence for a number", "FX", "1\tQ1\t1\t1\t1\t2\t0\t\x1B[2J\t1\n",
       "Line 1, field 8 (intercept) of the item-parameter file src.txt: expected a number, but read "
       "\"\\x1B[2J\"."},
      {"no-break space inside a number", "FX", "1\tQ1\t1\t1\t1\t2\t0\t0\xC2\xA0" "5\t1\n",
       "Line 1, field 8 (intercept) of the item-parameter file src.txt: expected a number, but read "
       "\"0\\xC2\\xA05\"."},
      {"multidimensional item", "FX", "1\tQ1\t1\t2\t1\t2\t0\t0\t1\t1\n",
       "Item Q1 on line 1 of the item-parameter file src.txt has 2 factors: VARNIK links unidimensional items only"},
      {"unknown model code", "FX", "1\tQ1\t1\t1\t7\t2\t0\t0\t1\n",
       "Line 1, field 5 (model) of the item-parameter file src.txt: expected 1 (3PL), 2 (graded) or 3 (nominal), "
       "but read \"7\"."},
      {"even PARSCALE model code", "PS", parscaleHead(1, 1, 2),
       "Line 3, field 4 (model code) of the item-parameter file src.txt: the model code 2 is none VARNIK reads"},
      {"4PL item", "CS", "\"\",a,b,g,u\nQ1,1,0,0.2,0.9\n",
       "Item Q1 on line 2 of the item-parameter file src.txt has an upper asymptote u = 0.9 (a 4PL item)"},
      {"unknown model word", "CS", "\"\",a,b,g,u,model\nQ1,1,0,0.2,1,4PL\n",
       "Line 2, field 6 (model) of the item-parameter file src.txt: the model \"4PL\" is none the CSV reader knows"},
      {"row with a field missing", "CS", "\"\",a,b,g,u\nQ1,1,0,0.2\n",
       "Line 2 of the item-parameter file src.txt: the row has 4 fields, but the header has 5 (separator ',')."},
      {"identifier given twice", "CS", "\"\",a,b,g,u\nQ1,1,0,0.2,1\nQ2,1,0,0.2,1\n\"Q1\",1,0,0.2,1\n",
       "The identifier Q1 is given twice in the item-parameter file src.txt: on line 2 and on line 4."},
      {"quoted name with white space", "CS", "\"\",a,b,g,u\n\"Q 1\",1,0,0.2,1\n",
       "Line 2, field 1 (item name) of the item-parameter file src.txt: the name \"Q 1\" holds white space"},
      {"flexMIRT file of another group only", "FX", "1\tQ1\t2\t1\t1\t2\t0\t0\t1\n",
       "The flexMIRT file src.txt has no items of group 1 (it has 1 item lines of other groups; GP after the "
       "file name chooses the group)."},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder();
    writeFile(folder + "/src.txt", c.source);
    writeFile(folder + "/old.id", kDrId);
    std::string listing;
    ProgramRun run = runControlText(folder, "MO DR NI 3\nNE " + std::string(c.word) + " src.txt\nOL ID old.id\nBY\n",
                                    &listing);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.console.find(dataError + c.message), std::string::npos) << run.console;
    // The listing is kept, with the message at its end.
    EXPECT_NE(listing.find(c.message), std::string::npos) << listing;
  }
}

// 35 blocks of one graded item each wrap their sizes onto a second line; each block's
// category values decrease, so its boundaries b - c_k increase.
TEST(SourceFormats, ParscaleBlocksWrapAndBoundariesIncrease) {
  std::string text = parscaleHead(35, 35, 1);
  for (int line = 0; line < 2; ++line) {
    for (int i = 0; i < (line == 0 ? 30 : 5); ++i) text += field("1", 5);
    text += "\n\n";
  }
  text += "GROUP 01\n";
  for (int block = 1; block <= 35; ++block) {
    const std::string name = "I" + std::to_string(block);
    text += parscaleItem("B" + std::to_string(block), 3, name, "1.0", "0.5") +
            parscaleValues({"0.75", "-0.75", "0.0"}) + parscaleValues({"0.0", "0.0", "0.0"});
  }
  ReaderFixture fixture("MO GR NI 1 NC AL 3 NE IS PS new.ps OL IS ID old.id BY");
  fixture.addFile("new.ps", text);
  fixture.addFile("old.id", "I35 1 -0.25 1.25\n");
  ASSERT_EQ(fixture.readControl(), "");
  const std::vector<SourceItem>& items = fixture.reader.identified().newFile.items;
  ASSERT_EQ(items.size(), 35u);
  EXPECT_EQ(items[34].identifier, "I35");
  for (const SourceItem& item : items) {
    // b - c_1 = 0.5 - 0.75, b - c_2 = 0.5 + 0.75.
    EXPECT_EQ(item.values, (std::vector<double>{1.0, -0.25, 1.25}));
  }
}

// An item's curve as its file defines it, in slope-intercept terms worked out by hand from
// the file's own parameterization and metric: DR g + (1 - g) / (1 + exp(-(s_0 theta + t_0)));
// GR the boundary curves 1 / (1 + exp(-(s_0 theta + t_k))); PC and NR the categories
// exp(s_k theta + t_k) / sum.
struct FileCurve {
  ModelKind model;
  double g;
  std::vector<double> s;
  std::vector<double> t;
};

double logistic(double z) { return 1.0 / (1.0 + std::exp(-z)); }

std::vector<double> fileCurve(const FileCurve& curve, double theta) {
  std::vector<double> p;
  if (curve.model == ModelKind::DR) {
    p.push_back(curve.g + (1.0 - curve.g) * logistic(curve.s[0] * theta + curve.t[0]));
  } else if (curve.model == ModelKind::GR) {
    for (double t : curve.t) p.push_back(logistic(curve.s[0] * theta + t));
  } else {
    double sum = 0.0;
    for (std::size_t k = 0; k < curve.t.size(); ++k) {
      p.push_back(std::exp(curve.s[k] * theta + curve.t[k]));
      sum += p.back();
    }
    for (double& value : p) value /= sum;
  }
  return p;
}

// The same curve from the stored values in VARNIK's parameterization (IS layout) and D.
std::vector<double> storedCurve(ModelKind model, const std::vector<float>& v, double d, double theta) {
  std::vector<double> p;
  if (model == ModelKind::DR) {
    p.push_back(v[2] + (1.0 - v[2]) * logistic(d * v[0] * (theta - v[1])));
  } else if (model == ModelKind::GR) {
    for (std::size_t k = 1; k < v.size(); ++k) p.push_back(logistic(d * v[0] * (theta - v[k])));
  } else if (model == ModelKind::PC) {
    std::vector<double> exponent{0.0};
    for (std::size_t k = 1; k < v.size(); ++k) exponent.push_back(exponent.back() + d * v[0] * (theta - v[k]));
    double sum = 0.0;
    for (double e : exponent) sum += std::exp(e);
    for (double e : exponent) p.push_back(std::exp(e) / sum);
  } else {
    const std::size_t k = v.size() / 2;
    double sum = 0.0;
    for (std::size_t c = 0; c < k; ++c) sum += std::exp(v[c] * theta + v[k + c]);
    for (std::size_t c = 0; c < k; ++c) p.push_back(std::exp(v[c] * theta + v[k + c]) / sum);
  }
  return p;
}

struct CurveCase {
  const char* name;
  const char* control;  // with "NE ... new.src" and "OL ID old.id"; the Old file links item X
  std::string source;
  std::map<std::string, FileCurve> curves;  // every item of the file, by identifier
  double runScale;
  const char* oldId;  // one item of the run's model
};

// Every item read, of the run's model or left out for another, has the file's curves to
// within the rounding of its stored floats, over theta -4 ... 4.
TEST(SourceFormats, ItemsAsReadHaveTheFilesCurves) {
  const double d17 = 1.7;
  const std::vector<CurveCase> cases = {
      // flexMIRT, D = 1, run D 1.7: 3PL (logit g, c, a), graded (c_k, a), 2PL, GPC and
      // nominal. GPC A4: scores 0 1 2, d_k = 0.3456 k - 0.789 sin(pi k / 2); nominal A5:
      // scores 0.8 k + 0.3 sin(pi k / 2) times 1.2345, d_k = -0.25 k + 0.6 sin(pi k / 2).
      {"FX", "MO GR NI 1 NC AL 4 NE IS FX new.src OL IS ID old.id BY",
       "1\tA1\t1\t1\t1\t2\t-1.0986\t0.4321\t1.3579\n"
       "1\tA2\t1\t1\t2\t4\t2.345\t0.1234\t-1.987\t0.8765\n"
       "1\tA3\t1\t1\t2\t2\t-0.5432\t1.1111\n"
       "1\tA4\t1\t1\t3\t3\t0\t1\t0\t0.9876\t0\t0.3456\t-0.789\n"
       "1\tA5\t1\t1\t3\t3\t0\t0.8\t0.3\t1.2345\t0\t-0.25\t0.6\n"
       "0\tG\t1\t1\t0\t0\t1\n",
       {{"A1", {ModelKind::DR, 1.0 / (1.0 + std::exp(1.0986)), {1.3579}, {0.4321}}},
        {"A2", {ModelKind::GR, 0.0, {0.8765}, {2.345, 0.1234, -1.987}}},
        // flexMIRT's 2PL, a graded item of two categories, has the run's model GR.
        {"A3", {ModelKind::GR, 0.0, {1.1111}, {-0.5432}}},
        {"A4", {ModelKind::PC, 0.0, {0.0, 0.9876, 2 * 0.9876}, {0.0, 0.3456 - 0.789, 2 * 0.3456}}},
        {"A5", {ModelKind::NR, 0.0, {0.0, 1.2345 * 1.1, 1.2345 * 1.6}, {0.0, 0.35, -0.5}}}},
       1.7, "A2 1 -1 0 1\n"},
      // mirt's IRT form, D = 1: z = a (theta - b); gpcm exponents sum_v a (theta - b_v).
      {"CS IRT", "MO PC NI 1 NC AL 3 NE IS CS new.src OL IS ID old.id BY",
       "\"\",\"a\",\"b\",\"g\",\"u\",\"b1\",\"b2\",\"b3\",\"model\"\n"
       "\"C1\",1.3579,-0.3182,0.25,1,NA,NA,NA,\"3PL\"\n"
       "\"C2\",0.8765,NA,NA,NA,-2.6754,-0.1408,2.267,\"graded\"\n"
       "\"C3\",0.9876,NA,NA,NA,-0.3499,0.7989,NA,\"gpcm\"\n",
       {{"C1", {ModelKind::DR, 0.25, {1.3579}, {1.3579 * 0.3182}}},
        {"C2", {ModelKind::GR, 0.0, {0.8765}, {0.8765 * 2.6754, 0.8765 * 0.1408, -0.8765 * 2.267}}},
        {"C3", {ModelKind::PC, 0.0, {0.0, 0.9876, 2 * 0.9876}, {0.0, 0.9876 * 0.3499, 0.9876 * (0.3499 - 0.7989)}}}},
       1.7, "C3 1 -0.5 0.5\n"},
      // Slope-intercept form, D = 1: z_k = a1 theta + d_k.
      {"CS slope-intercept", "MO GR NI 1 NC AL 4 NE IS CS new.src OL IS ID old.id BY",
       "\"\",a1,d1,d2,d3\nS1,1.2345,2.1,0.3,-1.7\n",
       {{"S1", {ModelKind::GR, 0.0, {1.2345}, {2.1, 0.3, -1.7}}}}, 1.7, "S1 1 -1 0 1\n"},
      // BILOG-MG run in the logistic metric (MT 1): z = a (theta - b).
      {"BG MT 1", "MO DR NI 1 NE BG new.src MT 1 OL ID old.id BY",
       kBilogHeader + bilogRecord("B1", "1.2345", "-0.4321", "0.1875"),
       {{"B1", {ModelKind::DR, 0.1875, {1.2345}, {1.2345 * 0.4321}}}}, 1.7, "B1 1 0 0.2\n"},
      // PARSCALE graded in D = 1.7, run D 1 (SC 1): z_k = 1.7 a (theta - b + c_k).
      {"PS SC 1", "MO GR NI 1 NC AL 4 NE IS PS new.src OL IS ID old.id SC 1 BY",
       parscaleHead(1, 2, 1) + "    2\n\nGROUP 01\n" + parscaleItem("BLK", 4, "P1", "0.9", "0.3") +
           parscaleItem("BLK", 4, "P2", "1.1", "-0.2") + parscaleValues({"1.2", "0.1", "-0.9", "0.0"}) +
           parscaleValues({"0.0", "0.0", "0.0", "0.0"}),
       {{"P1", {ModelKind::GR, 0.0, {d17 * 0.9}, {-d17 * 0.9 * (0.3 - 1.2), -d17 * 0.9 * (0.3 - 0.1), -d17 * 0.9 * (0.3 + 0.9)}}},
        {"P2", {ModelKind::GR, 0.0, {d17 * 1.1}, {-d17 * 1.1 * (-0.2 - 1.2), -d17 * 1.1 * (-0.2 - 0.1), -d17 * 1.1 * (-0.2 + 0.9)}}}},
       1.0, "P2 1 -1 0 1\n"},
  };
  for (const CurveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderFixture fixture(c.control);
    fixture.addFile("new.src", c.source);
    fixture.addFile("old.id", c.oldId);
    ASSERT_EQ(fixture.readControl(), "");
    const SourceFile& file = fixture.reader.identified().newFile;
    std::vector<const SourceItem*> items;
    for (const SourceItem& item : file.items) items.push_back(&item);
    for (const SourceItem& item : file.otherModels) items.push_back(&item);
    ASSERT_EQ(items.size(), c.curves.size());
    for (const SourceItem* item : items) {
      SCOPED_TRACE(item->identifier);
      const FileCurve& expected = c.curves.at(item->identifier);
      ASSERT_EQ(item->model, expected.model);
      const std::vector<float> stored = storedValues(*item, file, static_cast<float>(c.runScale));
      for (double theta = -4.0; theta <= 4.0; theta += 0.25) {
        const std::vector<double> want = fileCurve(expected, theta);
        const std::vector<double> got =
            storedCurve(item->model, stored, static_cast<double>(static_cast<float>(c.runScale)), theta);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
          EXPECT_NEAR(got[k], want[k], 1e-6 * want[k]) << "theta " << theta << ", value " << k;
        }
      }
    }
  }
}

// TP with RT writes a value the transformation keeps as it was read, and every other
// value in its shortest exact form; with CS a CSV table the CSV reader takes (GR and PC
// as boundaries or steps whatever the layout). Classic TP keeps nine digits.
TEST(TransformedParameters, RtKeepsTheTextsAndCsWritesTheCsvReadersColumns) {
  struct Case {
    const char* name;
    const char* control;
    const char* newFile;
    double A, B;
    bool exact, csv;
    const char* expected;
  };
  const std::vector<Case> cases = {
      // a / A = 0.75, A b + B = 1.25, c kept.
      {"DR RT", "MO DR", "C1 1.50 0.5 2E-1\n", 2.0, 0.25, true, false, "C1 0.75 1.25 2E-1\n"},
      // A mixed form's line names the model; its kept texts are written as well.
      {"MX RT", "MO MX NE IS", "C1 DR 1.50 0.5 2E-1\n", 2.0, 0.25, true, false, "C1 DR 0.75 1.25 2E-1\n"},
      {"DR classic", "MO DR", "C1 1.50 0.5 2E-1\n", 2.0, 0.25, false, false, "C1 0.75 1.25 0.200000003\n"},
      // The identity keeps every text.
      {"DR RT identity", "MO DR", "C1 1.50 +.5 2E-1\n", 1.0, 0.0, true, false, "C1 1.50 +.5 2E-1\n"},
      // 1 / 3 needs 16 digits to read back; 3 * 0.5 = 1.5.
      {"DR RT thirds", "MO DR", "C1 1 0.5 0\n", 3.0, 0.0, true, false, "C1 0.3333333333333333 1.5 0\n"},
      // NR, B = 0.5: slopes kept at A = 1, the intercept of a slope-0 category kept,
      // the others 0.25 - 0.5 * 1 and 1 - 0.5 * 2.
      {"NR RT", "MO NR NC AL 3", "N1 0 1.0 2.00 0.50 0.25 1\n", 1.0, 0.5, true, false,
       "N1 0 1.0 2.00 0.50 -0.25 0\n"},
      {"DR CS", "MO DR", "C1 1.50 0.5 2E-1\n", 2.0, 0.25, false, true,
       "\"item\",\"model\",\"a\",\"b\",\"g\"\n\"C1\",\"DR\",0.75,1.25,2E-1\n"},
      // LC: location 0.5, category values 1 and -1, so boundaries -0.5 and 1.5; A 2, B 0:
      // -1 and 3; the slope 1 / 2.
      {"GR LC CS", "MO GR NC AL 3 NE LC", "G1 1 0.5 1 -1\n", 2.0, 0.0, false, true,
       "\"item\",\"model\",\"a\",\"b1\",\"b2\"\n\"G1\",\"GR\",0.5,-1,3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string control = c.control;
    const bool layoutGiven = control.find(" NE ") != std::string::npos;
    if (!layoutGiven) control += std::string(control.find("GR") != std::string::npos ? " NE IS" : " NE");
    ReaderFixture fixture(control.insert(5, " NI 1") + " ID new.par OL " +
                          (control.find(" NE LC") != std::string::npos ? "LC " : "") + "ID new.par TP HA tp.txt BY");
    fixture.addFile("new.par", c.newFile);
    ASSERT_EQ(fixture.readControl(), "");
    const LinkingProblem& whole = fixture.reader.identified().wholeNewForm;
    RunOptions::TransformedWords words;
    words.exact = c.exact;
    words.csv = c.csv;
    EXPECT_EQ(transformedParameterText(whole, LinkingSolution{c.A, c.B}, words), c.expected);
  }
}

// A run's TP CS file reads back with CS (MT the run's D) to the floats of the values the
// results file records, and the results file says how each file was written.
TEST(TransformedParameters, CsvOfARunReadsBackToItsValues) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/new.prm", equivalentCases()[0].source);
  writeFile(folder + "/old.id", kDrOld);
  ASSERT_EQ(runControlText(folder, "MO DR NI 3\nNE FX new.prm\nOL ID old.id\nTP HA ha.csv CS\nTP MM mm.txt RT\n"
                                   "TP MS ms.txt\nRF run.json\nBY\n")
                .status,
            0);
  const Json results = Json::parse(readFile(folder + "/run.json"));
  const Json& files = results["transformedParameters"];
  ASSERT_EQ(files.size(), 3u);
  for (const Json& file : files) {
    SCOPED_TRACE(file["method"].get<std::string>());
    EXPECT_EQ(file.contains("items"), file["method"] != "MS");
  }
  // In the order MM, MS, HA.
  const Json& haebara = files[2];
  ASSERT_EQ(haebara["method"], "HA");
  ASSERT_EQ(haebara["items"].size(), 3u);
  ReaderFixture fixture("MO DR NI 3 NE CS ha.csv MT 1.7 OL ID old.id BY");
  fixture.addFile("ha.csv", readFile(folder + "/ha.csv"));
  fixture.addFile("old.id", kDrOld);
  ASSERT_EQ(fixture.readControl(), "");
  const SourceFile& file = fixture.reader.identified().newFile;
  ASSERT_EQ(file.items.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Json& item = haebara["items"][i];
    EXPECT_EQ(file.items[i].identifier, item["identifier"]);
    const std::vector<float> stored = storedValues(file.items[i], file, 1.7f);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(stored[k], static_cast<float>(item["values"][k].get<double>())) << i << " " << k;
    }
  }
}

// Items of another model than the run's are left out of the linking but transformed by TP,
// each line with its model word, and the file reads back in a run of the same model.
TEST(TransformedParameters, ItemsLeftOutForTheirModelAreTransformedToo) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/new.prm",
            "1\tQ1\t1\t1\t1\t2\t-1.3862943611198906\t-1\t2\n1\tG1\t1\t1\t2\t4\t2\t0\t-3\t2\n"
            "1\tG2\t1\t1\t2\t4\t0.5\t-0.5\t-1\t1\n");
  writeFile(folder + "/old.id", "G1 0.9 -0.7 0.3 1.8\nG2 0.45 -0.2 0.9 1.3\n");
  std::string listing;
  ProgramRun run = runControlText(folder, "MO GR NI 2 NC AL 4 NE IS FX new.prm OL IS ID old.id SC 2 TP HA ha.txt BY",
                                  &listing);
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_NE(run.console.find("left out of the linking: Q1 (DR)."), std::string::npos) << run.console;
  const std::string transformed = readFile(folder + "/ha.txt");
  // In the file's order; Q1's asymptote 0.2 kept (nine digits of its float).
  ASSERT_EQ(transformed.compare(0, 3, "Q1 "), 0) << transformed;
  EXPECT_NE(transformed.find("Q1 DR "), std::string::npos) << transformed;
  EXPECT_NE(transformed.find(" 0.200000003\nG1 GR "), std::string::npos) << transformed;
  EXPECT_NE(transformed.find("\nG2 GR "), std::string::npos) << transformed;
  run = runControlText(folder, "MO GR NI 2 NC AL 4 NE IS ID ha.txt OL IS ID old.id SC 2 BY");
  EXPECT_EQ(run.status, 0) << run.console;
}

}  // namespace
}  // namespace varnik::testing
