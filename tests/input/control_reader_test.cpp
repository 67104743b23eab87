// Words, keywords, the heading, delimiters, number lists with TO, and checked numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "input/control_reader.h"
#include "input/control_texts.h"
#include "input/reader_fixture.h"

namespace varnik::testing {
namespace {



std::string nextWord(ReaderFixture& fixture) {
  std::string word;
  readWord(fixture.reader, word);
  return word;
}

TEST(HeadingTest, CopiesAnExactOpeningWordUpToTheClose) {
  struct Case {
    std::string text;
    std::string listing;   // what the heading writes
    std::string nextWord;  // where reading goes on
  };
  const std::vector<Case> cases = {
      {"/*\n first line\n\tsecond */\nMO DR", "/*\n first line\n\tsecond */\n", "MO"},
      // Reading goes on right after the close, even inside a word.
      {"/* title */MO DR", "/* title */\n", "MO"},
      // A star not directly before the slash does not close.
      {"/* a * / b */ MO", "/* a * / b */\n", "MO"},
      // The slash after the opening word is no close: the opening star does not count.
      {"/*\n/ text */ MO", "/*\n/ text */\n", "MO"},
      // A heading never closed takes the rest of the file.
      {"/* open\nMO DR", "/* open\nMO DR\n", ""},
      // No heading: the first word is read again as the first keyword.
      {"  MO DR", "", "MO"},
      {"/*x MO */ MO", "", "/*x"},
      {"/**/ MO", "", "/**/"},
      {"/*/ MO */", "", "/*/"},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(c.text);
    readHeading(fixture.reader);
    EXPECT_EQ(fixture.listing(), c.listing) << c.text;
    EXPECT_EQ(nextWord(fixture), c.nextWord) << c.text;
  }
}

TEST(KeywordTest, OnlyTheFirstTwoCharactersCountInUpperCase) {
  ReaderFixture fixture("mo Mo MODEL m nE 3x\n\t\tFIle");
  const std::vector<std::string> expected = {"MO", "MO", "MO", "M", "NE", "3X", "FI", ""};
  for (const std::string& keyword : expected) EXPECT_EQ(readKeyword(fixture.reader), keyword);
}

TEST(KeywordTest, ExpectKeywordReportsTheKeywordExpected) {
  ReaderFixture fixture("");
  EXPECT_EQ(fixture.errorOf([] { expectKeyword("model", "MO"); }), "");
  EXPECT_EQ(fixture.errorOf([] { expectKeyword("NE", "NI"); }),
            "\n\nData Reading Error!!\n\nCheck the data right before the keyword NI and itself");
}

TEST(DelimiterTest, AnyOfTheFirstThreeCharactersMayBeTheDelimiter) {
  const std::string refused = kDataError +
                              "Check the delimiter '(' and its relevant data in the output file"
                              "\nMake sure that '(' has blanks on its both sides";
  struct Case {
    std::string word;
    bool accepted;
  };
  const std::vector<Case> cases = {{"(", true},  {"((", true},  {"(5", true},
                                   {"x(", true}, {"ab(", true}, {"abc(", false},
                                   {")", false}, {"[", false}};
  for (const Case& c : cases) {
    ReaderFixture fixture(c.word + " next");
    std::string error = fixture.errorOf([&] { EXPECT_EQ(readDelimiter(fixture.reader, '('), '('); });
    EXPECT_EQ(error, c.accepted ? "" : refused) << c.word;
    if (c.accepted) {
      EXPECT_EQ(nextWord(fixture), "next") << c.word;
    }
  }
}

TEST(ListTest, IntegerListsExpandToRangesAndEndAtTheirCount) {
  struct Case {
    std::string text;
    int n;
    bool categories;
    std::vector<int> expected;
    std::string rest;
  };
  const std::vector<Case> cases = {
      {"2 4 TO 7 9", 6, false, {2, 4, 5, 6, 7, 9}, ""},
      {"1 TO 3 TO 5", 5, false, {1, 2, 3, 4, 5}, ""},
      {"3 TO 6", 4, false, {3, 4, 5, 6}, ""},
      {"3 TO 6", 1, false, {3}, "TO"},
      {"3 TO 3 8", 2, false, {3, 8}, ""},
      // List words keep the leading-number reading of the standard conversion.
      {"5x +7", 2, false, {5, 7}, ""},
      {"0", 1, true, {0}, ""},
      {"0 TO 3 7", 5, true, {0, 1, 2, 3, 7}, ""},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(c.text + " ; next");
    std::vector<int> list;
    if (c.categories) {
      readCategoryList(fixture.reader, list, c.n);
    } else {
      readItemList(fixture.reader, list, c.n);
    }
    EXPECT_EQ(list, c.expected) << c.text;
    std::string rest = c.rest.empty() ? ";" : c.rest;
    EXPECT_EQ(nextWord(fixture), rest) << c.text;
  }
}

TEST(ListTest, EveryListWordIsEchoedAsWritten) {
  ReaderFixture fixture("2 4 TO 07 9 0.5 TO 2.5");
  std::vector<int> items;
  readItemList(fixture.reader, items, 6);
  std::vector<float> reals;
  readRealList(fixture.reader, reals, 3);
  EXPECT_EQ(fixture.listing(), " 2 4 TO 07 9 0.5 TO 2.5");
}

TEST(ListTest, RealListsCountTheWholeStepsOfARange) {
  struct Case {
    std::string text;
    int n;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {"0 TO 3", 4, {0.0f, 1.0f, 2.0f, 3.0f}},
      {"0 TO 2.5", 3, {0.0f, 1.0f, 2.0f}},
      {"0.5 TO 2.5", 3, {0.5f, 1.5f, 2.5f}},
      {"-1 2.25 1e1", 3, {-1.0f, 2.25f, 10.0f}},
      {"0.1 TO 2", 2, {0.1f, 1.1f}},
      // The double 0.3 lies below the float 0.3f: no values, and no downward range.
      {"0.3 TO 0.3 0.7", 2, {0.3f, 0.7f}},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(c.text);
    std::vector<float> list;
    readRealList(fixture.reader, list, c.n);
    EXPECT_EQ(list, c.expected) << c.text;
  }
}

TEST(NumberTest, WholeWordsAreReadAsNumbersOrRefused) {
  struct Case {
    std::string word;
    bool integer;  // an integer value is acceptable
    bool real;     // a real value is acceptable
    double value;
  };
  const std::vector<Case> cases = {
      {"12", true, true, 12},
      {"+7", true, true, 7},
      {"-3", true, true, -3},
      {"2147483647", true, true, 2147483647.0},
      {"-2147483648", true, true, -2147483648.0},
      {"2147483648", false, true, 2147483648.0},
      {"1.5", false, true, 1.5},
      {".5", false, true, 0.5},
      {"-.25", false, true, -0.25},
      {"2.5E-1", false, true, 0.25},
      {"1e3", false, true, 1000},
      {"1.", false, true, 1},
      {"-2.e1", false, true, -20},
      {"1.x", false, false, 0},
      {"..5", false, false, 0},
      {"12x", false, false, 0},
      {"+", false, false, 0},
      {"e5", false, false, 0},
      {"1e", false, false, 0},
      {"0x10", false, false, 0},
      {"inf", false, false, 0},
      {"nan", false, false, 0},
      {"1e400", false, false, 0},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(c.word + " " + c.word);
    int integer = 0;
    std::string error = fixture.errorOf([&] { integer = readInteger(fixture.reader, "the value"); });
    if (c.integer) {
      EXPECT_EQ(error, "") << c.word;
      EXPECT_EQ(integer, static_cast<int>(c.value)) << c.word;
    } else {
      EXPECT_EQ(error, kDataError + "Expected an integer for the value, but read \"" + c.word + "\"")
          << c.word;
    }
    ReaderFixture realFixture(c.word);
    double real = 0;
    error = realFixture.errorOf([&] { real = readDouble(realFixture.reader, "the value"); });
    if (c.real) {
      EXPECT_EQ(error, "") << c.word;
      EXPECT_EQ(real, c.value) << c.word;
    } else {
      EXPECT_EQ(error, kDataError + "Expected a number for the value, but read \"" + c.word + "\"")
          << c.word;
    }
  }
}

TEST(NumberTest, SinglePrecisionValuesAreRoundedOnceToFloat) {
  // Above the midpoint between 1 and the next float, but so close that rounding to
  // double first lands on the midpoint and then on 1.
  ReaderFixture fixture("1.0000000596046447762579867379 1e39 0.1");
  EXPECT_EQ(readFloat(fixture.reader, "x"), std::nextafter(1.0f, 2.0f));
  // Finite as a double, beyond float range.
  EXPECT_EQ(fixture.errorOf([&] { readFloat(fixture.reader, "the constant"); }),
            kDataError + "Expected a number for the constant, but read \"1e39\"");
  EXPECT_EQ(readFloat(fixture.reader, "x"), 0.1f);
}

TEST(NumberTest, TheEndOfTheInputIsNamed) {
  ReaderFixture fixture("   \n");
  EXPECT_EQ(fixture.errorOf([&] { readInteger(fixture.reader, "the count of option ND"); }),
            kDataError + "Expected an integer for the count of option ND, but the control file ended");
  EXPECT_EQ(fixture.errorOf([&] { readFloat(fixture.reader, "the mean"); }),
            kDataError + "Expected a number for the mean, but the control file ended");
  fixture.addFile("items.txt", " 1.5\n");
  fixture.reader.openDataFile("items.txt", "item-parameter file", "not opened");
  EXPECT_EQ(readDouble(fixture.reader, "value 1 (a)"), 1.5);
  EXPECT_EQ(fixture.errorOf([&] { readDouble(fixture.reader, "value 2 (b)"); }),
            kDataError + "Expected a number for value 2 (b), but the item-parameter file items.txt ended");
  fixture.reader.closeDataFile();
  EXPECT_EQ(fixture.errorOf([&] { readDouble(fixture.reader, "the radius"); }),
            kDataError + "Expected a number for the radius, but the control file ended");
}

// Up to the limit a word is read whole (and shortened in messages); one character more
// ends the run with the limit, as a device without white space would.
TEST(NumberTest, LongWordsAreReadWholeUpToTheLimit) {
  const std::string longest(1000, '7');
  ReaderFixture fixture(longest.substr(1) + "x " + longest + "7");
  std::string error = fixture.errorOf([&] { readInteger(fixture.reader, "n"); });
  EXPECT_EQ(error, kDataError + "Expected an integer for n, but read \"" + std::string(60, '7') + "...\"");
  error = fixture.errorOf([&] { readInteger(fixture.reader, "n"); });
  EXPECT_EQ(error, kDataError + "A word of the control file has more than 1000 characters.");
}

// White space that never ends, or a heading line that is never closed, stops at its
// limit too; a long line of words is no fault.
TEST(NumberTest, WhiteSpaceAndHeadingLinesEndAtTheLimit) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {std::string(1000001, ' ') + "MO",
       kDataError + "The white space between two words of the control file has more than 1000000 characters."},
      {std::string(1000000, '\n') + "MO", ""},
      {"/* " + std::string(1000000, 'h'), kDataError + "A line of the control file has more than 1000000 characters."},
      {"/* " + std::string(999994, 'h') + " */\nMO", ""},
      {std::string(200000, '\t') + "MO" + std::string(200000, '\t'), ""},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(c.text);
    EXPECT_EQ(fixture.errorOf([&] {
      readHeading(fixture.reader);
      EXPECT_EQ(readKeyword(fixture.reader), "MO");
    }),
              c.error);
  }
}

TEST(FileNameTest, NamesUpTo499CharactersAreTaken) {
  const std::string longest(499, 'f');
  ReaderFixture fixture(longest + " " + longest + "g");
  EXPECT_EQ(readFileName(fixture.reader, "FO"), longest);
  EXPECT_EQ(fixture.errorOf([&] { readFileName(fixture.reader, "FO"); }),
            kDataError + "The file name after FO has more than 499 characters.");
  EXPECT_EQ(fixture.errorOf([&] { readFileName(fixture.reader, "LM FI"); }),
            kDataError + "Expected a file name after LM FI, but the control file ended");
}

}  // namespace
}  // namespace varnik::testing

namespace varnik::testing {
namespace {

// The reader keeps the line of each word for the place an error names, lines of the
// heading included, and at the end of the input.
TEST(ReadingPlaceTest, NamesTheLineOfTheLastWordRead) {
  ReaderFixture headed("/* one\ntwo */\n\nMO");
  readHeading(headed.reader);
  nextWord(headed);
  EXPECT_EQ(headed.reader.placeText(), "Reading stopped at line 4 of the control file.");

  ReaderFixture fixture("MO\n\nDR  NI\n  2");
  for (int i = 0; i < 3; ++i) nextWord(fixture);
  EXPECT_EQ(fixture.reader.placeText(), "Reading stopped at line 3 of the control file.");
  nextWord(fixture);
  EXPECT_EQ(fixture.reader.placeText(), "Reading stopped at line 4 of the control file.");
  nextWord(fixture);
  EXPECT_EQ(fixture.reader.placeText(),
            "Reading stopped at the end of the control file, after line 4.");
  finishReading(fixture.reader);
  EXPECT_EQ(fixture.reader.placeText(), "");
}

}  // namespace
}  // namespace varnik::testing
