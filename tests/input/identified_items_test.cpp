// Full-form files with identifiers (NE ID, OL ID) through whole runs of every model.
//
// The reference for each case is a DI run of the same items, given by position in the
// order of the Old Form's file: matching by identifier must give it exactly, from the
// item parameter means on (every printed digit of every solution), and the same option
// listing apart from the EX line. The files hold the items in other orders, items found
// in one file only (with numbers of categories no linked item has), blank lines, and the
// Old file has CRLF line ends. EX of one item must equal the DI run without it. TP writes
// every item of the New file with its identifier: the linked ones as the DI run's TP does,
// the others by the rule, and NE ID reads the file back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "input/reader_fixture.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

// One item of a case: its values on each form as DI takes them ("" when the form's
// file does not hold it).
struct Item {
  const char* id;
  const char* newValues;
  const char* oldValues;
};

struct ModelCase {
  const char* name;
  const char* model;       // "MO XX"
  const char* withX1;      // NC for the common items C2 C1 X1 C4 C3 ("" for DR)
  const char* withoutX1;   // NC for C2 C1 C4 C3
  const char* newLayout;   // "IS ", "LC " or ""
  const char* oldLayout;
  const char* options;     // before OP BY
  std::vector<Item> items;  // in the Old file's order; New-only items anywhere
  const char* newOrder;     // the New file's order of its items
};

// Common items C1 to C4 and X1, N1 only in the New file, O1 only in the Old file. The
// Old order C2 C1 X1 C4 C3 differs from the New order; NC BL, CW BL and the values per
// item differ between items, so a pairing by position or in the New order shows.
const std::vector<ModelCase> kCases = {
    {"Dichotomous", "MO DR", "", "", "", "", "ST 1 0\n",
     {{"C2", "0.8 0.3 0.1", "0.75 0.5 0.12"},
      {"C1", "1.2 -0.5 0.2", "1.1 -0.35 0.2"},
      {"O1", "", "1.3 2 0.1"},
      {"X1", "1.1 0.5 0.2", "1.0 0.9 0.2"},
      {"N1", "0.9 0 0.2", ""},
      {"C4", "1.0 -1.2 0.15", "0.95 -1.1 0.15"},
      {"C3", "1.5 1.0 0.25", "1.4 1.3 0.22"}},
     "N1 C3 C1 X1 C4 C2"},
    {"Graded", "MO GR", "NC BL 2 / ( 3 2 ) 1 4 / ( 4 0 )", "NC BL 2 / ( 3 2 ) 1 3 / ( 4 0 )",
     "IS ", "LC ", "ST 1 0\n",
     {{"C2", "0.9 -0.5 0.8", "0.85 0.2 0.8 -0.6"},
      {"C1", "1.2 -1.0 0.0 1.1", "1.1 0.1 1.2 0.1 -1.0"},
      {"O1", "", "1.2 0.5 0.0"},
      {"X1", "1.1 -0.8 0.3 1.2", "1.0 0.3 1.1 0.0 -1.0"},
      {"C4", "1.0 0.2 1.3", "0.95 0.9 0.65 -0.5"},
      {"N1", "1.0 -2 -1 0 1", ""},
      {"C3", "1.4 -1.5 -0.2 0.9", "1.3 -0.2 1.2 0.0 -1.1"}},
     "C1 C3 N1 C4 X1 C2"},
    {"PartialCredit", "MO PC", "NC AL 3", "NC AL 3", "LC ", "IS ",
     "CW BL 1 / ( 3 1 ) 2 ( 0 1 3 )\n",
     {{"C2", "0.8 -0.3 0.5 -0.5", "0.75 -0.7 0.3"},
      {"C1", "1.0 0.2 0.8 -0.8", "0.9 -0.5 1.1"},
      {"X1", "1.1 -0.5 0.7 -0.7", "1.0 -1.1 0.3"},
      {"C4", "0.9 0.0 0.4 -0.4", "0.85 -0.2 0.6"},
      {"O1", "", "1 0.5"},
      {"C3", "1.3 0.5 1.0 -1.0", "1.2 -0.4 1.6"},
      {"N1", "1.0 0 1 0 -1", ""}},
     "C3 C4 C1 N1 C2 X1"},
    {"Nominal", "MO NR", "NC AL 3", "NC AL 3", "", "", "MM SE 2 / 1 3\n",
     {{"C2", "-0.8 0.1 0.7 0.3 0.4 -0.7", "-0.7 0.1 0.6 0.35 0.5 -0.85"},
      {"N1", "-1 1 0 0", ""},
      {"C1", "-1 0 1 0.5 0.2 -0.7", "-0.9 0.05 0.85 0.6 0.3 -0.9"},
      {"X1", "-1 0.3 0.7 0.4 0 -0.4", "-0.9 0.3 0.6 0.5 0.05 -0.55"},
      {"C4", "-0.6 0.2 0.4 0.1 -0.3 0.2", "-0.55 0.2 0.35 0.15 -0.25 0.1"},
      {"C3", "-1.2 -0.2 1.4 -0.2 0.6 -0.4", "-1.1 -0.15 1.25 -0.1 0.7 -0.6"},
      {"O1", "", "-1 0 0.5 0.5 1 0 -1 0"}},
     "X1 C4 C3 C2 C1 N1"},
    {"MultipleChoice", "MO MC", "NC AL 2", "NC AL 2", "", "", "MM AL\n",
     {{"O1", "", "-1 -0.5 0.5 1 0 0.1 0.2 -0.3 0.3 0.3 0.4"},
      {"C2", "-0.4 -0.4 0.8 0.2 -0.5 0.3 0.4 0.6", "-0.35 -0.35 0.7 0.25 -0.45 0.2 0.4 0.6"},
      {"C1", "-0.5 -0.2 0.7 0.1 -0.3 0.2 0.5 0.5", "-0.45 -0.2 0.65 0.15 -0.25 0.1 0.5 0.5"},
      {"X1", "-0.5 -0.1 0.6 0.0 -0.4 0.4 0.5 0.5", "-0.45 -0.1 0.55 0.05 -0.35 0.3 0.5 0.5"},
      {"C4", "-0.3 -0.5 0.8 0.3 -0.2 -0.1 0.6 0.4", "-0.3 -0.45 0.75 0.35 -0.15 -0.2 0.6 0.4"},
      {"C3", "-0.6 0.0 0.6 -0.1 -0.1 0.2 0.3 0.7", "-0.55 0.0 0.55 -0.05 -0.05 0.1 0.3 0.7"},
      {"N1", "0 0.5 0.1 0.2 1.0", ""}},
     "C2 N1 C4 X1 C1 C3"},
};

void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The New file in its own order, with a blank and a white-space line among the items;
// the Old file in the table's order with CRLF line ends.
void writeFormFiles(const std::string& folder, const ModelCase& c) {
  std::map<std::string, const Item*> byId;
  for (const Item& item : c.items) byId[item.id] = &item;
  std::string newText = "\n";
  for (const std::string& id : wordsOf(c.newOrder)) {
    newText += id + "   " + byId.at(id)->newValues + "\n";
    if (id == wordsOf(c.newOrder)[2]) newText += " \t \n";
  }
  std::string oldText;
  for (const Item& item : c.items) {
    if (*item.oldValues != '\0') oldText += std::string(item.id) + "\t" + item.oldValues + "\r\n";
  }
  writeFile(folder + "/new.par", newText);
  writeFile(folder + "/old.par", oldText);
}

std::string itemCountText(int n) { return "\nNI " + std::to_string(n) + "\n"; }

// The DI run of the common items (X1 among them or not) in the Old file's order.
std::string referenceControl(const ModelCase& c, bool withX1) {
  std::string newBlock = std::string("NE ") + c.newLayout + "DI\n";
  std::string oldBlock = std::string("OL ") + c.oldLayout + "DI\n";
  int n = 0;
  for (const Item& item : c.items) {
    if (*item.newValues == '\0' || *item.oldValues == '\0') continue;
    if (!withX1 && std::string(item.id) == "X1") continue;
    newBlock += std::string(item.newValues) + "\n";
    oldBlock += std::string(item.oldValues) + "\n";
    ++n;
  }
  return c.model + itemCountText(n) + (withX1 ? c.withX1 : c.withoutX1) + "\n" + newBlock +
         oldBlock + c.options + "OP\nBY\n";
}

std::string identifiedControl(const ModelCase& c, bool withX1) {
  return c.model + itemCountText(withX1 ? 5 : 4) + (withX1 ? c.withX1 : c.withoutX1) + "\nNE " +
         c.newLayout + "ID new.par\nOL " + c.oldLayout + "ID old.par\n" +
         (withX1 ? "" : "EX X1 /\n") + c.options + "OP\nBY\n";
}

std::string from(const std::string& text, const std::string& start) {
  const std::size_t at = text.find(start);
  return at == std::string::npos ? "" : text.substr(at);
}

std::string between(const std::string& text, const std::string& start, const std::string& end) {
  const std::size_t first = text.find(start);
  if (first == std::string::npos) return "";
  const std::size_t last = text.find(end, first + start.size());
  return text.substr(first + start.size(), last == std::string::npos ? std::string::npos
                                                                     : last - first - start.size());
}

// The ID echo of one form's items with the identifier column taken out (each "#0001: C2"
// and the extra indent of further rows): the DI echo of the same values.
std::string withoutIdentifiers(const std::string& echo, std::size_t width,
                               std::vector<std::string>& identifiers) {
  std::string result;
  std::istringstream in(echo);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!first) result += "\n";
    first = false;
    if (line.rfind("#", 0) == 0 && line.size() > 7 + width) {
      identifiers.push_back(wordsOf(line.substr(6, 1 + width)).at(0));
      line.erase(6, 1 + width);
    } else if (line.rfind(std::string(7 + width, ' '), 0) == 0) {
      line.erase(0, 1 + width);
    }
    result += line;
  }
  return result;
}

const std::string kOptionListing = "\n\n\n===[OPTIONS AND DEFAULTS]===";

class IdentifiedRuns : public ::testing::TestWithParam<ModelCase> {};

TEST_P(IdentifiedRuns, MatchTheDiRunInTheOldFilesOrder) {
  const ModelCase& c = GetParam();
  for (bool withX1 : {true, false}) {
    SCOPED_TRACE(withX1 ? "five common items" : "EX X1");
    const std::string folder = makeTempFolder();
    writeFormFiles(folder, c);
    std::string reference;
    ProgramRun referenceRun = runControlText(folder, referenceControl(c, withX1), &reference, "di.inp");
    ASSERT_EQ(referenceRun.status, 0) << referenceRun.console;
    std::string listing;
    ProgramRun run = runControlText(folder, identifiedControl(c, withX1), &listing, "id.inp");
    ASSERT_EQ(run.status, 0) << run.console;

    // Everything from the option listing on, but for the EX line, is the DI run's.
    std::string tail = from(listing, kOptionListing);
    const std::string exLine = withX1 ? "\n13. EX: [DEFAULT] NONE " : "\n13. EX: common items left out: X1";
    const std::size_t exAt = tail.find(exLine);
    ASSERT_NE(exAt, std::string::npos);
    tail.erase(exAt, exLine.size());
    EXPECT_EQ(tail, from(reference, kOptionListing));
    EXPECT_NE(reference.find("===[Final Summary of Solutions by Methods]==="), std::string::npos);

    // The echo of the linked items is the DI echo with the identifiers beside the numbers.
    const std::vector<std::string> expectedOrder =
        withX1 ? std::vector<std::string>{"C2", "C1", "X1", "C4", "C3"}
               : std::vector<std::string>{"C2", "C1", "C4", "C3"};
    const std::string newEcho = between(listing, "\n\nNew Form (NE):", "\n\nOld Form (OL):");
    const std::string oldEcho = between(listing, "\n\nOld Form (OL):", "\n\n");
    const std::string referenceNew =
        between(reference, std::string("\nNE ") + c.newLayout + "DI", "\n\nOL");
    const std::string referenceOld =
        between(reference, std::string("\nOL ") + c.oldLayout + "DI", "\n\n");
    for (const auto& [echo, referenceEcho] : {std::pair{newEcho, referenceNew}, {oldEcho, referenceOld}}) {
      std::vector<std::string> identifiers;
      EXPECT_EQ(withoutIdentifiers(echo, 2, identifiers), referenceEcho);
      EXPECT_EQ(identifiers, expectedOrder);
    }

    // The table: six items in each file, five common, one only in each file.
    const std::string table = between(listing, "===[Items Matched by Identifier]===\n", "\n\nLinked items");
    EXPECT_EQ(table,
              "\nNew Form file (NE): new.par"
              "\nOld Form file (OL): old.par"
              "\n                                  items"
              "\nIn the New Form file                  6"
              "\nIn the Old Form file                  6"
              "\nIn both files (common)                5" +
                  std::string(withX1 ? "\nLeft out by EX                        0"
                                     : "\nLeft out by EX                        1  X1") +
                  (withX1 ? "\nLinked (NI)                           5"
                          : "\nLinked (NI)                           4") +
                  "\nOnly in the New Form file             1  N1"
                  "\nOnly in the Old Form file             1  O1");
  }
}

// The rule of the transformation (the guide's section 1.1), applied to an item's values
// in the DI order: slopes a / A; DR, GR and PC locations A b + B, LC category values A c;
// NR and MC intercepts b - B a / A; c and d unchanged. Values are read as floats first.
std::vector<double> transformedByRule(const ModelCase& c, const std::string& valuesText, double A,
                                      double B) {
  std::vector<double> v;
  for (const std::string& word : wordsOf(valuesText)) v.push_back(static_cast<double>(std::stof(word)));
  const std::string model = c.model;
  std::vector<double> out;
  if (model == "MO DR") return {v[0] / A, A * v[1] + B, v[2]};
  if (model == "MO GR" || model == "MO PC") {
    out.push_back(v[0] / A);
    const bool lc = std::string(c.newLayout) == "LC ";
    for (std::size_t k = 1; k < v.size(); ++k) out.push_back(lc && k > 1 ? A * v[k] : A * v[k] + B);
    return out;
  }
  // NR: K slopes, K intercepts; MC: K + 1 of each, then K values d.
  const std::size_t slopes = model == "MO NR" ? v.size() / 2 : (v.size() + 1) / 3;
  for (std::size_t k = 0; k < slopes; ++k) out.push_back(v[k] / A);
  for (std::size_t k = 0; k < slopes; ++k) out.push_back(v[slopes + k] - B * (v[k] / A));
  for (std::size_t k = 2 * slopes; k < v.size(); ++k) out.push_back(v[k]);
  return out;
}

std::string nineDigits(const std::vector<double>& values) {
  std::string text;
  char word[40];
  for (double value : values) {
    std::snprintf(word, sizeof word, text.empty() ? "%.9g" : " %.9g", value);
    text += word;
  }
  return text;
}

// The lines of a TP file, an NR item's two lines and an MC item's three joined as one.
std::vector<std::string> itemLinesOf(const std::string& text, const ModelCase& c) {
  const std::size_t rows = std::string(c.model) == "MO NR" ? 2 : std::string(c.model) == "MO MC" ? 3 : 1;
  std::vector<std::string> items;
  std::istringstream in(text);
  std::string line;
  for (std::size_t row = 0; std::getline(in, line); ++row) {
    if (row % rows == 0) items.push_back(line);
    else items.back() += " " + line;
  }
  return items;
}

TEST_P(IdentifiedRuns, TransformEveryNewItemAndReadBack) {
  const ModelCase& c = GetParam();
  const std::string folder = makeTempFolder();
  writeFormFiles(folder, c);
  // New to Old only: the transformed New Form, on the Old scale, then links at (1, 0).
  const std::string symmetry = std::string(c.model) == "MO NR" || std::string(c.model) == "MO MC"
                                   ? "SY NO\n" : "SY NO NO\n";
  const std::string outputs = symmetry + "TP HA tp.par\nRF results.json\nBY\n";
  std::string control = identifiedControl(c, true);
  control.replace(control.find("OP\nBY\n"), std::string::npos, outputs);
  ProgramRun run = runControlText(folder, control, nullptr, "id.inp");
  ASSERT_EQ(run.status, 0) << run.console;
  std::string reference = referenceControl(c, true);
  reference.replace(reference.find("OP\nBY\n"), std::string::npos,
                    symmetry + "TP HA di_tp.par\nBY\n");
  ProgramRun referenceRun = runControlText(folder, reference, nullptr, "di.inp");
  ASSERT_EQ(referenceRun.status, 0) << referenceRun.console;

  // Every item of the New file, in its order, on a line of its own after its identifier.
  std::vector<std::string> lines;
  std::map<std::string, std::string> values;
  {
    std::istringstream in(readFile(folder + "/tp.par"));
    for (std::string line; std::getline(in, line);) {
      lines.push_back(wordsOf(line).at(0));
      values[lines.back()] = line.substr(line.find(' ') + 1);
    }
  }
  EXPECT_EQ(lines, wordsOf(c.newOrder));
  // A linked item has the values the DI run's TP gives it (the same store, A and B)...
  const std::vector<std::string> referenceItems = itemLinesOf(readFile(folder + "/di_tp.par"), c);
  const std::vector<std::string> linked = {"C2", "C1", "X1", "C4", "C3"};
  ASSERT_EQ(referenceItems.size(), linked.size());
  for (std::size_t j = 0; j < linked.size(); ++j) EXPECT_EQ(values[linked[j]], referenceItems[j]) << linked[j];
  // ... and the item found in the New file only follows the rule with the unrounded A, B.
  const nlohmann::json results = nlohmann::json::parse(readFile(folder + "/results.json"));
  const double A = results["methods"]["haebara"]["A"].get<double>();
  const double B = results["methods"]["haebara"]["B"].get<double>();
  const Item* onlyNew = nullptr;
  for (const Item& item : c.items) {
    if (std::string(item.id) == "N1") onlyNew = &item;
  }
  EXPECT_EQ(values["N1"], nineDigits(transformedByRule(c, onlyNew->newValues, A, B)));
  EXPECT_EQ(results["itemIdentifiers"], nlohmann::json(linked));

  // NE ID reads the file back; linked to the Old Form it needs no transformation.
  std::string readBack = identifiedControl(c, true);
  readBack.replace(readBack.find("new.par"), 7, "tp.par");
  readBack.replace(readBack.find("OP\nBY\n"), std::string::npos, symmetry + "RF again.json\nBY\n");
  ProgramRun again = runControlText(folder, readBack, nullptr, "again.inp");
  ASSERT_EQ(again.status, 0) << again.console;
  const nlohmann::json linkedAgain = nlohmann::json::parse(readFile(folder + "/again.json"));
  constexpr double kCurveTolerance = 1e-4;  // the minimizer's, as for TP with FI
  EXPECT_NEAR(linkedAgain["methods"]["haebara"]["A"].get<double>(), 1.0, kCurveTolerance);
  EXPECT_NEAR(linkedAgain["methods"]["haebara"]["B"].get<double>(), 0.0, kCurveTolerance);
}

INSTANTIATE_TEST_SUITE_P(EveryModel, IdentifiedRuns, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

// A control file and its ID files, and the message the run stops with.
struct RefusedCase {
  const char* name;
  std::string control;
  const char* newFile;
  const char* oldFile;
  std::string message;
};

const char* const kDrNew = "C1 1 0 0.2\nC2 1.2 0.5 0.1\nN1 0.9 0 0.2\n";
const char* const kDrOld = "C2 1.1 0.6 0.1\nO1 1 1 0.1\nC1 0.9 0.2 0.2\n";
// An identifier one character longer than the longest.
const std::string kOverlongOld = "C2 1.1 0.6 0.1\n" + std::string(256, 'Q') + " 1 1 0.1\n";

TEST(IdentifiedRefusals, EachGetsItsMessage) {
  const std::vector<RefusedCase> cases = {
      {"duplicate identifier", "MO DR NI 2 NE ID new.par OL ID old.par BY",
       "C1 1 0 0.2\nC2 1.2 0.5 0.1\n\nC1 0.9 0 0.2\n", kDrOld,
       "The identifier C1 is given twice in the item-parameter file new.par: on line 1 and on line 4."},
      {"DR line with a value missing", "MO DR NI 2 NE ID new.par OL ID old.par BY", kDrNew,
       "C2 1.1 0.6 0.1\nO1 1 1\nC1 0.9 0.2 0.2\n",
       "Item O1 on line 2 of the item-parameter file old.par has 2 values, but items of the DR "
       "model have 3 values."},
      {"GR linked item with a value missing", "MO GR NI 2 NC BL 2 / ( 3 1 ) 1 / ( 4 1 ) 2 NE IS ID new.par OL LC ID old.par BY",
       "C1 1 -1 0 1\nC2 1 -1 1\n", "C2 1 0 1 -1\nC1 1 0 1 -1\n",
       "Item C1 on line 2 of the item-parameter file old.par has 4 values, but it is linked item 2, "
       "which has 4 categories by NC, so it takes 5 values (items of the GR model in the LC layout "
       "have K + 1 values for K categories)."},
      {"NR line with a value missing", "MO NR NI 2 NC AL 2 NE ID new.par OL ID old.par BY",
       "C1 -1 1 0 0\nC2 -1 1 0\n", "C1 -1 1 0 0\nC2 -1 1 0 0\n",
       "Item C2 on line 2 of the item-parameter file new.par has 3 values, but items of the NR "
       "model have 2K values for K categories."},
      {"MC line with a value missing", "MO MC NI 1 NC AL 2 NE ID new.par OL ID old.par BY",
       "C1 0 1 -1 0 1 -1 0.5\n", "C1 0 1 -1 0 1 -1 0.5 0.5\n",
       "Item C1 on line 1 of the item-parameter file new.par has 7 values, but items of the MC "
       "model have 3K + 2 values for K categories."},
      {"value that is no number", "MO DR NI 2 NE ID new.par OL ID old.par BY",
       "C1 1 0 0.2\nC2 1.2 0,5 0.1\n", kDrOld,
       "Expected a number for value 2 of item C2 on line 2 of the item-parameter file new.par, but "
       "read \"0,5\""},
      {"word that is no identifier", "MO DR NI 2 NE ID new.par OL ID old.par BY", kDrNew,
       kOverlongOld.c_str(),
       "Line 2 of the item-parameter file old.par begins with \"" + std::string(60, 'Q') + "...\", which is no item "
       "identifier:\nan identifier is 1 to 255 printable ASCII characters other than white space."},
      // Bytes that show as nothing, or act on the terminal, are named by place and value.
      {"byte-order mark inside the file", "MO DR NI 2 NE ID new.par OL ID old.par BY", kDrNew,
       "C2 1.1 0.6 0.1\n\xEF\xBB\xBFO1 1 1 0.1\n",
       "Line 2, column 1 of the item-parameter file old.par holds the byte 0xEF; only printable "
       "ASCII characters can be read there. Save the file as plain text and check that line."},
      {"no-break space between two values", "MO DR NI 2 NE ID new.par OL ID old.par BY",
       "C1 1 0 0.2\nC2 1.2\xC2\xA0" "0.5 0.1\n", kDrOld,
       "Line 2, column 7 of the item-parameter file new.par holds the byte 0xC2; only printable "
       "ASCII characters can be read there. Save the file as plain text and check that line."},
      {"escape sequence in an identifier", "MO DR NI 2 NE ID new.par OL ID old.par BY",
       "C1 1 0 0.2\n\x1B[2JC2 1.2 0.5 0.1\n", kDrOld,
       "Line 2, column 1 of the item-parameter file new.par holds the byte 0x1B; only printable "
       "ASCII characters can be read there. Save the file as plain text and check that line."},
      {"delete byte after the values", "MO DR NI 2 NE ID new.par OL ID old.par BY", kDrNew,
       "C2 1.1 0.6 0.1 \x7F\n",
       "Line 1, column 16 of the item-parameter file old.par holds the byte 0x7F; only printable "
       "ASCII characters can be read there. Save the file as plain text and check that line."},
      {"ID with FI", "MO DR NI 2 NE ID new.par OL FI old.par BY", kDrNew, kDrOld,
       "The NE block gives its items by identifier (ID) and the OL block by position (FI):\n"
       "both blocks use ID, or neither does."},
      {"FI with ID", "MO DR NI 2 NE FI new.par OL ID old.par BY", "1 0 0.2 1.2 0.5 0.1\n", kDrOld,
       "The NE block gives its items by position (DI or FI) and the OL block by identifier (ID):\n"
       "both blocks use ID, or neither does."},
      {"NI above the common items", "MO DR NI 3 NE ID new.par OL ID old.par BY", kDrNew, kDrOld,
       "NI is 3, but 2 items are linked: the files new.par and old.par have 2 identifiers in "
       "common.\nOnly in new.par (1): N1\nOnly in old.par (1): O1"},
      {"NI not counting what EX leaves out", "MO DR NI 2 NE ID new.par OL ID old.par EX C1 / BY",
       kDrNew, kDrOld,
       "NI is 2, but 1 item is linked: the files new.par and old.par have 2 identifiers in "
       "common, and EX leaves out 1.\nOnly in new.par (1): N1\nOnly in old.par (1): O1"},
      {"EX of an item in one file only", "MO DR NI 2 NE ID new.par OL ID old.par EX N1 / BY",
       kDrNew, kDrOld,
       "Item N1 after EX is not common to the two forms: it is found only in the item-parameter "
       "file new.par.\nEX leaves out common items only."},
      {"EX without ID blocks", "MO DR NI 1 NE DI 1 0 0.2 OL DI 1 0 0.2 EX C1 / BY", kDrNew, kDrOld,
       "EX leaves items out by their identifiers: it needs ID blocks (NE ID and OL ID)."},
      {"EX without its delimiter", "MO DR NI 1 NE ID new.par OL ID old.par EX C1", kDrNew, kDrOld,
       "Expected an identifier or the delimiter '/' after EX, but the control file ended"},
      {"IG without ID blocks", "MO DR NI 1 NE DI 1 0 0.2 OL DI 1 0 0.2 IG P C1 / BY", kDrNew, kDrOld,
       "IG groups items by their identifiers: it needs ID blocks (NE ID and OL ID)."},
      {"IG named as an item", "MO DR NI 2 NE ID new.par OL ID old.par IG C1 C2 / BY", kDrNew, kDrOld,
       "The group name C1 after IG is the identifier of a common item; give the group a name of "
       "its own, then its items."},
      {"IG name twice", "MO DR NI 2 NE ID new.par OL ID old.par IG P C1 / IG P C2 / BY", kDrNew,
       kDrOld, "The group name P after IG names an earlier group too."},
      {"IG of an item in one file only", "MO DR NI 2 NE ID new.par OL ID old.par IG P C1 N1 / BY",
       kDrNew, kDrOld,
       "Item N1 of group P after IG is not common to the two forms.\nIG groups common items only."},
      {"IG item in two groups", "MO DR NI 2 NE ID new.par OL ID old.par IG P C1 / IG Q C2 C1 / BY",
       kDrNew, kDrOld,
       "Item C1 of group Q after IG is in group P already: an item belongs to one group at most."},
      {"IG without items", "MO DR NI 2 NE ID new.par OL ID old.par IG P / BY", kDrNew, kDrOld,
       "IG P has no items: give IG a group name, then its items' identifiers, then '/'."},
      {"IG word that is no identifier", "MO DR NI 2 NE ID new.par OL ID old.par IG P " + std::string(256, 'C') + " / BY",
       kDrNew, kDrOld,
       "The word \"" + std::string(60, 'C') + "...\" after IG is no item identifier:\nan identifier is 1 to 255 "
       "printable ASCII characters other than white space, and the list ends with '/'."},
      {"EX word holding an escape byte", "MO DR NI 2 NE ID new.par OL ID old.par EX \x1B[2J / BY",
       kDrNew, kDrOld,
       "The word \"\\x1B[2J\" after EX is no item identifier:\nan identifier is 1 to 255 printable "
       "ASCII characters other than white space, and the list ends with '/'."},
      {"IG without its delimiter", "MO DR NI 2 NE ID new.par OL ID old.par IG P C1", kDrNew, kDrOld,
       "Expected an identifier or the delimiter '/' after IG, but the control file ended"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder();
    writeFile(folder + "/new.par", c.newFile);
    writeFile(folder + "/old.par", c.oldFile);
    ProgramRun run = runControlText(folder, c.control);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.console.find("\n\nData Reading Error\n\n" + c.message), std::string::npos) << run.console;
  }
}

TEST(IdentifiedRefusals, OnlyTheFirstTwentyIdentifiersAreNamed) {
  // 23 items only in the New file: N1 (common) aside, 22 are named as 20 and "2 more".
  const std::string folder = makeTempFolder();
  std::string newText;
  for (int i = 1; i <= 23; ++i) newText += "N" + std::to_string(i) + " 1 0 0.2\n";
  writeFile(folder + "/new.par", newText);
  writeFile(folder + "/old.par", "N1 1 0 0.2\n");
  std::string listing;
  ProgramRun run = runControlText(folder, "MO DR NI 2 NE ID new.par OL ID old.par BY", &listing);
  EXPECT_EQ(run.status, 1);
  // Lines end before column 78: "Only in new.par (22):" and 16 identifiers take 77.
  EXPECT_NE(run.console.find("\nOnly in new.par (22): N2 N3 N4 N5 N6 N7 N8 N9 N10 N11 N12 N13 N14"
                             " N15 N16 N17\n  N18 N19 N20 N21 and 2 more\nOnly in old.par (0): none"),
            std::string::npos)
      << run.console;
  // The list starts in column 41 there; N2 to N12 take it to 76.
  EXPECT_NE(listing.find("\nOnly in the New Form file            22  N2 N3 N4 N5 N6 N7 N8 N9 N10"
                         " N11 N12\n                                         N13 N14"),
            std::string::npos)
      << listing;
}

TEST(IdentifiedFiles, AreFoundAndOpenedAsFiFilesAre) {
  // The control file in a folder of its own, run from above it: its ID files are found beside
  // it, and a byte-order mark before the first identifier is no part of it.
  const std::string folder = makeTempFolder();
  std::filesystem::create_directory(folder + "/forms");
  writeFile(folder + "/forms/new.par", "\xEF\xBB\xBFQ1 1 0 0.2\nQ2 1.2 0.5 0.1\n");
  writeFile(folder + "/forms/old.par", "Q2 1.1 0.6 0.1\nQ1 0.9 0.2 0.2\n");
  writeFile(folder + "/forms/run.inp", "MO DR NI 2 NE ID new.par OL ID old.par BY\n");
  ProgramRun run = runProgramIn(folder, {"forms/run.inp"});
  ASSERT_EQ(run.status, 0) << run.console;
  const std::string listing = readFile(folder + "/forms/run.inp.out");
  EXPECT_NE(listing.find("\n\nNew Form (NE):\n#0001: Q2   1.200   0.500   0.100\n#0002: Q1   1.000"),
            std::string::npos)
      << listing;
}

TEST(IdentifiedFiles, ExDoesNotCountTowardTheTwelveOptions) {
  // EX, then twelve options: all twelve are read (none is cut off by EX), and EX C1 leaves
  // one linked item.
  const std::string folder = makeTempFolder();
  writeFile(folder + "/new.par", kDrNew);
  writeFile(folder + "/old.par", kDrOld);
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += " SC 1.7";
  std::string listing;
  ProgramRun run = runControlText(folder, "MO DR NI 1 NE ID new.par OL ID old.par EX C1 /" +
                                              twelve + " BY", &listing);
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_NE(listing.find("\n\nNew Form (NE):\n#0001: C2   1.200   0.500   0.100\n"), std::string::npos)
      << listing;
  EXPECT_EQ(listing.find("[Warning] The option section ends"), std::string::npos) << listing;
}

// An identifier given twice, within one EX or across two, is left out once, in the order
// first given: the table counts it once and the option listing names it once.
TEST(IdentifiedFiles, ExLeavesOutARepeatedIdentifierOnce) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/new.par", "C1 1 0 0.2\nC2 1.2 0.5 0.1\nC3 0.8 -1 0.2\nC4 1 1 0.1\n");
  writeFile(folder + "/old.par", "C1 1 0 0.2\nC2 1.2 0.5 0.1\nC3 0.8 -1 0.2\nC4 1 1 0.1\n");
  std::string listing;
  ProgramRun run = runControlText(
      folder, "MO DR NI 1 NE ID new.par OL ID old.par EX C3 C1 C3 / EX C1 C2 / OP BY", &listing);
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_NE(listing.find("\nLeft out by EX                        3  C3 C1 C2\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("EX: common items left out: C3 C1 C2\n"), std::string::npos) << listing;
}

// Each line becomes one record: its model and layout from the block, the values as the
// store takes them, and every value's text as written, which TP writes back unchanged.
TEST(IdentifiedFiles, KeepEachValueAsWritten) {
  ReaderFixture fixture("MO GR NI 1 NC AL 3 NE LC ID new.par OL IS ID old.par BY");
  fixture.addFile("new.par", "C1 1.50 -0.250 2E-1 -2e-1\n");
  fixture.addFile("old.par", "C1 +1.5 -.45 0.0500\n");
  ASSERT_EQ(fixture.readControl(), "");
  const SourceItem& lc = fixture.reader.identified().newFile.items.at(0);
  EXPECT_EQ(lc.identifier, "C1");
  EXPECT_EQ(lc.model, ModelKind::GR);
  EXPECT_TRUE(lc.layoutLC);
  EXPECT_EQ(lc.categories, 3);
  EXPECT_EQ(lc.values, (std::vector<double>{1.5, -0.25, 0.2f, -0.2f}));
  EXPECT_EQ(lc.texts, (std::vector<std::string>{"1.50", "-0.250", "2E-1", "-2e-1"}));
  const SourceItem& is = fixture.reader.identified().oldFile.items.at(0);
  EXPECT_FALSE(is.layoutLC);
  EXPECT_EQ(is.texts, (std::vector<std::string>{"+1.5", "-.45", "0.0500"}));
}

// Identifiers as users name items: any printable ASCII word up to 255 characters, matched
// exactly, named by EX, and written back by TP.
TEST(IdentifiedFiles, TakeNamesAsUsersWriteThem) {
  const std::string longest = "ELA_G05_2024_SPRING_FORM_A_ITEM_C01_" + std::string(255 - 36, 'x');
  ASSERT_EQ(longest.size(), 255u);
  const std::string folder = makeTempFolder();
  writeFile(folder + "/new.par", "C:01 1 0 0.2\nQ#3 1.2 0.5 0.1\n" + longest + " 0.9 0 0.2\nq#3 1 1 0.1\n");
  writeFile(folder + "/old.par", longest + " 0.8 0.1 0.2\nQ#3 1.1 0.6 0.1\nC:01 0.9 0.2 0.2\n");
  std::string listing;
  ProgramRun run = runControlText(folder, "MO DR NI 2 NE ID new.par OL ID old.par EX C:01 / TP HA new.tp BY",
                                  &listing);
  ASSERT_EQ(run.status, 0) << run.console;
  // q#3 differs from Q#3 in case: only in the New file.
  EXPECT_NE(listing.find("\nIn both files (common)                3"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n#0001: " + longest + "   0.900   0.000   0.200"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n#0002: Q#3"), std::string::npos) << listing;
  const std::string transformed = readFile(folder + "/new.tp");
  for (const std::string& name : {std::string("C:01 "), std::string("Q#3 "), longest + " ", std::string("q#3 ")}) {
    EXPECT_NE(transformed.find(name), std::string::npos) << name << "\n" << transformed;
  }
  // One character more is refused.
  writeFile(folder + "/old.par", longest + "y 0.8 0.1 0.2\n");
  run = runControlText(folder, "MO DR NI 1 NE ID new.par OL ID old.par BY");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.console.find("which is no item identifier:\nan identifier is 1 to 255 printable"), std::string::npos)
      << run.console;
}

}  // namespace
}  // namespace varnik::testing
