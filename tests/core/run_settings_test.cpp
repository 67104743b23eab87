// The default ability grids, built only for the forms without ND or OD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_settings.h"
#include "input/control_texts.h"
#include "input/reader_fixture.h"

namespace varnik::testing {
namespace {

// Each case reads its own control text into a fresh fixture, so no grid carries over from the case
// before.
TEST(DefaultGridTest, FormsWithoutTheirOptionGetTwentyFivePointsFromMinusThreeToThree) {
  // Steps of 0.25 over a width of 6 give 24 intervals, hence 25 points. Each is a multiple of 1/4
  // and exact in float, so the vectors can be compared with ==.
  const std::vector<float> defaultTheta = {-3.0f,  -2.75f, -2.5f, -2.25f, -2.0f, -1.75f, -1.5f,
                                           -1.25f, -1.0f,  -0.75f, -0.5f, -0.25f, 0.0f,  0.25f,
                                           0.5f,   0.75f,  1.0f,  1.25f,  1.5f,  1.75f, 2.0f,
                                           2.25f,  2.5f,   2.75f, 3.0f};
  // The points listed after ED in the cases below; the defaults must not replace them.
  const std::vector<float> givenTheta = {5.0f, 6.0f};
  struct Case {
    std::string options;
    bool newGiven, oldGiven;
  };
  const std::vector<Case> cases = {
      {"BY", false, false},
      {"ND 2 ED 5 6 / EQ BY", true, false},
      {"OD 2 ED 5 6 / EQ BY", false, true},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(kDrItems + c.options);
    // A text that fails to read ends the whole test, as its grids would prove nothing.
    ASSERT_EQ(fixture.readControl(), "") << c.options;
    setDefaultAbilityGrids(fixture.settings);
    // Index 0 is the new form and 1 the old, in the same order as given[].
    const AbilityGrid* grids[] = {&fixture.settings.problem.newGrid, &fixture.settings.problem.oldGrid};
    const bool given[] = {c.newGiven, c.oldGiven};
    for (int form = 0; form < 2; ++form) {
      const std::vector<float>& theta = given[form] ? givenTheta : defaultTheta;
      EXPECT_EQ(grids[form]->count, static_cast<int>(theta.size())) << c.options << " form " << form;
      EXPECT_EQ(grids[form]->theta, theta) << c.options << " form " << form;
      // Given points are expected to weigh 1 as well: {1, 1} for 5 and 6.
      EXPECT_EQ(grids[form]->weight, std::vector<float>(theta.size(), 1.0f))
          << c.options << " form " << form;
    }
  }
}

}  // namespace
}  // namespace varnik::testing
