// The warning log: the text reaches its output unchanged and is kept as one line.
#include <gtest/gtest.h>

#include <string>

#include "core/warning_log.h"

namespace varnik::testing {
namespace {

TEST(WarningLogTest, KeepsEachWarningAsOneLine) {
  struct Case {
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"\n[Warning] Mean of a_j parameters on Old Form is a zero!"
       "\nMean/Mean method cannot be applied! Solutions will be set to zeros.",
       "Mean of a_j parameters on Old Form is a zero! Mean/Mean method cannot be applied!"
       " Solutions will be set to zeros."},
      {"\n[Warning] The weights sum to zero,\n          so the criterion cannot be evaluated;"
       "\n          give other weights.",
       "The weights sum to zero, so the criterion cannot be evaluated; give other weights."},
      {"\nCW is used only for GR and PC models.\n\nThis option is ignored.\n",
       "CW is used only for GR and PC models. This option is ignored."},
      // Only the opening prefix goes.
      {"  plain text [Warning] inside  ", "plain text [Warning] inside"},
  };
  for (const Case& c : cases) EXPECT_EQ(warningLine(c.text), c.line) << c.text;
}

TEST(WarningLogTest, WritesTheTextAndKeepsAWarningShownTwiceOnce) {
  WarningLog log;
  StringOutput listing;
  StringOutput history;
  log.print(listing, "\n[Warning] %d of %s", 3, "five");
  log.write({&listing, &history}, "\n[Warning] Twice\n   shown");
  EXPECT_EQ(listing.text(), "\n[Warning] 3 of five\n[Warning] Twice\n   shown");
  EXPECT_EQ(history.text(), "\n[Warning] Twice\n   shown");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"3 of five", "Twice shown"}));
}

// Warnings are paragraphs: lines of at most 90 characters, broken
// between words, continuation lines indented under the text; a word longer than a line
// stands alone on its line, and so does a file name in "< >" that does not fit.
TEST(WarningParagraphTest, WrapsBetweenWordsAtNinetyColumns) {
  const std::string word9 = "abcdefgh,";
  std::string sentences;
  for (int i = 0; i < 9; ++i) sentences += word9 + " ";
  sentences += "end.";
  // "[Warning]" and eight words make 9 + 8 * 10 = 89 characters; the ninth would pass 90.
  std::string first = "[Warning]";
  for (int i = 0; i < 8; ++i) first += " " + word9;
  EXPECT_EQ(warningParagraph(sentences), "\n" + first + "\n          " + word9 + " end.");

  const std::string longWord(100, 'x');
  EXPECT_EQ(warningParagraph("short " + longWord + " tail"),
            "\n[Warning] short\n          " + longWord + "\n          tail");

  // A file name in "< >" moves to the next line whole, blanks included, where "<" and
  // "my" alone would still fit the 79 characters of "[Warning]" and seven words.
  const std::string seven = first.substr(0, 79);
  EXPECT_EQ(warningParagraph(seven.substr(10) + " < my file.par >. Next"),
            "\n" + seven + "\n          < my file.par >. Next");
}

}  // namespace
}  // namespace varnik::testing
