/*
 * Pins the progress text and its redrawing on a console. The static text function is tested as a
 * pure calculation, then a line object is driven through a fake clock that the test sets by hand
 * before each update.
 */
#include "platform/progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace varnik {
namespace {

TEST(ProgressLine, SaysDoneOfTotalTheRateAndTheTimeLeft) {
  struct Case {
    int done, total;
    double elapsed;
    std::string text;
  };
  // The rate is done / elapsed and the time left is the remainder over that rate: 50 in 10 s is 5
  // per s, so the other 50 take 10 s. With nothing done there is no rate, and with nothing
  // remaining no time left.
  const Case cases[] = {
      {0, 100, -1.0, "Search: 0 / 100 starts"},
      {0, 100, 3.0, "Search: 0 / 100 starts"},
      {50, 100, 10.0, "Search: 50 / 100 starts, 5 per s, about 10 s left"},
      {100, 100, 4.0, "Search: 100 / 100 starts, 25 per s"},
      // 1 per s: 990 s are 16 min 30 s; 3.2 per s leaves 31.25 s, shown as 32.
      {10, 1000, 10.0, "Search: 10 / 1000 starts, 1 per s, about 16 min 30 s left"},
      {16, 116, 5.0, "Search: 16 / 116 starts, 3.2 per s, about 32 s left"},
      {1, 7201, 1.0, "Search: 1 / 7201 starts, 1 per s, about 2 h 00 min left"},
      {4000, 8000, 2.0, "Search: 4000 / 8000 starts, 2000 per s, about 2 s left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressLine::text("Search", "starts", c.done, c.total, c.elapsed), c.text);
  }
}

double clockNow = 0.0;
double fakeClock() { return clockNow; }

TEST(ProgressLine, RedrawsInPlaceAtMostEveryFifthOfASecondAndBlanksWhatIsLeft) {
  StringOutput console;
  clockNow = 100.0;
  // The line is built at 100.0, so the final rate is 10 / 0.6, shown as 16.7.
  ProgressLine line(console, "Jackknife", "minimizations", 10, &fakeClock);
  line.update(0);
  clockNow = 100.1;
  line.update(1);  // too soon: not drawn
  clockNow = 100.5;
  line.update(5);
  clockNow = 100.6;
  line.update(10);  // the last is always drawn
  EXPECT_EQ(console.text(),
            "\rJackknife: 0 / 10 minimizations"
            "\rJackknife: 5 / 10 minimizations, 10 per s, about 1 s left"
            // 57 characters before, 44 now: 13 blanks.
            "\rJackknife: 10 / 10 minimizations, 16.7 per s" + std::string(13, ' '));
}

}  // namespace
}  // namespace varnik
