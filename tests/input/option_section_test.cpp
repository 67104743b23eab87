// The option section: fields, flags, echo lines and notices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/control_reader.h"
#include "input/control_texts.h"
#include "input/reader_fixture.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

// Each notice opens and closes with a line end, so the console text of several ignored options is
// simply their notices joined in order.
const std::string kCwNotice = "\nCW is used only for GR and PC models.\n\nThis option is ignored.\n";
const std::string kMmNotice = "\nMM is used only for NR and MC models.\n\nThis option is ignored.\n";

TEST(OptionEchoTest, EachOptionEchoesOnItsOwnLineAndTheRunGoesOn) {
  struct Case {
    std::string items, lastItem;
    std::string options;
    std::string echo;  // from the option section's opening line end on
    std::string notices;
  };
  const std::vector<Case> cases = {
      {kDrItems, kDrLastItem, "BY", "\n\nBY", ""},
      {kDrItems, kDrLastItem, "SC 1.0 BY", "\n\nSC 1\nBY", ""},
      // A comment runs to its line's end (BY there is part of it) and counts as no option.
      {kDrItems, kDrLastItem, "// D as calibrated, not BY\nSC 1.0 //logistic\n//\nBY",
       "\n\n// D as calibrated, not BY\nSC 1\n//logistic\n//\nBY", ""},
      {kDrItems, kDrLastItem,
       "SC 1 SC 1 SC 1 SC 1 SC 1 SC 1\n// twelve options around a comment\nSC 1 SC 1 SC 1 SC 1 SC 1 SC 2\r\nBY",
       // The section ends after the twelfth option: BY is not read, so not echoed.
       "\n\nSC 1\nSC 1\nSC 1\nSC 1\nSC 1\nSC 1\n// twelve options around a comment\nSC 1\nSC 1\nSC 1\nSC 1\nSC "
       "1\nSC 2\n\n===",
       ""},
      {kDrItems, kDrLastItem, "ST 1.1 -0.2 it 30 BY", "\n\nST 1.1 -0.2\nIT 30\nBY", ""},
      {kDrItems, kDrLastItem, "FS DO NO SY BI ON OP BY", "\n\nFS DO NO\nSY BI ON\nOP\nBY", ""},
      {kDrItems, kDrLastItem, "LM 1 0 / 2000 0.5 0.001 NO BY",
       "\n\nLM 1.0000   0.0000   / 2000 0.5 0.001 NO\nBY", ""},
      {kDrItems, kDrLastItem, "LM -1.25 0.5 / 3 2 1e-3 FI hist.txt FO final.txt BY",
       "\n\nLM -1.2500  0.5000   / 3 2 0.001 FI hist.txt\nFO final.txt\nBY", ""},
      {kDrItems, kDrLastItem, "ND 25 PN 0 1 4 OD 5 ED -2 2 / EQ BY",
       "\n\nND 25 PN  0.0000  1.0000  4.0000\nOD 5 ED -2.0000  2.0000\n / EQ\n\nBY", ""},
      {kGrItems, kGrLastItem, "CW AL ( 0 TO 3 ) BY", "\n\nCW AL ( 0 TO 3 )\nBY", ""},
      {kGrItems, kGrLastItem, "CW BL 2 / ( 3 2 ) 1 3 ( 0 1 2 ) / ( 4 -1 ) BY",
       "\n\nCW BL 2\n / ( 3 2 ) 1 3 ( 0 1 2 )\n / ( 4 -1 )\nBY", ""},
      {kNrItems, kNrLastItem, "FS NO SY ON SC 2 BY", "\n\nFS NO\nSY ON\nSC 2\nBY", ""},
      {kMcItems, kMcLastItem, "MM SE 2 / 2 3 MM AL BY", "\n\nMM SE 2 / 2 3\nMM AL\nBY", ""},
      // JK takes a name unless the next word reads as an option keyword or BY and has no
      // dot or slash.
      {kDrItems, kDrLastItem, "JK BY", "\n\nJK\nBY", ""},
      {kDrItems, kDrLastItem, "JK ./sc OP BY", "\n\nJK ./sc\nOP\nBY", ""},
      {kDrItems, kDrLastItem, "jk items.tsv sc 2 BY", "\n\nJK items.tsv\nSC 2\nBY", ""},
      {kDrItems, kDrLastItem, "JK OPTION BYE", "\n\nJK\nOP\nBY", ""},
      // Options for other models: the notices, and their data read, echoed and dropped.
      {kDrItems, kDrLastItem, "CW AL ( 0 1 2 ) SC 2 BY", "\n\nCW AL ( 0 1 2 )\nSC 2\nBY", kCwNotice},
      {kDrItems, kDrLastItem, "CW BL 2 / ( 3 2 ) 1 TO 2 ( 0 1 2 ) / ( 2 0 ) ( 0 1 ) BY",
       "\n\nCW BL 2\n / ( 3 2 ) 1 TO 2 ( 0 1 2 )\n / ( 2 0 ) ( 0 1 )\nBY", kCwNotice},
      {kNrItems, kNrLastItem, "CW SC 2 BY", "\n\nCW\nSC 2\nBY", kCwNotice},
      {kDrItems, kDrLastItem, "MM SE 2 / 2 3 MM BY", "\n\nMM SE 2 / 2 3\nMM\nBY", kMmNotice + kMmNotice},
      {kGrItems, kGrLastItem, "MM AL BY", "\n\nMM AL\nBY", kMmNotice},
  };
  for (const Case& c : cases) {
    std::string listing;
    ProgramRun run = runControlText(makeTempFolder(), c.items + c.options, &listing);
    EXPECT_EQ(run.status, 0);
    if (c.options.find("LM") == std::string::npos) {
      EXPECT_EQ(run.console, c.notices + kClosingLine) << c.options;
    } else {
      // The search writes its progress lines between the notices and the closing line.
      EXPECT_EQ(run.console.substr(0, c.notices.size()), c.notices) << c.options;
      EXPECT_EQ(run.console.find("Error"), std::string::npos) << c.options;
      ASSERT_GE(run.console.size(), kClosingLine.size());
      EXPECT_EQ(run.console.substr(run.console.size() - kClosingLine.size()), kClosingLine);
    }
    EXPECT_NE(listing.find(c.lastItem + c.echo), std::string::npos)
        << c.options << "\n--- listing:\n" << listing;
  }
}

// BY as the first word ends the section at once, so what is checked here is what a user gets for
// each option left out.
TEST(OptionSectionTest, JustByKeepsEveryDefault) {
  ReaderFixture fixture(kDrItems + "BY");
  ASSERT_EQ(fixture.readControl(), "");
  const ReaderFixture& s = fixture;
  EXPECT_EQ(s.problem.scaleConstant, 1.7f);
  EXPECT_EQ(s.options.startSlope, 1.0);
  EXPECT_EQ(s.options.maxIterations, 20);
  EXPECT_EQ(s.criteria.stockingLord.symmetry, Symmetry::NewToOld);
  EXPECT_EQ(s.options.search.history, HistoryMode::None);
  const GivenOptions& given = s.options.given;
  // The flags are checked apart from the values because a value cannot show whether its option was
  // given: an explicit constant equal to the default would look the same.
  for (bool flag : {given.scaleConstant, given.start, given.iterationLimit, given.oldGrid,
                    given.newGrid, given.categoryWeights, given.momentSelection,
                    given.standardization, given.symmetry, given.search, given.listOptions,
                    given.finalFile}) {
    EXPECT_FALSE(flag);
  }
  // Neither output file may be open unless an option asked for it.
  EXPECT_FALSE(s.io.historyFile);
  EXPECT_FALSE(s.io.finalFile);
}

// Where an option takes two words, the first goes to Haebara and the second to Stocking-Lord: "FS
// DO NO" standardizes the former alone, and "SY ON NO" gives them OldToNew and NewToOld.
TEST(OptionSectionTest, OptionsSetTheirFieldsAndFlags) {
  ReaderFixture fixture(kDrItems +
                        "SC 1.0 ST 1.1 -0.2 IT 30 FS DO NO SY ON NO "
                        "LM 1.5 -0.5 / 2000 0.5 0.001 IN OP FO final.txt BY");
  ASSERT_EQ(fixture.readControl(), "");
  const ReaderFixture& s = fixture;
  EXPECT_EQ(s.problem.scaleConstant, 1.0f);
  // These are compared with double literals, so a value that passed through float on its way would
  // fail: 1.1f is not equal to 1.1. The scaling constant above is a float and is compared as one.
  EXPECT_EQ(s.options.startSlope, 1.1);
  EXPECT_EQ(s.options.startIntercept, -0.2);
  EXPECT_EQ(s.options.maxIterations, 30);
  EXPECT_TRUE(s.criteria.haebara.standardize);
  EXPECT_FALSE(s.criteria.stockingLord.standardize);
  EXPECT_EQ(s.criteria.haebara.symmetry, Symmetry::OldToNew);
  EXPECT_EQ(s.criteria.stockingLord.symmetry, Symmetry::NewToOld);
  EXPECT_EQ(s.options.search.centreSlope, 1.5);
  EXPECT_EQ(s.options.search.centreIntercept, -0.5);
  EXPECT_EQ(s.options.search.count, 1000);  // 2000 clamped
  EXPECT_EQ(s.options.search.radius, 0.5);
  EXPECT_EQ(s.options.search.tolerance, 0.001);
  // IN sends the history to the listing, which is why no history file is open below even though
  // the search was asked for.
  EXPECT_EQ(s.options.search.history, HistoryMode::InListing);
  EXPECT_EQ(s.options.finalFileName, "final.txt");
  EXPECT_TRUE(s.io.finalFile);
  EXPECT_FALSE(s.io.historyFile);
  // Opened, but the name is taken only when the run completes the file.
  EXPECT_FALSE(fileExists(fixture.folder() + "/final.txt"));
  const GivenOptions& given = s.options.given;
  // The list holds just the options named in the control text; OP has no value of its own, so its
  // flag is the sole trace it leaves here.
  for (bool flag : {given.scaleConstant, given.start, given.iterationLimit, given.standardization,
                    given.symmetry, given.search, given.listOptions, given.finalFile}) {
    EXPECT_TRUE(flag);
  }
}

// The numbers behind the enumerators are pinned as well as their meaning: for symmetry BI is 0, NO
// is 1 and ON is 2; for history NO is 0 and FI is 2. The search count is kept from 0 to 1000, so
// -5 becomes 0 while 1000 itself passes unchanged.
TEST(OptionSectionTest, CodesOfTheChoiceWords) {
  struct Case {
    std::string items, options;
    // For the first two, 1 means standardize and 0 means do not.
    int standardizeHaebara, standardizeStockingLord, symmetryHaebara, symmetryStockingLord;
    int historyMode;
    int searchCount;
  };
  const std::vector<Case> cases = {
      {kDrItems, "FS NO DO SY NO BI LM 0 0 / -5 1 1 NO", 0, 1, 1, 0, 0, 0},
      {kDrItems, "FS no no SY bi on LM 0 0 / 1000 1 1 FI hist.txt", 0, 0, 0, 2, 2, 1000},
      // One word each for NR and MC: Stocking-Lord keeps its defaults.
      {kNrItems, "FS NO SY ON", 0, 1, 2, 1, 0, 0},
      {kMcItems, "FS NO SY NO", 0, 1, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(c.items + c.options + " BY");
    ASSERT_EQ(fixture.readControl(), "") << c.options;
    const ReaderFixture& s = fixture;
    EXPECT_EQ(s.criteria.haebara.standardize, c.standardizeHaebara == 1) << c.options;
    EXPECT_EQ(s.criteria.stockingLord.standardize, c.standardizeStockingLord == 1) << c.options;
    EXPECT_EQ(static_cast<int>(s.criteria.haebara.symmetry), c.symmetryHaebara) << c.options;
    EXPECT_EQ(static_cast<int>(s.criteria.stockingLord.symmetry), c.symmetryStockingLord)
        << c.options;
    EXPECT_EQ(static_cast<int>(s.options.search.history), c.historyMode) << c.options;
    EXPECT_EQ(s.options.search.count, c.searchCount) << c.options;
    // Only mode 2 writes the history to a file of its own, so the file must be open in exactly
    // that case.
    EXPECT_EQ(static_cast<bool>(s.io.historyFile), c.historyMode == 2) << c.options;
  }
}

// The thirteenth option is not applied; what follows the twelfth is named in a warning
// (console, then the listing after the echo), and only BY may follow without one.
TEST(OptionSectionTest, TwelveOptionsEndTheSectionAndRepeatsApplyInTurn) {
  std::string options;
  // Ten OP words leave room for two more options. SC 2 and SC 3 take the eleventh and twelfth
  // places, so the constant ends at 3, and SC 4 comes too late to change it.
  for (int i = 0; i < 10; ++i) options += "OP ";
  ReaderFixture fixture(kDrItems + options + "SC 2 SC 3 SC 4 BY");
  ASSERT_EQ(fixture.readControl(), "");
  EXPECT_EQ(fixture.problem.scaleConstant, 3.0f);
  // The warning names the first word left over and counts the others: after SC come 4 and BY,
  // hence 2.
  const std::string warning =
      "\n[Warning] The option section ends after twelve options, so SC and the 2 words after it"
      "\n          were not read. Give at most twelve options, counting each repeat; options left"
      "\n          at their defaults can be left out.";
  EXPECT_EQ(fixture.console(), warning + "\n");
  // The listing must end with the warning, directly after the echo of SC 3, so neither SC 4 nor BY
  // is echoed. The console copy has one more line end than this one.
  const std::string end = "\nSC 2\nSC 3" + warning;
  EXPECT_EQ(fixture.listing().substr(fixture.listing().size() - end.size()), end);

  // The same twelve options followed by BY alone must pass without a warning.
  ReaderFixture ended(kDrItems + options + "SC 2 SC 3 BY");
  ASSERT_EQ(ended.readControl(), "");
  EXPECT_EQ(ended.console(), "");
}

TEST(OptionSectionTest, JackknifeDoesNotCountTowardTheTwelve) {
  std::string options;
  // Eleven OP words and SC 3 make twelve. If either JK were counted, SC 3 would fall outside the
  // limit and the constant would stay at its default of 1.7.
  for (int i = 0; i < 11; ++i) options += "OP ";
  ReaderFixture fixture(kDrItems + options + "JK t.tsv JK SC 3 BY");
  ASSERT_EQ(fixture.readControl(), "");
  EXPECT_TRUE(fixture.options.given.jackknife);
  EXPECT_EQ(fixture.options.jackknifeFileName, "t.tsv");  // the second JK names none
  EXPECT_EQ(fixture.problem.scaleConstant, 3.0f);
  EXPECT_EQ(fixture.console(), "");  // twelve options and BY: nothing left unread
}

// Items 1 and 3 have 3 categories, item 2 has 4; weights are item-major, 4 columns.
TEST(CategoryWeightTest, WeightsGoToTheItemsOfEachBlock) {
  struct Case {
    std::string option;
    std::vector<float> weights;
  };
  // Columns that no block fills keep their earlier weight, at first the column number. In the
  // third case items 1 and 3 take 0 0.5 1 and keep 3 in the last column, while item 2 takes all of
  // 0 1 2 4. TO counts up by one from the number before it, so 0.5 TO 2.5 gives 0.5 1.5 2.5. The
  // block ( 9 -1 ) has no weights and changes nothing.
  const std::vector<Case> cases = {
      {"CW AL ( 2 TO 5 )", {2, 3, 4, 5, 2, 3, 4, 5, 2, 3, 4, 5}},
      {"CW AL ( 0 0.5 TO 2.5 )", {0, 0.5f, 1.5f, 2.5f, 0, 0.5f, 1.5f, 2.5f, 0, 0.5f, 1.5f, 2.5f}},
      // A block without a list fills the first K columns of the items not yet given weights.
      {"CW BL 2 / ( 3 2 ) 1 3 ( 0 0.5 1 ) / ( 4 0 ) ( 0 1 2 4 )",
       {0, 0.5f, 1, 3, 0, 1, 2, 4, 0, 0.5f, 1, 3}},
      {"CW BL 3 / ( 2 0 ) ( 5 6 ) / ( 3 1 ) 1 ( 7 8 9 ) / ( 9 -1 )",
       {7, 8, 9, 3, 5, 6, 2, 3, 5, 6, 2, 3}},
      // Blocks apply one after the other: item 1 had the first block's weights when its
      // list came; the last block reaches items 2 and 3 only, in its two columns.
      {"CW BL 3 / ( 4 0 ) ( 9 9 9 9 ) / ( 3 1 ) 1 ( 7 8 6 ) / ( 2 0 ) ( 5 5 )",
       {7, 8, 6, 9, 5, 5, 9, 9, 5, 5, 9, 9}},
      // A second CW starts from the first one's weights.
      {"CW AL ( 1 1 1 1 ) CW BL 2 / ( 3 2 ) 3 1 ( 2 2 2 ) / ( 2 0 ) ( 0 0 )",
       {2, 2, 2, 1, 0, 0, 1, 1, 2, 2, 2, 1}},
      {"CW BL 3 / ( 2 0 ) ( 4 4 ) / ( 3 2 ) 1 TO 1 3 ( 6 6 6 ) / ( 4 1 ) 2 ( 1 2 3 4 )",
       {6, 6, 6, 3, 1, 2, 3, 4, 6, 6, 6, 3}},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(kGrItems + c.option + " BY");
    ASSERT_EQ(fixture.readControl(), "") << c.option;
    // The whole store is compared, so a weight written to the wrong item or past an item's block
    // would show up too.
    EXPECT_EQ(fixture.problem.categoryWeights, c.weights) << c.option;
    EXPECT_TRUE(fixture.options.given.categoryWeights) << c.option;
  }
}

// An ignored option must still take in all of its own words. If CW left BL or its lists unread,
// they would be taken for the next option and SC 2 would not be reached.
TEST(CategoryWeightTest, IgnoredOptionsSetNoFlagAndLeaveTheNextOptionToBeRead) {
  ReaderFixture drRun(kDrItems + "CW BL 1 / ( 3 2 ) 1 2 ( 0 1 2 ) MM SE 1 / 2 SC 2 BY");
  ASSERT_EQ(drRun.readControl(), "");
  EXPECT_FALSE(drRun.options.given.categoryWeights);
  EXPECT_FALSE(drRun.options.given.momentSelection);
  EXPECT_EQ(drRun.problem.scaleConstant, 2.0f);
  EXPECT_EQ(drRun.console(), kCwNotice + kMmNotice);

  // Here MM has no words of its own, so the reader must leave IT for the next option instead of
  // taking it as part of MM.
  ReaderFixture grRun(kGrItems + "MM IT 5 BY");
  ASSERT_EQ(grRun.readControl(), "");
  EXPECT_EQ(grRun.options.maxIterations, 5);
  // GR runs start with category weights 0 1 2 3 for each item, and an ignored MM leaves them
  // alone.
  EXPECT_EQ(grRun.problem.categoryWeights, (std::vector<float>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
}

// The selection has one entry per category column: five for MC, whose categories run from 0 to 4,
// and four for NR. So 2 3 marks entries 2 and 3 for MC, whereas 1 3 marks entries 0 and 2 for NR.
TEST(MomentCategoryTest, SelectionByModel) {
  struct Case {
    std::string items, option;
    std::vector<int> selection;
  };
  const std::vector<Case> cases = {
      // MC numbers categories from 0, NR from 1.
      {kMcItems, "MM SE 2 / 2 3", {0, 0, 1, 1, 0}},
      {kMcItems, "MM SE 1 / 0", {1, 0, 0, 0, 0}},
      {kMcItems, "MM SE 3 / 2 TO 4", {0, 0, 1, 1, 1}},
      {kMcItems, "MM AL", {1, 1, 1, 1, 1}},
      {kNrItems, "MM SE 2 / 1 3", {1, 0, 1, 0}},
      {kNrItems, "MM SE 1 / 4", {0, 0, 0, 1}},
      {kNrItems, "MM AL", {1, 1, 1, 1}},
      // The last MM decides.
      {kNrItems, "MM AL MM SE 1 / 2", {0, 1, 0, 0}},
      {kNrItems, "MM SE 1 / 2 MM AL", {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(c.items + c.option + " BY");
    ASSERT_EQ(fixture.readControl(), "") << c.option;
    // A repeated MM replaces the selection and does not add to it: after MM AL, SE 1 / 2 must
    // clear the other three entries, giving 0 1 0 0.
    EXPECT_EQ(fixture.options.momentCategorySelection, c.selection) << c.option;
    EXPECT_TRUE(fixture.options.given.momentSelection) << c.option;
  }
}

}  // namespace
}  // namespace varnik::testing
