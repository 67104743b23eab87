// Inputs that once ran to a plausible-looking end without a word, or stopped without
// saying where: each whole run gets its warning or message, its exit status and the
// end of its listing. The expected texts follow from the rules each warning states.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

const std::string kClosing = "\nOutputs are saved into a file \"run.inp.out\"\n";
const std::string kDataError = "\n\nData Reading Error\n\n";
// Two DR items, the same on both forms: both moment solutions are (1, 0), where both
// criteria are exactly 0.
const std::string kSameDrForms =
    "MO DR NI 2 NE DI 1 -0.5 0.2 1.2 0.5 0.1 OL DI 1 -0.5 0.2 1.2 0.5 0.1 ";

// One whole run. A completed run (status 0) prints its warnings on the console before the
// closing line and holds them in the listing, which ends with the termcode guide; a run
// that stops (status 1) prints its message and the place where reading stopped, and its
// listing ends with the echo and then that text. Warnings are compared without their line
// breaks (the wrap is tested on its own). A value the run computes is named in listingHolds
// by where the listing shows it (see filledIn), so the texts say which value a warning quotes.
struct RunCase {
  std::string name;
  std::string control;
  std::vector<std::pair<std::string, std::string>> files;
  int status;
  std::string console;                    // warnings of a completed run, or the message
  std::string place = "";                 // the place line of a stopped run ("" for none)
  std::vector<std::string> listingHolds = {};  // a completed run's listing, in its places
  std::string echoEnd = "";               // the listing of a stopped run before the message
  std::string warnings = "";              // a stopped run's console before the message
};

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string warning(const std::string& sentences) { return "\n[Warning] " + sentences; }

// The criterion value of a first-solutions row ("0000  HA" or "      SL"), as printed.
std::string rowValue(const std::string& listing, const std::string& row) {
  const std::size_t at = listing.find("\n" + row);
  if (at == std::string::npos) return "?";
  const std::size_t end = listing.find('\n', at + 1);
  const std::string line = listing.substr(at + 1, end - at - 1);
  return line.substr(line.find_last_of(' ') + 1);
}

// The plug-in value of a moment row ("MM" or "MS") under one criterion, as printed.
std::string plugInValue(const std::string& listing, const std::string& row, bool stockingLord) {
  const std::size_t at = listing.find("\n" + row + "  ");
  if (at == std::string::npos) return "?";
  std::istringstream line(listing.substr(at + 1, listing.find('\n', at + 1) - at - 1));
  std::string word, haebara, stockingLordValue;
  line >> word >> word >> word >> haebara >> stockingLordValue;
  return stockingLord ? stockingLordValue : haebara;
}

// The text with {HA} and {SL} replaced by the criterion values of the first solutions and
// {MM.HA}, {MM.SL}, {MS.HA}, {MS.SL} by the plug-in values of the moment solutions.
std::string filledIn(std::string text, const std::string& listing) {
  const std::pair<std::string, std::string> values[] = {
      {"{HA}", rowValue(listing, "0000  HA")},
      {"{SL}", rowValue(listing, "      SL")},
      {"{MM.HA}", plugInValue(listing, "MM", false)},
      {"{MM.SL}", plugInValue(listing, "MM", true)},
      {"{MS.HA}", plugInValue(listing, "MS", false)},
      {"{MS.SL}", plugInValue(listing, "MS", true)}};
  for (const auto& [name, value] : values) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

// Whether text holds expected, where each {g} in expected stands for a number as %g
// writes it (a value the rules bound but do not fix, such as a slope near 0).
bool holds(const std::string& text, const std::string& expected) {
  std::vector<std::string> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t at = expected.find("{g}", from);
    pieces.push_back(expected.substr(from, at == std::string::npos ? at : at - from));
    if (at == std::string::npos) break;
    from = at + 3;
  }
  for (std::size_t start = text.find(pieces[0]); start != std::string::npos;
       start = text.find(pieces[0], start + 1)) {
    std::size_t at = start + pieces[0].size();
    bool matched = true;
    for (std::size_t i = 1; matched && i < pieces.size(); ++i) {
      const std::size_t end = text.find_first_not_of("0123456789.e+-", at);
      matched = end != at && end != std::string::npos &&
                text.compare(end, pieces[i].size(), pieces[i]) == 0;
      at = end + pieces[i].size();
    }
    if (matched) return true;
  }
  return false;
}

void expectOutcomes(const std::vector<RunCase>& cases) {
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder();
    for (const auto& [name, text] : c.files) writeFile(folder + "/" + name, text);
    std::string listing;
    ProgramRun run = runControlText(folder, c.control, &listing);
    EXPECT_EQ(run.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(unwrapped(run.console), c.console + kClosing);
      for (const std::string& text : c.listingHolds) {
        const std::string expected = filledIn(text, listing);
        EXPECT_TRUE(holds(unwrapped(listing), expected))
            << expected << "\n--- listing:\n" << listing;
      }
      EXPECT_TRUE(endsWith(listing, kTermCodeGuide)) << listing;
    } else {
      const std::string message = withPlace(c.console, c.place);
      EXPECT_EQ(unwrapped(run.console), c.warnings + message);
      EXPECT_TRUE(endsWith(unwrapped(listing), stoppedListingEnd(c.echoEnd, message)))
          << "--- listing:\n" << listing;
    }
  }
}

std::string noMinimum(const std::string& subject, const std::string& value,
                      const std::string& plugIn, const std::string& moment, bool fromSearch) {
  return "\n[Warning] " + subject + " is no minimum:\n          its criterion value " + value +
         " lies above " + plugIn + ", the value at\n          the " + moment +
         " solution, so the minimizer stopped short of a minimum." +
         (fromSearch ? "\n          Try a search around a moment solution (option LM) or another start"
                       "\n          point (option ST)."
                     : "\n          Try another start point (option ST), for example a moment solution,"
                       "\n          or a search for other minima (option LM).");
}

std::string smallSlope(const std::string& subject, const std::string& slope) {
  return "\n[Warning] " + subject + " has slope " + slope +
         ", not above 1e-06:\n          it maps the whole New Form scale onto almost one point,"
         " which links\n          nothing.\n          Try another start point (option ST), for"
         " example a moment solution,\n          or a search for other minima (option LM).";
}

std::string reversedSlope(const std::string& subject, const std::string& slope) {
  return "\n[Warning] " + subject + " has slope " + slope +
         ", below 0:\n          it turns the New Form scale around (higher abilities become"
         " lower\n          ones), which links nothing.\n          Try another start point"
         " (option ST), for example a moment solution,\n          or a search for other minima"
         " (option LM).";
}

std::string belowZero(const std::string& subject, const std::string& value) {
  return "\n[Warning] " + subject + " is no minimum: its criterion value " + value +
         " is below 0, which a sum of squared differences reaches only through a grid weight"
         " below 0 (options ND and OD), so its minimum means nothing. Give grid weights of 0"
         " or above.";
}

// A criterion below 0 is no sum of squares any more: the solutions say so, and the grid
// that makes it one is named after BY.
TEST(RunOutcomes, SolutionsBelowZeroAreNoMinima) {
  // One Old grid point of weight -1, undivided and the only point either criterion sums
  // over (New to Old): each criterion is minus a sum of squares, below 0 wherever the
  // curves differ, as at the start point (2, 1) that IT 0 keeps.
  std::string listing;
  ProgramRun run = runControlText(
      makeTempFolder(),
      kSameDrForms + "OD 1 SE DI 0 -1 FS NO NO SY NO NO ST 2 1 IT 0 LM 2 1 / 2 0 0.001 NO BY\n",
      &listing);
  EXPECT_EQ(run.status, 0);
  const std::string text = unwrapped(listing);
  const std::string ha = rowValue(listing, "0000  HA");
  const std::string sl = rowValue(listing, "      SL");
  ASSERT_EQ(ha.front(), '-');
  ASSERT_EQ(sl.front(), '-');
  EXPECT_NE(text.find("\nBY\n[Warning] The Old Form ability grid (option OD) has 1 weight below"
                      " 0 (-1 at point 0), and the Haebara and Stocking-Lord criteria sum over"
                      " it: a negative weight lets the criteria fall below zero, so their minima"
                      " mean nothing. Give weights of 0 or above, as a distribution of abilities"
                      " has.\n\n===[Item Parameter Means]"),
            std::string::npos)
      << listing;
  // Right after the first solutions' rows.
  const std::size_t slRow = text.find("\n      SL  ");
  ASSERT_NE(slRow, std::string::npos);
  const std::string afterRows = text.substr(text.find('\n', slRow + 1));
  EXPECT_EQ(afterRows.rfind(belowZero("The Haebara solution", ha) +
                                belowZero("The Stocking-Lord solution", sl) + "\n\n   [Summary",
                            0),
            0u)
      << listing;
  const std::size_t finals = text.find("[Final Solutions of Local Minima Search]");
  ASSERT_NE(finals, std::string::npos);
  EXPECT_NE(text.find(belowZero("The lowest Haebara solution of the search", ha) +
                          belowZero("The lowest Stocking-Lord solution of the search", sl) +
                          "\n\n===[Final Summary",
                      finals),
            std::string::npos)
      << listing;
}

// A solution the minimizer stops at, above the value at a moment solution or with a slope
// that links nothing, is followed by a warning; the exact fit of identical forms is not.
TEST(RunOutcomes, SolutionsThatAreNoMinima) {
  // IT 0 stops at the start point; both moment solutions sit at the exact fit (1, 0).
  std::string listing;
  ProgramRun run = runControlText(makeTempFolder(), kSameDrForms + "ST 2 1 IT 0 BY\n", &listing);
  EXPECT_EQ(run.status, 0);
  const std::string zero = "0.0000000000";
  EXPECT_NE(listing.find(noMinimum("The Haebara solution", rowValue(listing, "0000  HA"), zero,
                                   "Mean/Mean", false) +
                         noMinimum("The Stocking-Lord solution", rowValue(listing, "      SL"),
                                   zero, "Mean/Mean", false) +
                         "\n\n===[Final Summary"),
            std::string::npos)
      << listing;

  run = runControlText(makeTempFolder(), kSameDrForms + "ST 1e-7 0 IT 0 BY\n", &listing);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(listing.find(smallSlope("The Haebara solution", "1e-07") +
                         smallSlope("The Stocking-Lord solution", "1e-07")),
            std::string::npos)
      << listing;

  // A slope below 0 turns the scale around rather than shrinking it, and is named so.
  run = runControlText(makeTempFolder(), kSameDrForms + "ST -1 0 IT 0 BY\n", &listing);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(listing.find(reversedSlope("The Haebara solution", "-1") +
                         reversedSlope("The Stocking-Lord solution", "-1")),
            std::string::npos)
      << listing;

  // From the default start the minimizer reaches the exact fit: no word.
  run = runControlText(makeTempFolder(), kSameDrForms + "BY\n", &listing);
  EXPECT_EQ(listing.find("[Warning]"), std::string::npos) << listing;

  // A search that keeps the stuck start point as its lowest says so after its own rows.
  run = runControlText(makeTempFolder(), kSameDrForms + "ST 2 1 IT 0 LM 2 1 / 2 0 0.001 NO BY\n",
                       &listing);
  EXPECT_EQ(run.status, 0);
  const std::size_t finals = listing.find("[Final Solutions of Local Minima Search]");
  ASSERT_NE(finals, std::string::npos);
  EXPECT_NE(listing.find(noMinimum("The lowest Haebara solution of the search",
                                   rowValue(listing, "0000  HA"), zero, "Mean/Mean", true),
                         finals),
            std::string::npos)
      << listing;
}


// Item-parameter files: DR lines "a b c", GR and PC lines of one item, NR and MC likewise.
std::string lines(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\n";
  return text;
}

const std::string kLeftInFile = " The rest of the file was not read; check NI";
const std::string kSlopeAdvice =
    " A slope of 0 or below makes the item's curves flat or falling as ability rises; check"
    " these values in the echo above (a minus sign typed by mistake?).";
const std::string kAsymptoteAdvice =
    " c_j is the probability of a correct response at the lowest abilities; check these values"
    " in the echo above (the order a, b, c of each item?).";
const std::string kBoundaryAdvice =
    " A boundary below the one before it gives a category a negative probability; check the"
    " order of these values in the echo above (in the LC layout b_jk = b_j - c_k:j, so the"
    " values c_k:j must not increase).";
const std::string kScaleAdvice =
    " Give the D of the calibration (1.0 for the logistic metric, 1.7 or 1.702 for the"
    " normal-ogive metric).";
const std::string kTwelve =
    " Give at most twelve options, counting each repeat; options left at their defaults can"
    " be left out.";
const std::string kPrintable =
    " where a keyword belongs; only printable ASCII characters can be read there. Save the"
    " file as plain text and check that line.";

const std::string kOneItemLeft = warning(
    "The item-parameter file new.par of the New Form (NE) holds 3 more values after the 3 that"
    " were read: the form takes 1 item x 3 values (a, b, c). The rest of the file was not read;"
    " check NI and the columns of the file.");

// The cases of inputs that ran on without a word or stopped without saying where.
TEST(RunOutcomes, EachInputGetsItsWordStatusAndListingEnd) {
  const std::string dr = "1.0 -0.5 0.2";
  const std::string twoItems = "1 0 0.2 1.2 0.5 0.1 ";
  const std::string drForms = "MO DR NI 2 NE DI " + twoItems + "OL DI " + twoItems;
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "OP ";
  const std::string gr = exampleFile("gr_example.inp");
  // The default grids (25 points from -3 to 3) with every weight 1e-7 in place of 1.
  std::string tinyWeights;
  for (int i = 0; i < 25; ++i) tinyWeights += " 1e-7";
  const std::string tinyGrids =
      "ND 25 ED -3 3 / WL" + tinyWeights + " OD 25 ED -3 3 / WL" + tinyWeights;
  expectOutcomes({
      // Files with more values than the control file takes.
      {"NI below the items of the files", "MO DR NI 15 NE FI new.par OL FI old.par BY\n",
       {{"new.par", lines(dr, 20)}, {"old.par", lines(dr, 20)}}, 0,
       warning("The item-parameter file new.par of the New Form (NE) holds 15 more values after"
               " the 45 that were read: the form takes 15 items x 3 values (a, b, c)." +
               kLeftInFile + " and the columns of the file.") + "\n" +
           warning("The item-parameter file old.par of the Old Form (OL) holds 15 more values"
                   " after the 45 that were read: the form takes 15 items x 3 values (a, b, c)." +
                   kLeftInFile + " and the columns of the file.") + "\n",
       "",
       {"\nBY" + warning("The item-parameter file new.par of the New Form (NE) holds 15 more") }},
      {"a fourth column in a DR file", "MO DR NI 3 NE FI new.par OL DI 1 0 0 1 0 0 1 0 0 BY\n",
       {{"new.par", lines(dr + " 7", 3)}}, 0,
       warning("The item-parameter file new.par of the New Form (NE) holds 3 more values after"
               " the 9 that were read: the form takes 3 items x 3 values (a, b, c)." +
               kLeftInFile + " and the columns of the file.") + "\n"},
      // Item 2 has a fourth value: item 3 begins inside line 2.
      {"one value too many in the middle", "MO DR NI 4 NE FI new.par OL FI old.par BY\n",
       {{"new.par", dr + "\n" + dr + " 9\n" + dr + "\n" + dr + "\n"}, {"old.par", lines(dr, 4)}},
       0,
       warning("The item-parameter file new.par of the New Form (NE) holds 1 more value after"
               " the 12 that were read: the form takes 4 items x 3 values (a, b, c)." +
               kLeftInFile + " and the columns of the file. Item 3 begins inside line 2, while"
               " items 1 and 2 each begin a line of their own: check the number of values of"
               " item 2 (line 2).") + "\n"},
      {"NC below the categories of GR files", "MO GR NI 3 NC AL 3 NE IS FI new.par OL IS FI new.par BY\n",
       {{"new.par", lines("1.2 -1 0 1", 3)}}, 0,
       warning("The item-parameter file new.par of the New Form (NE) holds 3 more values after"
               " the 9 that were read: the form takes 3 items x 3 values (a and 2 category"
               " parameters)." + kLeftInFile + ", NC and the columns of the file.") + "\n" +
           warning("The item-parameter file new.par of the Old Form (OL) holds 3 more values"
                   " after the 9 that were read: the form takes 3 items x 3 values (a and 2"
                   " category parameters)." + kLeftInFile + ", NC and the columns of the file.") +
           "\n"},
      {"NI below the items of a PC file in the LC layout",
       "MO PC NI 2 NC AL 3 NE LC FI new.par OL LC DI 1 0 1 -1 1 0 1 -1 BY\n",
       {{"new.par", lines("1 0 1 -1", 3)}}, 0,
       warning("The item-parameter file new.par of the New Form (NE) holds 4 more values after"
               " the 8 that were read: the form takes 2 items x 4 values (a, b and 2 category"
               " values)." + kLeftInFile + ", NC and the columns of the file.") + "\n"},
      {"NC below the categories of an NR file",
       "MO NR NI 2 NC AL 2 NE FI new.par OL DI 1 -1 0 0 1 -1 0 0 BY\n",
       {{"new.par", lines("1 0 -1 0 0 0", 2)}}, 0,
       warning("The item-parameter file new.par of the New Form (NE) holds 4 more values after"
               " the 8 that were read: the form takes 2 items x 4 values (2 slopes and 2"
               " intercepts)." + kLeftInFile + ", NC and the columns of the file.") + "\n"},
      // Files with fewer values than the control file takes: item 1 takes a value of item 2.
      {"NC above the categories of GR files", "MO GR NI 2 NC AL 5 NE IS FI new.par\n",
       {{"new.par", lines("1.2 -1 0 1", 2)}}, 1,
       kDataError + "Expected a number for value 4 (b3) of item 2 of the New Form (NE), but the"
                    " item-parameter file new.par ended\nThe item-parameter file new.par holds 8"
                    " values, but the form takes 2 items x 5 values (a and 4 category parameters).",
       "Reading stopped at the end of the item-parameter file new.par, after line 2.", {},
       "\n#0002:  -1.000   0.000   1.000"},
      {"NI above the items of an MC file", "MO MC NI 2 NC AL 2 NE FI new.par\n",
       {{"new.par", "0 1 -1 0 0.5 -0.5 0.5 0.5\n"}}, 1,
       kDataError + "Expected a number for value 1 (a0) of item 2 of the New Form (NE), but the"
                    " item-parameter file new.par ended\nThe item-parameter file new.par holds 8"
                    " values, but the form takes 2 items x 8 values (3 slopes, 3 intercepts and 2"
                    " proportions).",
       "Reading stopped at the end of the item-parameter file new.par, after line 1.", {},
       "\n#0002:"},
      {"an item file of one value", "MO DR NI 1 NE FI new.par\n", {{"new.par", "1.0\n"}}, 1,
       kDataError + "Expected a number for value 2 (b) of item 1 of the New Form (NE), but the"
                    " item-parameter file new.par ended\nThe item-parameter file new.par holds 1"
                    " value, but the form takes 1 item x 3 values (a, b, c).",
       "Reading stopped at the end of the item-parameter file new.par, after line 1.", {},
       "\n#0001:   1.000"},
      // A grid file read after SE FI says as much: the third pair lacks its weight.
      {"a grid file that ends early", drForms + "OD 3 SE FI grid.txt BY\n",
       {{"grid.txt", "-1 1\n0 1\n1\n"}}, 1,
       kDataError + "Expected a number for weight 3 of option OD, but the ability-point file"
                    " grid.txt ended\nThe ability-point file grid.txt holds 5 values, but the"
                    " grid takes 3 points x 2 values (point, weight).",
       "Reading stopped at the end of the ability-point file grid.txt, after line 3.", {},
       "\nOD 3 SE FI grid.txt\n  -1.00000E+00        1.00000E+00\n   0.00000E+00       "
       " 1.00000E+00\n   1.00000E+00"},
      {"an empty grid file", drForms + "ND 1 SE FI grid.txt BY\n", {{"grid.txt", "\n"}}, 1,
       kDataError + "Expected a number for point 1 of option ND, but the ability-point file"
                    " grid.txt ended\nThe ability-point file grid.txt holds 0 values, but the"
                    " grid takes 1 point x 2 values (point, weight).",
       "Reading stopped at the end of the ability-point file grid.txt, which holds no word.", {},
       "\nND 1 SE FI grid.txt\n"},
      // A heading without "*/" runs to the end of the file and takes MO with it.
      {"a heading without its end", "/* unterminated heading\n" + drForms + "BY\n", {}, 1,
       "\n\nData Reading Error!!\n\nCheck the data right before the keyword MO and itself"
       "\nThe heading opened with /* on line 1 has no closing */, so the rest of the file was"
       " read as the heading.",
       "Reading stopped at the end of the control file, which holds no word.", {},
       "\n/* unterminated heading\n" + drForms + "BY\n\n"},
      {"a heading opened on line 3 at the end of the file", "\n\n  /*", {}, 1,
       "\n\nData Reading Error!!\n\nCheck the data right before the keyword MO and itself"
       "\nThe heading opened with /* on line 3 has no closing */, so the rest of the file was"
       " read as the heading.",
       "Reading stopped at the end of the control file, which holds no word.", {}, "\n/*\n"},
      // A closed heading with nothing after it lacks MO, and only that is said.
      {"a closed heading and nothing else", "/* closed */\n", {}, 1,
       "\n\nData Reading Error!!\n\nCheck the data right before the keyword MO and itself",
       "Reading stopped at the end of the control file, which holds no word.", {},
       "\n/* closed */\n"},
      // A value missing in item 3 shifts the rest; the run stops at item 5.
      {"a value missing in the middle",
       "MO DR NI 5\nNE DI\n" + lines(dr, 2) + "1.0 -0.5\n" + lines(dr, 2) + "OL DI\n" + lines(dr, 5) +
           "BY\n",
       {}, 1,
       kDataError + "Expected a number for value 3 (c) of item 5 of the New Form (NE), but read"
                    " \"OL\"\nItem 4 begins inside line 6, while items 1 to 3 each begin a line of"
                    " their own:\ncheck the number of values of item 3 (line 5).",
       "Reading stopped at line 8 of the control file.", {}, "\n#0005:  -0.500   0.200"},
      {"a word where a number belongs in a file", "MO DR NI 2 NE FI new.par\n",
       {{"new.par", dr + "\n1.0 x 0.2\n"}}, 1,
       kDataError + "Expected a number for value 2 (b) of item 2 of the New Form (NE), but read \"x\"",
       "Reading stopped at line 2 of the item-parameter file new.par.", {}, "\n#0002:   1.000"},
      // Implausible values: one warning per kind after BY, naming each form's items.
      {"DR slopes and asymptotes",
       "MO DR NI 3 NE DI -1 0 0.2 1 0 1.2 1 0 0.1 OL DI 1 0 0.2 0 0 -0.1 1 0 1 BY\n", {}, 0, "", "",
       {"\nBY" + warning("Slopes a_j not above 0: New Form (NE) item 1; Old Form (OL) item 2." +
                         kSlopeAdvice) +
        warning("Lower asymptotes c_j outside [0, 1): New Form (NE) item 2; Old Form (OL) items"
                " 2, 3." + kAsymptoteAdvice) +
        "\n\n===[Item Parameter Means]"}},
      // Item 2 falls in the IS layout; in the LC layout its category values rise.
      {"GR boundaries", "MO GR NI 2 NC AL 4 NE IS DI 1 -1 0 1 1 1 0 -1 OL LC DI 1 0 1 0 -1 1 0 -1 0 1 BY\n",
       {}, 0, "", "",
       {"\nBY" + warning("Category boundaries b_jk that decrease within the item: New Form (NE)"
                         " item 2; Old Form (OL) item 2." + kBoundaryAdvice)}},
      {"PC slope", "MO PC NI 2 NC AL 3 NE IS DI 1 0 1 1 1 0 OL IS DI 1 0 1 -0.8 1 0 BY\n", {}, 0, "",
       "", {"\nBY" + warning("Slopes a_j not above 0: Old Form (OL) item 2." + kSlopeAdvice)}},
      // D multiplies every logit of DR, GR and PC; NR and MC do not use it.
      {"a scaling constant of 0", kSameDrForms + "SC -0 BY\n", {}, 0, "", "",
       {"\nBY" + warning("The scaling constant D of option SC is 0: it makes every item curve"
                         " flat, so the Haebara and Stocking-Lord criteria cannot tell one A and B"
                         " from another." + kScaleAdvice) +
        "\n\n===[Item Parameter Means]"}},
      {"a scaling constant below 0", "MO GR NI 1 NC AL 3 NE IS DI 1 -1 1 OL IS DI 1 -1 1 SC -1.7 BY\n",
       {}, 0, "", "",
       {"\nBY" + warning("The scaling constant D of option SC is -1.7, below 0: it makes every"
                         " item curve fall as ability rises, which no calibration gives." +
                         kScaleAdvice)}},
      // Bytes that are no text where a keyword or number belongs: named by place and code.
      {"a UTF-16 control file", std::string("\xFF\xFEM\0O\0", 6), {}, 1,
       kDataError + "Line 1, column 1 of the control file holds the byte 0xFF" + kPrintable, "",
       {}, "< run.inp >\n\n"},
      {"a byte-order mark that does not open the file", " \xEF\xBB\xBFMO DR", {}, 1,
       kDataError + "Line 1, column 2 of the control file holds the byte 0xEF" + kPrintable, "",
       {}, "< run.inp >\n\n"},
      {"a control character before an option keyword", drForms + "\x01" "BY\n", {}, 1,
       kDataError + "Line 1, column 64 of the control file holds the byte 0x01" + kPrintable, "",
       {}, "#0002:   1.200   0.500   0.100\n"},
      {"a non-breaking space between two numbers", "MO DR NI 2 NE FI new.par\n",
       {{"new.par", dr + "\n1.0\xC2\xA0-0.5 0.2\n"}}, 1,
       kDataError + "Line 2, column 4 of the item-parameter file new.par holds the byte 0xC2 where"
                    " a number belongs; only printable ASCII characters can be read there. Save the"
                    " file as plain text and check that line.",
       "", {}, "\n#0002:"},
      // Options past the twelfth, and counts cut to their limits.
      {"options after the twelfth", drForms + twelve + "SC 1.0 ST 0 0", {}, 0,
       warning("The option section ends after twelve options, so SC and the 4 words after it"
               " were not read." + kTwelve) + "\n",
       "", {"\nOP" + warning("The option section ends after twelve options")}},
      {"twelve options and BY", drForms + twelve + "BY\n", {}, 0, ""},
      {"grids above their limits", drForms + "ND 2000 PN 0 1 4 OD 500 GH OP BY\n", {}, 0,
       warning("Option ND asks for 2000 points, but a PN grid holds at most 1000, so 1000 points"
               " are used.") + "\n" +
           warning("Option OD asks for 500 points, but a GH grid holds at most 180, so 180 points"
                   " are used.") + "\n",
       "",
       {"\nBY" + warning("Option ND asks for 2000 points"),
        "4. OD: number of theta values = 180", "5. ND: number of theta values = 1000"}},
      {"search counts outside 0 to 1000", drForms + "LM 1 0 / 1001 0 0.001 NO LM 1 0 / -5 0 0.001 NO BY\n",
       {}, 0,
       warning("Option LM asks for 1001 start points, but a search takes at most 1000, so 1000 are"
               " used.") + "\n" +
           warning("Option LM asks for -5 start points, but a count below 0 is taken as 0, so 0"
                   " are used.") + "\n\nLocal Minima (LM) Search\n",
       "", {"Frequency of Termcode 1: HA = 0000"}},
      // Refusals found in the option section.
      {"a negative search tolerance", drForms + "LM 1 0 / 5 0.5 -0.001 NO BY\n", {}, 1,
       kDataError + "The tolerance of the search after LM must not be negative, but it is -0.001.",
       "Reading stopped at line 1 of the control file.", {}, " / 5 0.5 -0.001"},
      {"weights that nearly cancel", drForms + "ND 3 ED -1 1 / WL 1 -1 1e-7 BY\n", {}, 0, "", "",
       {warning("The weights of the New Form ability grid (option ND) sum to nearly zero (1e-07,"
                " while their sizes sum to 2), so the standardized Haebara criterion divides by"
                " almost nothing and its values mean nothing; give weights of 0 or above, not"
                " all 0.")}},
      // The Old grid serves both criteria (New to Old is the default of each).
      {"weights that nearly cancel under both criteria",
       drForms + "OD 3 ED -1 1 / WL 1 -1 1e-7 BY\n", {}, 0, "", "",
       {warning("The weights of the Old Form ability grid (option OD) sum to nearly zero (1e-07,"
                " while their sizes sum to 2), so the standardized Haebara and Stocking-Lord"
                " criteria divide by almost nothing and their values mean nothing; give weights"
                " of 0 or above, not all 0.")}},
      // Undivided (FS NO), the same weights let both criteria fall below 0 instead.
      {"weights that nearly cancel, undivided",
       drForms + "OD 3 ED -1 1 / WL 1 -1 1e-7 FS NO NO BY\n", {}, 0, "", "",
       {"\nBY" + warning("The Old Form ability grid (option OD) has 1 weight below 0 (-1 at point"
                         " 0), and the Haebara and Stocking-Lord criteria sum over it: a negative"
                         " weight lets the criteria fall below zero, so their minima mean nothing."
                         " Give weights of 0 or above, as a distribution of abilities has.") +
        "\n\n===[Item Parameter Means]"}},
      // Solutions with a termination code of "probably optimal" that are no minima, on the
      // GR example. A minimum is never above a plug-in value, the criterion at a point the
      // minimizer could have started from; each warning names the lower of the two.
      //
      // From A = 0.01, B = 5 the transformed New Form items have boundaries near 5 and
      // slopes 100 times steeper, so on the Old grid (-3 to 3) they all score 0 and their
      // curves are flat: Stocking-Lord (New to Old only) has a gradient of 0 and stops at
      // the start with code 1. Its value there, the mean square of the Old Form's expected
      // score over the grid, is well above 1 (squared score points), while at the moment
      // solutions, which fit closely, it is in the thousandths. Haebara's Old to New
      // direction is not flat, so it moves on to its minimum and gets no word.
      {"a start point far off", withOptions(gr, "ST 0.01 5"), {}, 0, "", "",
       {"\n      SL      0.0   5.0  0.010000  5.000000    0     1  ",
        "{SL}" +
            unwrapped(noMinimum("The Stocking-Lord solution", "{SL}", "{MS.SL}", "Mean/Sigma",
                                false)) +
            "\n\n===[Final Summary"}},
      // Undivided (FS takes a word for each criterion), weights of 1e-7 make each criterion
      // 1e-7 times the plain sum, with the same minima; but the gradient is measured
      // relative to max(|f|, 1), so after the first step from (1, 0) it passes for zero
      // (code 1). That step stops short of the minima: each row's value lies more than 1%
      // above the plug-in value of the MS row, the lower one.
      {"tiny undivided weights", withOptions(gr, "FS NO NO " + tinyGrids), {}, 0, "", "",
       {"{SL}" +
        unwrapped(noMinimum("The Haebara solution", "{HA}", "{MS.HA}", "Mean/Sigma", false)) +
        unwrapped(noMinimum("The Stocking-Lord solution", "{SL}", "{MS.SL}", "Mean/Sigma",
                            false)) +
        "\n\n===[Final Summary"}},
      // A start slope of 1e-8 leaves both minimizers at a slope near 0. A slope not above
      // 1e-6 is flagged whatever its digits, before any plug-in comparison, so each row is
      // followed by that warning, and the summary lists both slopes as 0.000000 after them.
      {"a start slope near 0", withOptions(gr, "ST 1e-8 0"), {}, 0, "", "",
       {"{SL}" + unwrapped(smallSlope("The Haebara solution", "{g}")) +
            unwrapped(smallSlope("The Stocking-Lord solution", "{g}")) +
            "\n\n===[Final Summary",
        "\nHaebara         0.000000", "\nStocking-Lord   0.000000"}},
      // A warning found before the error that stops the run is listed before its message.
      {"a warning, then an error", "MO DR NI 1 NE FI new.par OL DI 1 0 0 XX BY\n",
       {{"new.par", lines(dr, 2)}}, 1,
       "\n\nData Reading Error!!\n\n\nCheck the option keywords :"
       "\nSC, ST, IT, ND, OD, CW, MM, FS, SY, LM, OP, FO, RS, RF, TP,\nEX, JK, CD, IG, EQ, HR, JS, LP, or JF, and\nthe relevant input data."
       "\nOr, Check the finish keyword BY",
       "Reading stopped at line 1 of the control file.", {},
       "#0001:   1.000   0.000   0.000\n" + kOneItemLeft, kOneItemLeft + "\n"},
      // After the option section no word is read: the message names no place.
      {"an output file that cannot be created", drForms + "FO nofolder/f.txt BY\n", {}, 1,
       "Can't open file < nofolder/f.txt >", "", {}, "\nBY"},
  });
}

}  // namespace
}  // namespace varnik::testing

namespace varnik::testing {
namespace {

// A byte-order mark opens a file but is no part of it: with one, the control file, an
// item-parameter file and a grid file give the listing they give without one.
TEST(RunOutcomes, ByteOrderMarksAreSkipped) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string control =
      "/* heading */\nMO DR NI 2 NE FI new.par OL DI 1 0 0.2 1.2 0.5 0.1 OD 2 SE FI grid.txt BY\n";
  std::string listings[2];
  for (int withMark = 0; withMark < 2; ++withMark) {
    const std::string folder = makeTempFolder();
    const std::string lead = withMark == 1 ? mark : "";
    writeFile(folder + "/new.par", lead + "1 0 0.2\n1.2 0.5 0.1\n");
    writeFile(folder + "/grid.txt", lead + "-1 1 1 1\n");
    ProgramRun run = runControlText(folder, lead + control, &listings[withMark]);
    EXPECT_EQ(run.status, 0) << withMark;
    EXPECT_EQ(run.console, kClosing) << withMark;
  }
  EXPECT_EQ(listings[1], listings[0]);
}

// Names in the control file are tried as written, then beside the control file; the echo
// keeps them as written, and a name found in neither place names both folders, or one
// when the control file's folder is the current one.
TEST(RunOutcomes, NamesAreTriedBesideTheControlFile) {
  const std::string folder = makeTempFolder();
  std::filesystem::create_directories(folder + "/sub");
  writeFile(folder + "/sub/new.par", "1 0 0.2\n1.2 0.5 0.1\n");
  writeFile(folder + "/sub/grid.txt", "-1 1 1 1\n");
  writeFile(folder + "/sub/run.inp",
            "MO DR NI 2 NE FI new.par OL DI 1 0 0.2 1.2 0.5 0.1 OD 2 SE FI grid.txt BY\n");
  ProgramRun run = runProgramIn(folder, {"sub/run.inp"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, "\nOutputs are saved into a file \"sub/run.inp.out\"\n");
  const std::string listing = readFile(folder + "/sub/run.inp.out");
  EXPECT_NE(listing.find("\nNE FI new.par\n#0001:"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\nOD 2 SE FI grid.txt\n"), std::string::npos) << listing;

  // As written comes first: a file of that name in the current folder wins.
  writeFile(folder + "/new.par", "2 0 0.2\n2.2 0.5 0.1\n");
  runProgramIn(folder, {"sub/run.inp"});
  EXPECT_NE(readFile(folder + "/sub/run.inp.out").find("\n#0001:   2.000"), std::string::npos);

  writeFile(folder + "/sub/missing.inp", "MO DR NI 2 NE FI none.par BY\n");
  run = runProgramIn(folder, {"sub/missing.inp"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console,
            "Can't open input file none.par\nCheck the file name or its path"
            "\nFolders tried: the current folder, then sub (the control file's folder)."
            "\nReading stopped at line 1 of the control file.\n");
  // The current folder named otherwise is still one folder.
  const std::string names[] = {folder + "/sub/missing.inp", "../sub/missing.inp"};
  for (const std::string& control : names) {
    run = runProgramIn(folder + "/sub", {control});
    EXPECT_EQ(run.status, 1) << control;
    EXPECT_EQ(run.console,
              "Can't open input file none.par\nCheck the file name or its path"
              "\nFolder tried: the current folder, which holds the control file."
              "\nReading stopped at line 1 of the control file.\n")
        << control;
  }
  writeFile(folder + "/sub/full.inp", "MO DR NI 2 NE FI /no/such/none.par BY\n");
  run = runProgramIn(folder, {"sub/full.inp"});
  EXPECT_EQ(run.console,
            "Can't open input file /no/such/none.par\nCheck the file name or its path"
            "\nFolders tried: none, the name is a full path."
            "\nReading stopped at line 1 of the control file.\n");
}

}  // namespace
}  // namespace varnik::testing
