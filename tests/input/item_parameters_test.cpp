// The NE and OL blocks: values into the store by model and layout, their echo, and FI files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "input/reader_fixture.h"

namespace varnik::testing {
namespace {

// The values from..to (whole numbers) as the item echo writes them, "%8.3f" each.
std::string echoed(int from, int to) {
  // Each value takes exactly eight characters, so echoed(1, 2) is "   1.000   2.000". The result
  // has no line end and is empty when from is greater than to.
  std::string text;
  char field[32];
  for (int v = from; v <= to; ++v) {
    std::snprintf(field, sizeof field, "%8.3f", static_cast<double>(v));
    text += field;
  }
  return text;
}

// The words from..to, for control texts.
std::string words(int from, int to) {
  // Every number gets a leading blank, so the result can be appended straight after a keyword:
  // words(1, 3) is " 1 2 3".
  std::string text;
  for (int v = from; v <= to; ++v) text += " " + std::to_string(v);
  return text;
}

// The six blanks are as wide as the "#0001:" label, so continued values line up under those of the
// first line.
const std::string kBreak = "\n      ";

TEST(ItemParametersTest, DichotomousValuesAndTheirEcho) {
  // The lower-case "di" and the different line breaks in the two blocks are deliberate: NE has one
  // item per line, while OL runs both items together.
  ReaderFixture fixture(
      "MO DR NI 2\nNE DI\n1 -0.5 0.2\n1.25 0.5 0.1\nOL di\n0.9 0.1 0.2 1.1 0.4 0.15\nBY");
  ASSERT_EQ(fixture.readControl(), "");
  const ReaderFixture& s = fixture;
  EXPECT_EQ(s.problem.newForm.a, (std::vector<float>{1.0f, 1.25f}));
  EXPECT_EQ(s.problem.newForm.b, (std::vector<float>{-0.5f, 0.5f}));
  EXPECT_EQ(s.problem.newForm.c, (std::vector<float>{0.2f, 0.1f}));
  EXPECT_EQ(s.problem.oldForm.c, (std::vector<float>{0.2f, 0.15f}));
  // The echo does not copy the input's form: "di" comes back as "DI", and each item starts its own
  // numbered row even though the OL values came on one line.
  EXPECT_EQ(echoPart(fixture.listing()),
            "\nMO DR\nNI 2\nNE DI"
            "\n#0001:   1.000  -0.500   0.200"
            "\n#0002:   1.250   0.500   0.100"
            "\n\nOL DI"
            "\n#0001:   0.900   0.100   0.200"
            "\n#0002:   1.100   0.400   0.150"
            "\n\nBY");
}

TEST(ItemParametersTest, GradedLayoutsFillTheCategoryColumns) {
  // Item 1 has 4 categories, item 2 has 3 (so its last column stays 0).
  ReaderFixture fixture(
      "MO GR NI 2 NC BL 2 / ( 4 1 ) 1 / ( 3 1 ) 2\n"
      "NE IS DI 1.2 -1 0 1   0.8 -0.5 0.5\n"
      "OL LC DI 1.1 2.7 -1 0.35 1.5   0.9 0.25 -0.5 0.5\nBY");
  // An empty string means the control text was read without an error. ASSERT stops the test here,
  // since the later checks make sense only on a complete store.
  ASSERT_EQ(fixture.readControl(), "");
  const ReaderFixture& s = fixture;
  EXPECT_FALSE(s.problem.newForm.layoutLC);
  EXPECT_TRUE(s.problem.oldForm.layoutLC);
  EXPECT_EQ(s.problem.newForm.a, (std::vector<float>{1.2f, 0.8f}));
  // The store has one row of four columns per item, four being the largest category count. The
  // category values start in column 1 and column 0 stays 0, so -1 0 1 fill columns 1 to 3 and -0.5
  // 0.5 fill columns 1 and 2 of the second row.
  EXPECT_EQ(s.problem.newForm.b, (std::vector<float>{0, -1, 0, 1, 0, -0.5f, 0.5f, 0}));
  // LC: the location in column 0, then b_j - c_k:j from the two floats, rounded to
  // float: 2.7f - 0.35f is 2.35000014..., not the float nearest 2.35.
  EXPECT_EQ(s.problem.oldForm.b, (std::vector<float>{2.7f, 3.7f, 0x1.2ccccep+1f, 1.2f, 0.25f, 0.75f,
                                             -0.25f, 0}));
  EXPECT_TRUE(s.problem.newForm.c.empty());
  // The LC echo shows the category values as given.
  EXPECT_NE(fixture.listing().find("\nOL LC DI\n#0001:   1.100   2.700  -1.000   0.350   1.500"
                                   "\n#0002:   0.900   0.250  -0.500   0.500\n\nBY"),
            std::string::npos);
}

TEST(ItemParametersTest, NominalAndMultipleChoiceRowsAndTheirEcho) {
  // An NR item gives all its a values first and then as many b values, so item 1 takes six numbers
  // and item 2 takes four (4 5, then 6 7).
  ReaderFixture nominal("MO NR NI 2 NC BL 2 / ( 3 1 ) 1 / ( 2 1 ) 2\n"
                        "NE DI 1 2 3 -1 0 1  4 5 6 7\nOL DI 1 1 1 0 0 0 1 1 0 0 BY");
  ASSERT_EQ(nominal.readControl(), "");
  EXPECT_EQ(nominal.problem.newForm.a, (std::vector<float>{1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(nominal.problem.newForm.b, (std::vector<float>{-1, 0, 1, 6, 7, 0}));
  EXPECT_NE(nominal.listing().find("\nNE DI\n#0001:   1.000   2.000   3.000" + kBreak +
                                   "  -1.000   0.000   1.000\n#0002:   4.000   5.000" + kBreak +
                                   "   6.000   7.000\n\nOL DI"),
            std::string::npos);

  // Item 1 has K = 2 of 3 columns (stride 4): a and b in columns 0..2, d in 1..2.
  ReaderFixture choice("MO MC NI 2 NC BL 2 / ( 2 1 ) 1 / ( 3 1 ) 2\n"
                       "NE DI 1 2 3  4 5 6  7 8   " + words(11, 14) + words(21, 24) + words(31, 33) +
                       "\nOL DI" + words(1, 8) + words(1, 11) + " BY");
  ASSERT_EQ(choice.readControl(), "");
  const Form& form = choice.problem.newForm;
  EXPECT_EQ(form.a, (std::vector<float>{1, 2, 3, 0, 11, 12, 13, 14}));
  EXPECT_EQ(form.b, (std::vector<float>{4, 5, 6, 0, 21, 22, 23, 24}));
  // Column 0 of each row has no d value and stays 0. Item 1 also leaves column 3 at 0, because its
  // 7 and 8 end in column 2.
  EXPECT_EQ(form.c, (std::vector<float>{0, 7, 8, 0, 0, 31, 32, 33}));
  // The eight blanks before 7 and 8 fill one value's width, standing for the empty column 0.
  EXPECT_NE(choice.listing().find("\nNE DI\n#0001:" + echoed(1, 3) + kBreak + echoed(4, 6) +
                                  kBreak + "        " + echoed(7, 8) + "\n#0002:"),
            std::string::npos);
}

TEST(ItemParametersTest, LongRowsWrapAfterTenValuesUnlessTheirLengthIsAMultipleOfTen) {
  struct Case {
    std::string model;  // model and layout words
    int categories;
    std::string newItemEcho;  // the echo of item 1 of the New Form, values 1, 2, 3, ...
  };
  // A break comes after ten values only if the row's length is not a multiple of ten, so 20 values
  // stay on one line while 11 are split. In the last case the blank d position counts towards the
  // ten: the first line holds 23 to 31 and 32 wraps.
  const std::vector<Case> cases = {
      {"GR NI 1 NC AL 12 NE IS", 12, echoed(1, 10) + kBreak + echoed(11, 12)},
      {"GR NI 1 NC AL 10 NE IS", 10, echoed(1, 10)},
      {"PC NI 1 NC AL 20 NE IS", 20, echoed(1, 20)},
      {"GR NI 1 NC AL 10 NE LC", 10, echoed(1, 10) + kBreak + echoed(11, 11)},
      {"GR NI 1 NC AL 9 NE LC", 9, echoed(1, 10)},
      {"NR NI 1 NC AL 12 NE", 12,
       echoed(1, 10) + kBreak + echoed(11, 12) + kBreak + echoed(13, 22) + kBreak + echoed(23, 24)},
      // MC rows have K + 1 positions; d_jk stands in position k + 1.
      {"MC NI 1 NC AL 9 NE", 9, echoed(1, 10) + kBreak + echoed(11, 20) + kBreak + "        " + echoed(21, 29)},
      {"MC NI 1 NC AL 10 NE", 10,
       echoed(1, 10) + kBreak + echoed(11, 11) + kBreak + echoed(12, 21) + kBreak + echoed(22, 22) +
           kBreak + "        " + echoed(23, 31) + kBreak + echoed(32, 32)},
  };
  for (const Case& c : cases) {
    const bool layout = c.model.find(" IS") != std::string::npos || c.model.find(" LC") != std::string::npos;
    const bool lc = c.model.find(" LC") != std::string::npos;
    // With IS an item has one a and K - 1 category values, K in all; LC adds the location.
    int values = c.categories + (lc ? 1 : 0);
    // NR and MC replace that count: 24 values for NR with K = 12, and 29 or 32 for MC with K = 9
    // or 10.
    if (c.model.rfind("NR", 0) == 0) values = 2 * c.categories;
    if (c.model.rfind("MC", 0) == 0) values = 3 * c.categories + 2;
    const std::string oldLayout = lc ? " LC" : layout ? " IS" : "";
    ReaderFixture fixture("MO " + c.model + " DI" + words(1, values) + "\nOL" + oldLayout + " DI" +
                          words(1, values) + " BY");
    ASSERT_EQ(fixture.readControl(), "") << c.model;
    // The search text runs from the heading to the blank line before OL, so a missing or an extra
    // break anywhere in the row fails the match.
    EXPECT_NE(fixture.listing().find("DI\n#0001:" + c.newItemEcho + "\n\nOL"), std::string::npos)
        << c.model << "\n" << fixture.listing();
  }
}

TEST(ItemParametersTest, AnItemFileIsReadInPlaceOfTheControlFile) {
  ReaderFixture fixture("MO NR NI 1 NC AL 2\nNE FI items.txt\nOL DI 1 2 3 4\nBY");
  // The NR item needs four values, two per line here. Reading ends once they are found, so the
  // third line must cause no error.
  fixture.addFile("items.txt", "1.5 2.5\n-1 1\nignored words\n");
  // The address is taken before reading so that the check below can tell that the reader went back
  // to the very same source object after the file.
  TextInput* control = &fixture.reader.source();
  ASSERT_EQ(fixture.readControl(), "");
  EXPECT_EQ(fixture.problem.newForm.a, (std::vector<float>{1.5f, 2.5f}));
  EXPECT_EQ(fixture.problem.newForm.b, (std::vector<float>{-1, 1}));
  // These values stand in the control text after the FI block, so they arrive only if reading
  // resumes there.
  EXPECT_EQ(fixture.problem.oldForm.b, (std::vector<float>{3, 4}));
  EXPECT_EQ(&fixture.reader.source(), control);
  EXPECT_EQ(fixture.reader.sourceText(), "the control file");
  EXPECT_EQ(fixture.io.inputFileNames, std::vector<std::string>{"items.txt"});
}

// The same values given DI and through FI files give one listing but for the names.
TEST(ItemParametersTest, FileAndDirectValuesGiveTheSameListing) {
  struct Case {
    std::string head;
    std::string newLayout, oldLayout;
    std::string newValues, oldValues;
  };
  const std::vector<Case> cases = {
      {"MO DR NI 2", "", "", "1 -0.5 0.2\n1.25 0.5 0.1", "0.9 0.1 0.2 1.1 0.4 0.15"},
      {"MO GR NI 2 NC AL 3", " IS", " LC", "1 -1 1 1.2 -0.5 0.5", "1 0.1 -1 1 1.1 0 -0.5 0.5"},
      {"MO MC NI 1 NC AL 2", "", "", "1 2 3 4 5 6 0.2 0.3", "3 2 1 6 5 4 0.3 0.2"},
  };
  for (const Case& c : cases) {
    const std::string folder = makeTempFolder();
    writeFile(folder + "/new.txt", c.newValues + "\n");
    // Unlike new.txt, this file has no final line end, so its last number is ended by the end of
    // the file.
    writeFile(folder + "/old.txt", c.oldValues);
    std::string direct, fromFiles;
    runControlText(folder, c.head + "\nNE" + c.newLayout + " DI " + c.newValues + "\nOL" +
                               c.oldLayout + " DI " + c.oldValues + "\nSC 1.5 BY\n",
                   &direct);
    ProgramRun run = runControlText(folder, c.head + "\nNE" + c.newLayout + " FI new.txt\nOL" +
                                                c.oldLayout + " FI old.txt\nSC 1.5 BY\n",
                                    &fromFiles);
    EXPECT_EQ(run.console, "\nOutputs are saved into a file \"run.inp.out\"\n") << c.head;
    std::string expected = direct;
    // The replaced length is 2 for "NE", the layout word with its blank, and 3 for " DI"; with "
    // IS" that makes the 8 characters of "NE IS DI".
    expected.replace(expected.find("NE" + c.newLayout + " DI"), 2 + c.newLayout.size() + 3,
                     "NE" + c.newLayout + " FI new.txt");
    expected.replace(expected.find("OL" + c.oldLayout + " DI"), 2 + c.oldLayout.size() + 3,
                     "OL" + c.oldLayout + " FI old.txt");
    EXPECT_EQ(fromFiles, expected) << c.head;
    // Equal listings alone would not show that the commands after the item blocks were read, since
    // both could lack them.
    EXPECT_NE(fromFiles.find("\nSC 1.5\nBY"), std::string::npos) << c.head;
  }
}

}  // namespace
}  // namespace varnik::testing
