// The warning log: the text reaches its output unchanged and is kept as one line.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace varnik::testing
