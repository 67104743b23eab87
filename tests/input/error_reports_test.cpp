// Every report of the control-file reader, through the whole program: the console
// lines (with the line naming where reading stopped), exit status 1, and a listing that
// ends with the last thing echoed and then the console's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "input/control_texts.h"
#include "input/reader_fixture.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

// The header's kKeywordError is an inline variable defined above this one in the same translation
// unit, so it is initialised before it is copied here. Expected wherever a word that is no option
// keyword, or the end of the file, comes where an option or BY is due: "XX BY" and a lone "SC 2"
// both end in this text.
const std::string kOptionError = kKeywordError +
                                 "\nCheck the option keywords :"
                                 "\nSC, ST, IT, ND, OD, CW, MM, FS, SY, LM, OP, FO, RS, RF, TP,"
                                 "\nEX, JK, CD, IG, EQ, HR, JS, LP, or JF, and"
                                 "\nthe relevant input data."
                                 "\nOr, Check the finish keyword BY";
// Ends with a line break, so the rows about ranges append their explanation directly as the next
// line; the other rows expect this text alone.
const std::string kSyntax = "\nSyntax Error! Use TO option correctly!\n";
// Expected when the sizes named in the control file can't be allocated, whether from one huge
// count or from the product of two moderate ones.
const std::string kMemory =
    "\nNot enough memory !!! \n\nYou may need to terminate other programs being used.\n";
// For two outputs that name the same file, the listing included. It carries no "Data Reading
// Error" heading, unlike most reports here.
const std::string kOutputNames = "\nThis file name must be different from other output file names!";
// For an output that names a file the run reads: the control file, an item-parameter file or an
// ability-point file. The two closing line breaks are part of the message.
const std::string kInputOutput = "\nInput file name must be different from Output file name.\n\n";
// The head of the listing's echo, expected as its end when reading stops before any keyword is
// accepted. It holds the name run.inp, so it fits only runs that keep the harness's default
// control-file name, as expectReports does.
const std::string kEchoStart = "< run.inp >\n\n";
// A name not found as written, with the control file in the current folder.
const std::string kOnlyFolder = "\nFolder tried: the current folder, which holds the control file.";

// The report for a missing '/' or ')', shared by the NC, CW, MM, LM and ED rows because the
// wording differs only in the character.
std::string delimiterError(char c) {
  // kDataError has to come first: it makes each + a std::string append. Adding the char to a bare
  // literal would move a pointer instead of joining text.
  return kDataError + "Check the delimiter '" + c + "' and its relevant data in the output file" +
         "\nMake sure that '" + c + "' has blanks on its both sides";
}

// A value as the grid options echo it, "%8.4f".
std::string fixed8(float value) {
  // Large enough for any finite float: the longest has a sign, 39 digits, the point and 4
  // decimals, which is 45 characters and the terminating null.
  char text[64];
  // The parameter is a float so that the digits match a value held in single precision. "%f"
  // prints every digit before the point, and 3e38f is not exactly 3e38, so a double argument would
  // give other digits. The width 8 is only a minimum: 0.5 gives two blanks and "0.5000", while
  // 3e38 runs far past it.
  std::snprintf(text, sizeof text, "%8.4f", static_cast<double>(value));
  return text;
}

// One row of a table: what goes in and what must come out. It is an aggregate filled by position,
// so a new member belongs at the end with a default, or the existing rows shift.
struct ErrorCase {
  // Written as the whole control file. Many rows break off right after the faulty word, since
  // reading is expected to stop there.
  std::string control;
  // The message without the place where reading stopped; expectReports merges that in from the
  // actual run.
  std::string console;
  std::string listingEnd;  // the listing's last characters
  // Name and text of further files, put beside the control file before the run. The default lets
  // rows that need none leave it out.
  std::vector<std::pair<std::string, std::string>> files = {};
};

// Runs each row as a complete program run and compares exit status, console and the tail of the
// listing. The EXPECT checks let later rows go on after a failure, but the ASSERT returns from
// this function and so skips the rest of the table. The control text is printed with a failure
// because the rows have no names.
void expectReports(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    // A new folder for each row keeps a listing, out.txt or grid.txt of one row from being found
    // by the next; the rows about missing files and clashing names depend on that.
    const std::string folder = makeTempFolder();
    for (const auto& [name, text] : c.files) writeFile(folder + "/" + name, text);
    std::string listing;
    ProgramRun run = runControlText(folder, c.control, &listing);
    EXPECT_EQ(run.status, 1) << c.control;
    // The place is read from the console text itself and set into the expected text, so the rows
    // need not be changed when a control text moves the stopping point. The rest must match in
    // full, not just be contained.
    EXPECT_EQ(run.console, withPlace(c.console, placeOf(run.console))) << c.control;
    // The row gives only the echo up to the stop; the expected tail also needs what the program
    // wrote to the console, so it can be built only after the run.
    const std::string end = stoppedListingEnd(c.listingEnd, run.console);
    // Must come before the subtraction below. The sizes are unsigned: a listing of 10 characters
    // against an end of 12 would wrap to a huge position, and substr would throw instead of giving
    // a readable failure.
    ASSERT_GE(listing.size(), end.size()) << c.control;
    // Compares the tail only, so a row can start its text at any convenient point and says nothing
    // about the echo before it.
    EXPECT_EQ(listing.substr(listing.size() - end.size()), end)
        << c.control << "\n--- listing:\n" << listing;
  }
}

// The expected echo shows when a value is refused. "NI two" ends at "NI " because a word that is
// no integer is not echoed, while "NI 0" ends with the 0: it is read and echoed first and checked
// against its range afterwards. Words refused inside a number list for their syntax, such as x or
// a second TO, do appear in the echo.
TEST(ErrorReportTest, ModelSection) {
  // Stops inside an open list: one block of 3 categories that still needs 4 item numbers, with NI
  // 4. Rows add just the faulty list. The size matters: 4 TO 1 would fit the four places, so its
  // direction alone is wrong, and "1 2" leaves two places unfilled when the file ends.
  const std::string grBlocks = "MO GR NI 4 NC BL 1 / ( 3 4 ) ";
  // Some rows look alike but fail on different checks. With NI 4 and room for 2 items, 1 TO 4
  // gives too many numbers; with NI 3 and room for 3, 2 TO 4 fits the list but reaches item 4. A
  // gap is found only after the blocks are read: 1 TO 2 and then 4 leave item 3 without
  // categories. The memory rows use 2000000000, which fits a 32-bit int, and 100000 x 100000,
  // whose product does not. The over-long word and white space exceed their limits by one
  // character.
  expectReports({
      {"NI 2 MO DR", kKeywordError + "Check the data right before the keyword MO and itself", kEchoStart},
      {"/*x\nMO DR NI 1", kKeywordError + "Check the data right before the keyword MO and itself",
       kEchoStart},
      {"MO XX NI 1", kDataError + "Check the keyword for the MODEL (DR, GR, PC, NR, MC)", "\nMO "},
      {"MO DR NI 5 NC AL 3", kKeywordError + "Check the data right before the keyword NE and itself",
       "\nMO DR\nNI 5"},
      {"MO GR NI 2 NI", kKeywordError + "Check the data right before the keyword NC and itself",
       "\nNI 2"},
      {"MO GR NI 2 NC XX 3", kDataError + "Check the keyword under the NC (AL or BL)", "\nNI 2\nNC"},
      {"MO DR NI 0", kDataError + "The number of items after NI must be at least 1, but it is 0.",
       "\nNI 0"},
      {"MO DR NI two", kDataError + "Expected an integer for the number of items (NI), but read \"two\"",
       "\nMO DR\nNI "},
      {"MO GR NI 2 NC AL 0",
       kDataError + "The number of categories of NC AL must be at least 1, but it is 0.", "\nNC AL 0"},
      {"MO GR NI 2 NC BL 1 / ( 0 2 ) 1 2",
       kDataError + "The number of categories of block 1 (NC BL) must be at least 1, but it is 0.",
       "\nNC BL 1\n / ( 0"},
      {"MO GR NI 2 NC BL 1 / ( 3 2 ) 1 3",
       kDataError + "Item 3 of block 1 (NC BL) is above the number of items, 2.", " / ( 3 2 ) 1 3"},
      {"MO GR NI 3 NC BL 1 / ( 3 2 ) 1 3 NE IS DI",
       kDataError + "Item 2 has no number of categories: no block of NC BL names it.",
       " / ( 3 2 ) 1 3"},
      {"MO GR NI 2 NC BL 1 ( 3 2 ) 1 2", delimiterError('/'), "\nNC BL 1"},
      {"MO GR NI 2 NC BL 1 / ( 3 x ) 1 2",
       kDataError + "Expected an integer for the number of items of block 1 (NC BL), but read \"x\"",
       "\n / ( 3"},
      {"MO GR NI 2 NC BL 1 / ( 3 2 ] 1 2", delimiterError(')'), "\n / ( 3 2"},
      {grBlocks + "TO 4", "\nYon must not start with 'TO' subkeyword within a block.", "( 3 4 ) TO"},
      {grBlocks + "1 0", kSyntax, "( 3 4 ) 1 0"},
      {grBlocks + "-2", kSyntax, "( 3 4 ) -2"},
      {grBlocks + "x", kSyntax, "( 3 4 ) x"},
      {grBlocks + "1 TO TO 4", kSyntax, "( 3 4 ) 1 TO TO"},
      {grBlocks + "4 TO 1",
       kSyntax + "The range 4 TO 1 counts downward; write the smaller number first.\n", " 4 TO 1"},
      {"MO GR NI 4 NC BL 1 / ( 3 2 ) 1 TO 4",
       kSyntax + "The range 1 TO 4 gives more numbers than the 2 the list holds.\n", " 1 TO 4"},
      {grBlocks + "1 99999999999", kDataError + "The number \"99999999999\" in a list is out of range.",
       " 1 99999999999"},
      {grBlocks + "1 2", kDataError + "Expected an item number in a list, but the control file ended",
       " 1 2"},
      {"MO GR NI 2 NC BL 1 / ( 3 3 ) 1 2 1",
       kDataError + "The number of items of block 1 (NC BL) must be at most 2, the number of items, but it is 3.",
       "\n / ( 3 3 )"},
      {"MO GR NI 3 NC BL 1 / ( 3 3 ) 2 TO 4",
       kDataError + "Item 4 of block 1 (NC BL) is above the number of items, 3.", " 2 TO 4"},
      {"MO GR NI 4 NC BL 2 / ( 3 2 ) 1 TO 2 / ( 2 1 ) 4 NE IS DI",
       kDataError + "Item 3 has no number of categories: no block of NC BL names it.", " / ( 2 1 ) 4"},
      {"MO DR NI 2000000000", kMemory, "\nNI 2000000000"},
      {"MO GR NI 100000 NC AL 100000 NE", kMemory, "\nNC AL 100000"},
      // A word or line without end (a device read as control file) stops at its limit.
      {"MO DR NI 1 NE DI " + std::string(1001, '1'),
       kDataError + "A word of the control file has more than 1000 characters.", "\nNE DI\n#0001:"},
      {"MO DR NI 1 NE FI long.par",
       kDataError + "The white space between two words of the item-parameter file long.par has more "
                    "than 1000000 characters.",
       "\nNE FI long.par\n#0001:",
       {{"long.par", std::string(1000001, ' ')}}},
  });
}

TEST(ErrorReportTest, ItemParameters) {
  // Values are counted within an item and named by the model's layout. An MC item with 2
  // categories takes 3 slopes, 3 intercepts and 2 further values, so in "1 2 3 4 5 6 0.1 z" the z
  // is value 8, d2. A word is taken whole or refused: 0.5x is not read as 0.5. short.txt holds 5
  // values where 2 items x 3 values need 6. The row with "OL is" expects "OL IS", so keywords are
  // accepted in lower case and echoed in capitals.
  expectReports({
      {"MO GR NI 1 NC AL 2 NE XX DI", kDataError + "Check the keyword under the NE (IS or LC)",
       "\nNC AL 2\nNE"},
      {"MO GR NI 1 NC AL 2 NE LC DI 1 0 1 OL is DX",
       kDataError + "Check the keyword (DI or FI) under the keyword  OL", "\nOL IS"},
      {"MO PC NI 1 NC AL 2 NE IS DI 1 0 OL XX",
       kDataError + "Check the keyword under the OL (IS or LC)", "\n\nOL"},
      {"MO DR NI 1 NE XX", kDataError + "Check the keyword (DI or FI) under the keyword  NE",
       "\nNI 1\nNE"},
      {"MO DR NI 1 NE DI 1 0 0 SC 1",
       kKeywordError + "Check the data right before the keyword OL and itself",
       "#0001:   1.000   0.000   0.000\n"},
      {"MO DR NI 1 NE FI nofile.txt", "Can't open input file nofile.txt\nCheck the file name or its path" + kOnlyFolder,
       "\nNE FI nofile.txt"},
      {"MO GR NI 1 NC AL 2 NE IS FI nofile.txt",
       "Can't open input file nofile.txt\nCheck the file name or its path" + kOnlyFolder, "\nNE IS FI nofile.txt"},
      {"MO DR NI 2 NE DI 1 0 0.2 1 0.5x 0.1",
       kDataError +
           "Expected a number for value 2 (b) of item 2 of the New Form (NE), but read \"0.5x\"",
       "\n#0002:   1.000"},
      {"MO DR NI 1 NE DI 1 0 0.2 OL DI 1 0.1",
       kDataError +
           "Expected a number for value 3 (c) of item 1 of the Old Form (OL), but the control file ended",
       "\n#0001:   1.000   0.100"},
      {"MO DR NI 2 NE FI short.txt",
       kDataError + "Expected a number for value 3 (c) of item 2 of the New Form (NE), but the "
                    "item-parameter file short.txt ended\nThe item-parameter file short.txt holds 5 "
                    "values, but the form takes 2 items x 3 values (a, b, c).",
       "\n#0002:   1.000   0.500",
       {{"short.txt", "1 0 0.2\n1 0.5\n"}}},
      {"MO MC NI 1 NC AL 2 NE DI 1 2 3 4 5 6 0.1 z",
       kDataError + "Expected a number for value 8 (d2) of item 1 of the New Form (NE), but read \"z\"",
       "           0.100"},
  });
}

// Each row starts from a complete model and item section of the header, so the fault lies in the
// option text. The model decides what an option accepts: FS DO takes a second keyword for DR, but
// for NR the NO after it is read as the next option and refused. Likewise category 0 is valid in
// MM SE for MC, where "0 5" fails only at the 5, and invalid for NR.
TEST(ErrorReportTest, OptionSection) {
  // Stops just before the keyword NO, IN or FI, so that rows can supply a wrong one or a file name
  // that is too long.
  const std::string lm = kDrItems + "LM 1 0 / 10 0.5 0.01 ";
  // The two numbers before the slash are echoed with four decimals, those after it as written: "1
  // 0 / 10 0.5 0.01" gives "1.0000   0.0000   / 10 0.5 0.01".
  const std::string lmEcho = "\nLM 1.0000   0.0000   / 10 0.5 0.01";
  // The CW and MM rows depend on the category counts of the header's items. In CW BL a range is
  // checked item by item: 1 TO 3 with 3 categories stops at item 2, which has 4, and 2 TO 3 with 4
  // categories passes item 2 and stops at item 3. The counts in the parentheses are checked before
  // any item number is read, so "( 3 4 )" is refused as soon as it closes. File names of 500
  // characters are one above the limit and are not echoed.
  expectReports({
      {kDrItems + "XX BY", kOptionError, kDrLastItem + "\n"},
      {kDrItems + "SC 2", kOptionError, "\nSC 2"},
      {kDrItems + "SC 1 SC",
       kDataError + "Expected a number for the scaling constant of option SC, but the control file ended",
       "\nSC 1\nSC"},
      {kDrItems + "ST 1 B", kDataError + "Expected a number for the start intercept of option ST, but read \"B\"",
       "\nST 1"},
      {kDrItems + "IT 2.5", kDataError + "Expected an integer for the iteration limit of option IT, but read \"2.5\"",
       "\nIT"},
      {kGrItems + "CW XX", kDataError + "Check the keyword under the CW (AL or BL)", "\nCW"},
      {kGrItems + "CW BL 1 / ( 3 2 ) 1 2 ( 0 1 2 ) BY",
       kDataError + "\nThe item  2 does  not have  3 categories!\nCheck the proper number again.",
       "\nCW BL 1\n / ( 3 2 ) 1 2"},
      {kGrItems + "CW BL 1 / ( 3 1 ) 5 ( 0 1 2 ) BY",
       kDataError + "Item 5 of block 1 of option CW is above the number of items, 3.", " / ( 3 1 ) 5"},
      // Items 1 and 3 have 3 categories, item 2 has 4.
      {kGrItems + "CW BL 1 / ( 3 3 ) 1 TO 3 ( 0 1 2 ) BY",
       kDataError + "\nThe item  2 does  not have  3 categories!\nCheck the proper number again.",
       " / ( 3 3 ) 1 TO 3"},
      {kGrItems + "CW BL 1 / ( 4 2 ) 2 TO 3 ( 0 1 2 3 ) BY",
       kDataError + "\nThe item  3 does  not have  4 categories!\nCheck the proper number again.",
       " / ( 4 2 ) 2 TO 3"},
      {kGrItems + "CW BL 1 / ( 3 4 ) 1 3 1 3 ( 0 1 2 ) BY",
       kDataError + "The number of items of block 1 of option CW must be at most 3, the number of "
                    "items, but it is 4.",
       " / ( 3 4 )"},
      {kGrItems + "CW BL 1 / ( 5 0 ) ( 0 1 2 3 4 ) BY",
       kDataError + "The number of categories of block 1 of option CW must be from 1 to 4 (the "
                    "largest number of categories), but it is 5.",
       " / ( 5 0 )"},
      {kGrItems + "CW BL 1 / ( 3 2 ( 0 1 2 ) BY", delimiterError(')'), "\n / ( 3 2"},
      {kGrItems + "CW AL ( TO 3 ) BY", "\nYon must not start with 'TO' within a block.", "\nCW AL ( TO"},
      {kGrItems + "CW AL ( 0 TO TO ) BY", kSyntax, "\nCW AL ( 0 TO TO"},
      {kGrItems + "CW AL ( 3 TO 0 ) BY",
       kSyntax + "The range 3 TO 0 counts downward; write the smaller number first.\n", "( 3 TO 0"},
      {kGrItems + "CW AL ( 0 TO 5 ) BY",
       kSyntax + "The range 0 TO 5 gives more numbers than the 4 the list holds.\n", "( 0 TO 5"},
      {kGrItems + "CW AL ( 0 1 2 3 ] BY", delimiterError(')'), "\nCW AL ( 0 1 2 3"},
      {kGrItems + "CW AL ( 0 1 nan 3 ) BY",
       kDataError + "The number \"nan\" in a list is not a finite real.", "( 0 1 nan"},
      {kGrItems + "CW AL ( 0 1 abc 3 ) BY",
       kDataError + "Expected a number in a list, but read \"abc\"", "( 0 1 abc"},
      {kNrItems + "MM XX", kDataError + "Check the keyword under the MM (AL or SE)", "\nMM"},
      {kNrItems + "MM SE 0 / 1 BY",
       kDataError + "The number of categories after MM SE must be at least 1, but it is 0.", "\nMM SE 0"},
      {kNrItems + "MM SE 5 / 1 TO 4 1 BY",
       kDataError + "The number of categories after MM SE must be at most 4, the categories of the "
                    "model (1 to 4), but it is 5.",
       "\nMM SE 5"},
      {kMcItems + "MM SE 3 / 3 TO 5 BY",
       kDataError + "Category 5 after MM SE is not a category of the model (0 to 4).", " / 3 TO 5"},
      {kNrItems + "MM SE 1 / 0 BY",
       kDataError + "Category 0 after MM SE is not a category of the model (1 to 4).", "\nMM SE 1 / 0"},
      {kMcItems + "MM SE 2 / 0 5 BY",
       kDataError + "Category 5 after MM SE is not a category of the model (0 to 4).", " / 0 5"},
      {kMcItems + "MM SE 1 / x BY",
       kDataError + "Expected a category number in a list, but read \"x\"", "\nMM SE 1 / x"},
      {kMcItems + "MM SE 2 2 3 BY", delimiterError('/'), "\nMM SE 2"},
      {kDrItems + "FS DO XX", kDataError + "Check the keyword under the FS (DO or NO)", "\nFS DO"},
      {kNrItems + "FS DO NO", kOptionError, "\nFS DO"},
      {kDrItems + "SY XX", kDataError + "Check the keyword under the SY (BI, NO or ON)", "\nSY"},
      {lm + "XX", kDataError + "Check the keyword under the LM (NO, IN or FI)", lmEcho},
      {kDrItems + "LM 1 0 10 0.5 0.01 NO", delimiterError('/'), "\nLM 1.0000   0.0000  "},
      {kDrItems + "LM 1 0 / 10 -0.5 0.01 NO",
       kDataError + "The radius of the search after LM must not be negative, but it is -0.5.",
       " / 10 -0.5 0.01"},
      {lm + "FI " + std::string(500, 'h') + " BY",
       kDataError + "The file name after LM FI has more than 499 characters.", lmEcho + " FI"},
      {kDrItems + "FO " + std::string(500, 'f') + " BY",
       kDataError + "The file name after FO has more than 499 characters.", "\nFO"},
      {kDrItems + "JK " + std::string(500, 'j') + " BY",
       kDataError + "The file name after JK has more than 499 characters.", "\nJK"},
  });
}

TEST(ErrorReportTest, OutputFilesMustNotReplaceOtherFiles) {
  // Unlike the prefix of the same name in the option test, this one includes FI, so a row
  // continues with the file name itself.
  const std::string lm = kDrItems + "LM 1 0 / 10 0.5 0.01 FI ";
  const std::string lmEcho = "\nLM 1.0000   0.0000   / 10 0.5 0.01 FI ";
  // Names are compared as files, not as text: ./out.txt clashes with out.txt. A clash with a file
  // already named is reported at the later name, so FO and JK are tried in both orders. Clashes
  // with an ability-point file named later, and outputs that can't be opened, come up only at BY,
  // which is why those rows expect the echo to end there.
  expectReports({
      {lm + "run.inp.out BY", kOutputNames, lmEcho + "run.inp.out"},
      {lm + "./run.inp.out BY", kOutputNames, lmEcho + "./run.inp.out"},
      {lm + "run.inp BY", kInputOutput, lmEcho + "run.inp"},
      {kDrItems + "FO run.inp.out BY", kOutputNames, "\nFO run.inp.out"},
      {kDrItems + "FO ./run.inp BY", kInputOutput, "\nFO ./run.inp"},
      {lm + "out.txt FO out.txt BY", kOutputNames, "\nFO out.txt"},
      {kDrItems + "FO out.txt " + "LM 1 0 / 10 0.5 0.01 FI out.txt BY", kOutputNames,
       lmEcho + "out.txt"},
      // An item-parameter file is an input file too.
      {"MO DR NI 1 NE FI items.txt OL DI 1 0 0 FO items.txt BY", kInputOutput, "\nFO items.txt",
       {{"items.txt", "1 0 0"}}},
      // A file named for the history and only afterwards as an ability-point file: the
      // check waits for the end of the section.
      {lm + "grid.txt OD 1 SE FI grid.txt BY", kInputOutput, "\nBY", {{"grid.txt", "0 1\n"}}},
      {kDrItems + "JK run.inp.out BY", kOutputNames, "\nJK run.inp.out"},
      {kDrItems + "JK ./run.inp BY", kInputOutput, "\nJK ./run.inp"},
      {kDrItems + "FO out.txt JK out.txt BY", kOutputNames, "\nJK out.txt"},
      {kDrItems + "JK out.txt FO out.txt BY", kOutputNames, "\nFO out.txt"},
      {lm + "out.txt JK ./out.txt BY", kOutputNames, "\nJK ./out.txt"},
      {kDrItems + "JK grid.txt OD 1 SE FI grid.txt BY", kInputOutput, "\nBY", {{"grid.txt", "0 1\n"}}},
      {lm + "nofolder/h.txt BY", "\nCan't open file < nofolder/h.txt >", "\nBY"},
      {kDrItems + "FO nofolder/f.txt BY", "Can't open file < nofolder/f.txt >", "\nBY"},
  });
}

// The table above checks the message for such a clash; this checks the file on disk.
TEST(ErrorReportTest, AnInputFileNamedForOutputIsLeftIntact) {
  const std::string folder = makeTempFolder();
  writeFile(folder + "/grid.txt", "0 1\n");
  // FO names the file before OD reads it. If the output were opened as soon as it is named,
  // grid.txt would be emptied before the clash could be noticed.
  runControlText(folder, kDrItems + "FO grid.txt OD 1 SE FI grid.txt BY");
  EXPECT_EQ(readFile(folder + "/grid.txt"), "0 1\n");
}

// An input named like the listing that does not exist protects nothing: the run reports the
// missing file, and the listing is written with that report.
TEST(ErrorReportTest, AMissingInputNamedForTheListingIsReportedMissing) {
  // Covers both ways of naming an item file, by position (FI) and by identifier (ID). Each pass
  // has a new folder, so run.inp.out does not exist when the run starts.
  for (const std::string block : {"NE FI run.inp.out OL DI 1 0 0", "NE ID run.inp.out OL ID run.inp.out"}) {
    const std::string folder = makeTempFolder();
    std::string listing;
    const ProgramRun run = runControlText(folder, "MO DR NI 1 " + block + " BY", &listing);
    EXPECT_EQ(run.status, 1) << block;
    // Searches for the message instead of comparing the whole text, because the report goes on
    // with the folders tried and the place.
    EXPECT_NE(run.console.find("Can't open input file run.inp.out"), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find(kInputOutput), std::string::npos) << run.console;
    // The file can come only from the run itself, since nothing here creates it. Stopping on
    // failure avoids comparing a listing that was never written.
    ASSERT_TRUE(fileExists(folder + "/run.inp.out")) << block;
    // Takes the console's last line. Starting the search at size - 2 skips a final line break: in
    // "a\nbc\n" it finds the break at index 1 and gives "bc\n". Searching from the very end would
    // find the final break, leave an empty string and make the next check pass for any listing.
    // Without an earlier break, npos + 1 is 0 and the whole text is used.
    const std::string last = run.console.substr(run.console.rfind('\n', run.console.size() - 2) + 1);
    EXPECT_EQ(listing.substr(listing.size() - last.size()), last) << block;
  }
}

TEST(ErrorReportTest, AbilityDistributionOptions) {
  // ND and OD rows expect the same wording apart from the option's name. Counts of 0 and -3 are
  // echoed and then refused, while x is not echoed. Grid values come as pairs of point and weight,
  // so "0 1 0.5" for 2 points holds 3 of 4 values: the third is point 2, and weight 2 is the one
  // reported missing.
  expectReports({
      {kDrItems + "ND 0 GH BY",
       kDataError + "Enter a positive integer for the number of ability values!", "\nND 0"},
      {kDrItems + "OD -3 GH BY",
       kDataError + "Enter a positive integer for the number of ability values!", "\nOD -3"},
      {kDrItems + "OD 25 XX BY",
       kDataError + "Check the subkeyword for the OD (GH, PN, PB, RN, RU, ED or SE)", "\nOD 25"},
      {kDrItems + "ND 25 XX BY",
       kDataError + "Check the subkeyword for the ND (GH, PN, PB, RN, RU, ED or SE)", "\nND 25"},
      {kDrItems + "ND 5 ED -2 2 / XX BY",
       kDataError + "Check the keyword (EQ or WL) under the keyword  ED", " -2.0000  2.0000\n /"},
      {kDrItems + "ND 5 ED -2 2 XX BY", delimiterError('/'), "ED -2.0000  2.0000"},
      // The last point, 3e38 + 6e38, is no float.
      {kDrItems + "OD 2 ED 3e38 -3e38 / EQ BY",
       kDataError + "The points of option OD ED lie beyond the range of single-precision numbers.",
       "ED" + fixed8(3e38f) + fixed8(-3e38f)},
      {kDrItems + "OD 3 SE XX BY", kDataError + "Check the keyword (DI or FI) under the keyword  SE",
       "\nOD 3 SE"},
      {kDrItems + "OD 3 SE FI nogrid.txt BY",
       "Can't open input file nogrid.txt\nFile must be in the folder where this program is." +
           kOnlyFolder,
       "\nOD 3 SE FI nogrid.txt\n"},
      {kDrItems + "OD 2 SE FI g.txt BY",
       kDataError + "Expected a number for weight 2 of option OD, but the ability-point file g.txt ended"
                    "\nThe ability-point file g.txt holds 3 values, but the grid takes 2 points x 2"
                    " values (point, weight).",
       "   0.00000E+00        1.00000E+00\n   5.00000E-01", {{"g.txt", "0 1 0.5"}}},
      {kDrItems + "ND 2 SE DI 0 1 0.5 w BY",
       kDataError + "Expected a number for weight 2 of option ND, but read \"w\"", "   5.00000E-01"},
      {kDrItems + "ND 3 PN 0 x 4 BY",
       kDataError + "Expected a number for the standard deviation of option ND, but read \"x\"",
       "\nND 3 PN  0.0000"},
      {kDrItems + "ND x PN 0 1 4 BY", kDataError + "Expected an integer for the count of option ND, but read \"x\"",
       "\nND"},
  });
}

}  // namespace
}  // namespace varnik::testing
