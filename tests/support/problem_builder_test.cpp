// The builder's problem has the shape a read control file gives: the same counts,
// array sizes, category weights, grids and D.
#include "support/problem_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/reader_fixture.h"

namespace varnik::testing {
namespace {

// n values for an item block; the reader does not care what they are.
std::string values(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += " 0." + std::to_string(i);
  return text + "\n";
}

TEST(ProblemBuilder, LaysOutTheStoreAsTheReaderDoes) {
  // Two items with 3 and 2 categories (DR: two items); per item the block holds
  // GR, PC: a and K - 1 values; NR: 2K; MC: 3K + 2.
  const char* const counts = " NC BL 2 / ( 3 1 ) 1 / ( 2 1 ) 2\n";
  struct Case {
    ModelKind model;
    std::string control;
  };
  const std::string gradedItems = values(3) + values(2);
  const Case cases[] = {
      {ModelKind::DR, "MO DR NI 2\n"},
      {ModelKind::GR, std::string("MO GR NI 2") + counts},
      {ModelKind::PC, std::string("MO PC NI 2") + counts},
      {ModelKind::NR, std::string("MO NR NI 2") + counts},
      {ModelKind::MC, std::string("MO MC NI 2") + counts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    std::string items;
    switch (c.model) {
      case ModelKind::DR: items = values(3) + values(3); break;
      case ModelKind::GR:
      case ModelKind::PC: items = gradedItems; break;
      case ModelKind::NR: items = values(6) + values(4); break;
      default: items = values(11) + values(8); break;
    }
    const std::string layout = c.model == ModelKind::GR || c.model == ModelKind::PC ? " IS" : "";
    ReaderFixture reader(c.control + "NE" + layout + " DI\n" + items + "OL" + layout + " DI\n" +
                         items + "BY\n");
    ASSERT_EQ(reader.readControl(), "");
    const LinkingProblem& read = reader.problem;
    const LinkingProblem built =
        makeProblem(c.model, 2, c.model == ModelKind::DR ? std::vector<int>{} : std::vector<int>{3, 2});

    EXPECT_EQ(built.model, read.model);
    EXPECT_EQ(built.itemCount, read.itemCount);
    EXPECT_EQ(built.maxCategories, read.maxCategories);
    EXPECT_EQ(built.categoryCount, read.categoryCount);
    for (const auto& forms : {std::make_pair(&built.newForm, &read.newForm),
                              std::make_pair(&built.oldForm, &read.oldForm)}) {
      EXPECT_EQ(forms.first->a.size(), forms.second->a.size());
      EXPECT_EQ(forms.first->b.size(), forms.second->b.size());
      EXPECT_EQ(forms.first->c.size(), forms.second->c.size());
    }
    EXPECT_EQ(built.categoryWeights, read.categoryWeights);
    EXPECT_EQ(built.newGrid.theta, read.newGrid.theta);
    EXPECT_EQ(built.newGrid.weight, read.newGrid.weight);
    EXPECT_EQ(built.oldGrid.theta, read.oldGrid.theta);
    EXPECT_EQ(built.oldGrid.weight, read.oldGrid.weight);
    EXPECT_EQ(built.scaleConstant, read.scaleConstant);
  }
}

}  // namespace
}  // namespace varnik::testing
