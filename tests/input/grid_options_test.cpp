// The ND and OD options: counts and their limits, equally spaced and given points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/control_texts.h"
#include "input/reader_fixture.h"

namespace varnik::testing {
namespace {

// Picks the grid by the first two letters of the option text: "ND" at position 0 gives the New
// Form's grid, and any other start gives the Old Form's. The result refers into the fixture, so
// the fixture must outlive it.
const AbilityGrid& gridOf(const ReaderFixture& fixture, const std::string& option) {
  return option.rfind("ND", 0) == 0 ? fixture.problem.newGrid : fixture.problem.oldGrid;
}

TEST(GridOptionTest, PointsAndWeightsReadOrSpacedByTheReader) {
  struct Case {
    std::string option;
    std::vector<float> theta, weight;
    std::string echo;
  };
  // ED spaces the points by the distance between its two values over the count less 1. "ND 5 ED 2
  // -2" has step |-2 - 2| / 4 = 1 and starts at 2, giving 2 to 6; "OD 3 ED 0 1" has step 1 / 2 =
  // 0.5.
  const std::vector<Case> cases = {
      {"ND 5 ED -2 2 / EQ", {-2, -1, 0, 1, 2}, {1, 1, 1, 1, 1}, "\nND 5 ED -2.0000  2.0000\n / EQ\n"},
      // The points rise from the first value whatever the order of the two.
      {"ND 5 ED 2 -2 / EQ", {2, 3, 4, 5, 6}, {1, 1, 1, 1, 1}, "\nND 5 ED  2.0000 -2.0000\n / EQ\n"},
      // Weights are kept as given, without being made to sum to 1.
      {"OD 3 ED 0 1 / WL 0.2 0.2 0.5", {0, 0.5f, 1}, {0.2f, 0.2f, 0.5f},
       "\nOD 3 ED  0.0000  1.0000\n / WL\n        2.00000E-01\n        2.00000E-01\n"
       "        5.00000E-01\n"},
      // A single point sits at the first value (ED) or at the mean (PN), weight 1.
      {"OD 1 ED 1.5 3 / EQ", {1.5f}, {1}, "\nOD 1 ED  1.5000  3.0000\n / EQ\n"},
      {"ND 1 PN 0.5 1 4", {0.5f}, {1}, "\nND 1 PN  0.5000  1.0000  4.0000"},
      {"OD 3 SE DI -1 0.25 0 0.5 1 0.25", {-1, 0, 1}, {0.25f, 0.5f, 0.25f},
       "\nOD 3 SE DI\n  -1.00000E+00        2.50000E-01\n   0.00000E+00        5.00000E-01\n"
       "   1.00000E+00        2.50000E-01\n"},
      // A second occurrence replaces the first grid.
      {"ND 3 ED 0 2 / EQ ND 2 ED 5 6 / EQ", {5, 6}, {1, 1}, "\nND 2 ED  5.0000  6.0000\n / EQ\n"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh fixture, so a grid left by an earlier case cannot satisfy a later
    // one.
    ReaderFixture fixture(kDrItems + c.option + " BY");
    // A failed read ends the whole test here, so the cases after it in the table do not run.
    ASSERT_EQ(fixture.readControl(), "") << c.option;
    const AbilityGrid& grid = gridOf(fixture, c.option);
    EXPECT_EQ(grid.count, static_cast<int>(c.theta.size())) << c.option;
    // The vectors are compared exactly, without a tolerance. This holds because the steps 1 and
    // 0.5 are exact in binary; a new case with a step such as 0.1 could fail by rounding.
    EXPECT_EQ(grid.theta, c.theta) << c.option;
    EXPECT_EQ(grid.weight, c.weight) << c.option;
    // Searching for the echo together with "\nBY" fixes where it ends: nothing may stand between
    // the two. An echo that itself ends in a line break therefore needs a blank line before BY.
    EXPECT_NE(fixture.listing().find(c.echo + "\nBY"), std::string::npos)
        << c.option << "\n" << fixture.listing();
  }
}

TEST(GridOptionTest, PointFileReadsLikeDirectPoints) {
  ReaderFixture direct(kDrItems + "OD 3 SE DI -1 0.25 0 0.5 1 0.25 SC 2 BY");
  ReaderFixture fromFile(kDrItems + "OD 3 SE FI points.txt SC 2 BY");
  // The three pairs are the 6 values OD 3 takes, and the four words after them are the "4 more
  // values" of the warning.
  fromFile.addFile("points.txt", "-1 0.25\n0 0.5\n1 0.25\nnotes after the pairs\n");
  ASSERT_EQ(direct.readControl(), "");
  ASSERT_EQ(fromFile.readControl(), "");
  EXPECT_EQ(fromFile.problem.oldGrid.theta, direct.problem.oldGrid.theta);
  EXPECT_EQ(fromFile.problem.oldGrid.weight, direct.problem.oldGrid.weight);
  // The direct run's listing serves as the expected text, with only the source of the points
  // exchanged. It must be taken after readControl, and "SE DI" must occur in it, or replace
  // throws.
  std::string expected = direct.listing();
  expected.replace(expected.find("SE DI"), 5, "SE FI points.txt");
  // The words after the pairs are not read, and a warning after BY says so.
  const std::string warning =
      "\n[Warning] The ability-point file points.txt of option OD SE FI holds 4 more values after"
      "\n          the 6 that were read: the grid takes 3 points x 2 values (point, weight). The"
      "\n          rest of the file was not read; check the count of option OD against the file.";
  // Equality of the whole listing also shows that the warning comes last and that nothing else
  // differs between the two runs.
  EXPECT_EQ(fromFile.listing(), expected + warning);
  EXPECT_EQ(fromFile.console(), warning + "\n");
  // Reading went back to the control file for the next option.
  EXPECT_EQ(fromFile.problem.scaleConstant, 2.0f);
  EXPECT_EQ(fromFile.io.inputFileNames, std::vector<std::string>{"points.txt"});
}

TEST(GridOptionTest, CountsAboveTheLimitsAreCutButEchoedAsRead) {
  struct Case {
    std::string option;
    int count;
    std::string echo;
  };
  // GH is cut at 180 points and PN, PB, RN and RU at 1000. The table takes counts at or just below
  // a limit (180, 999), one above it (181, 1001) and far above it.
  const std::vector<Case> cases = {
      {"ND 500 GH", 180, "\nND 500 GH"},
      {"ND 180 GH", 180, "\nND 180 GH"},
      {"OD 181 GH", 180, "\nOD 181 GH"},
      {"ND 2000 PN 0 1 4", 1000, "\nND 2000 PN"},
      {"OD 1001 PB 2 2 -3 3", 1000, "\nOD 1001 PB"},
      {"OD 1500 RN 0 1", 1000, "\nOD 1500 RN"},
      {"ND 999 RU -1 1", 999, "\nND 999 RU"},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(kDrItems + c.option + " BY");
    ASSERT_EQ(fixture.readControl(), "") << c.option;
    const AbilityGrid& grid = gridOf(fixture, c.option);
    EXPECT_EQ(grid.count, c.count) << c.option;
    // Both vectors must have the cut size: "ND 500 GH" leaves 180 points and 180 weights, while
    // its echo still says 500.
    EXPECT_EQ(grid.theta.size(), static_cast<std::size_t>(c.count)) << c.option;
    EXPECT_EQ(grid.weight.size(), static_cast<std::size_t>(c.count)) << c.option;
    EXPECT_NE(fixture.listing().find(c.echo), std::string::npos) << c.option;
  }
}

TEST(GridOptionTest, RandomGridsWeighEveryPointOne) {
  ReaderFixture fixture(kDrItems + "ND 7 RN 0 1 OD 4 RU -1 1 BY");
  ASSERT_EQ(fixture.readControl(), "");
  // Only the weights are compared, since the test has no expected values for the drawn points.
  EXPECT_EQ(fixture.problem.newGrid.weight, std::vector<float>(7, 1.0f));
  EXPECT_EQ(fixture.problem.oldGrid.weight, std::vector<float>(4, 1.0f));
  EXPECT_TRUE(fixture.options.given.newGrid);
  EXPECT_TRUE(fixture.options.given.oldGrid);
  EXPECT_NE(fixture.listing().find("\nND 7 RN  0.0000  1.0000\nOD 4 RU -1.0000  1.0000\nBY"),
            std::string::npos);
}

// A form without its option keeps the record's default grid.
TEST(DefaultGridTest, FormsWithoutTheirOptionGetTwentyFivePointsFromMinusThreeToThree) {
  // 25 points from -3 to 3 have step 6 / 24 = 0.25, which is exact in binary, so these can be
  // compared with ==.
  const std::vector<float> defaultTheta = {-3.0f,  -2.75f, -2.5f, -2.25f, -2.0f, -1.75f, -1.5f,
                                           -1.25f, -1.0f,  -0.75f, -0.5f, -0.25f, 0.0f,  0.25f,
                                           0.5f,   0.75f,  1.0f,  1.25f,  1.5f,  1.75f, 2.0f,
                                           2.25f,  2.5f,   2.75f, 3.0f};
  const std::vector<float> givenTheta = {5.0f, 6.0f};
  struct Case {
    std::string options;
    bool newGiven, oldGiven;
  };
  // Giving one form's option must leave the other form at its default, so each option is also
  // tried alone.
  const std::vector<Case> cases = {
      {"BY", false, false},
      {"ND 2 ED 5 6 / EQ BY", true, false},
      {"OD 2 ED 5 6 / EQ BY", false, true},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(kDrItems + c.options);
    ASSERT_EQ(fixture.readControl(), "") << c.options;
    // Index 0 is the New Form and 1 the Old Form, here and in the array of flags below; the two
    // must keep the same order.
    const AbilityGrid* grids[] = {&fixture.problem.newGrid, &fixture.problem.oldGrid};
    const bool given[] = {c.newGiven, c.oldGiven};
    for (int form = 0; form < 2; ++form) {
      const std::vector<float>& theta = given[form] ? givenTheta : defaultTheta;
      EXPECT_EQ(grids[form]->count, static_cast<int>(theta.size())) << c.options << " form " << form;
      EXPECT_EQ(grids[form]->theta, theta) << c.options << " form " << form;
      // One expectation serves both kinds of grid, because the given ones use EQ and so also weigh
      // each point 1.
      EXPECT_EQ(grids[form]->weight, std::vector<float>(theta.size(), 1.0f))
          << c.options << " form " << form;
    }
  }
}

}  // namespace
}  // namespace varnik::testing
