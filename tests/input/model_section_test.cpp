// The model section (MO, NI, NC) and the store it sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/item_parameters.h"
#include "input/model_section.h"
#include "input/option_section.h"
#include "input/reader_fixture.h"

namespace varnik::testing {
namespace {

const std::string kEchoHeader = "\n\nTHE FOLLOWINGS WERE READ FROM THE INPUT FILE: \n< run.inp >\n\n";

TEST(ModelSectionTest, EchoesTheSectionUnderTheControlFileName) {
  struct Case {
    std::string text;
    std::string echo;
  };
  const std::vector<Case> cases = {
      {"model dr ni 5 NC AL 3", "\nMO DR\nNI 5"},
      {"MO GR NI 4 NC BL 2 / ( 3 2 ) 1 2 / ( 5 0 )",
       "\nMO GR\nNI 4\nNC BL 2\n / ( 3 2 ) 1 2\n / ( 5 0 )"},
      {"MO MC NI 3 NC AL 4 NE", "\nMO MC\nNI 3\nNC AL 4"},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(c.text);
    EXPECT_EQ(fixture.errorOf([&] { readModelSection(fixture.reader, fixture.problem); }), "") << c.text;
    EXPECT_EQ(fixture.listing(), kEchoHeader + c.echo) << c.text;
  }
}

TEST(ModelSectionTest, BlocksAssignCategoryCounts) {
  struct Case {
    std::string nc;
    int items;
    std::vector<int> counts;
    int maxCategories;
  };
  const std::vector<Case> cases = {
      {"AL 4", 3, {4, 4, 4}, 4},
      // A block without a list takes the items still without a count...
      {"BL 2 / ( 3 2 ) 1 2 / ( 5 0 )", 4, {3, 3, 5, 5}, 5},
      // ...so placed first it takes all of them, and later blocks overwrite.
      {"BL 2 / ( 2 0 ) / ( 4 1 ) 3", 3, {2, 2, 4}, 4},
      {"BL 2 / ( 3 2 ) 1 2 / ( 4 1 ) 2", 2, {3, 4}, 4},
      // A negative N assigns nothing but still raises the largest count.
      {"BL 2 / ( 6 -1 ) / ( 2 0 )", 2, {2, 2}, 6},
      {"BL 2 / ( 3 2 ) 1 TO 2 / ( 2 1 ) 3", 3, {3, 3, 2}, 3},
      // Only the first block without a list counts: after it every item has a count.
      {"BL 3 / ( 3 1 ) 2 / ( 5 0 ) / ( 2 0 )", 3, {5, 3, 5}, 5},
      // A later range cuts into earlier ones, on either side and in the middle.
      {"BL 3 / ( 2 5 ) 1 TO 5 / ( 4 1 ) 3 / ( 6 2 ) 5 TO 6", 6, {2, 2, 4, 2, 6, 6}, 6},
      {"BL 3 / ( 2 3 ) 2 TO 4 / ( 4 4 ) 1 TO 4 / ( 3 0 )", 5, {4, 4, 4, 4, 3}, 4},
      {"BL 2 / ( 2 2 ) 1 TO 2 / ( 3 2 ) 2 1", 2, {3, 3}, 3},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture("MO NR NI " + std::to_string(c.items) + " NC " + c.nc);
    EXPECT_EQ(fixture.errorOf([&] { readModelSection(fixture.reader, fixture.problem); }), "") << c.nc;
    // The counts reach the store as the items are read.
    EXPECT_TRUE(fixture.problem.categoryCount.empty()) << c.nc;
    std::vector<int> counts;
    fixture.reader.categoryCounts().extend(counts, c.items);
    EXPECT_EQ(counts, c.counts) << c.nc;
    EXPECT_EQ(fixture.problem.maxCategories, c.maxCategories) << c.nc;
  }
}

// The values of the items of one form, each of the given number of values.
std::string itemValues(const std::vector<int>& valuesPerItem) {
  std::string text;
  for (int values : valuesPerItem) {
    for (int v = 1; v <= values; ++v) text += std::to_string(v) + " ";
    text += "\n";
  }
  return text;
}

// The store takes room when NC has been read and grows as the items are read; once the
// option section has ended it has its full layout and defaults.
TEST(ItemStoreTest, EachModelGetsItsLayoutAndDefaults) {
  struct Case {
    std::string model;
    std::string layout;  // " IS" where the model has one
    std::vector<int> valuesPerItem;
    int maxCategories;
    std::size_t aSize, bSize, cSize;
    std::vector<int> counts;
    std::vector<int> selection;
    std::size_t weightSize;
  };
  const std::vector<Case> cases = {
      {"MO DR NI 3", "", {3, 3, 3}, 1, 3, 3, 3, {0, 0, 0}, {}, 0},
      {"MO GR NI 3 NC AL 4", " IS", {4, 4, 4}, 4, 3, 12, 0, {4, 4, 4}, {}, 12},
      {"MO PC NI 2 NC BL 2 / ( 2 1 ) 1 / ( 5 1 ) 2", " IS", {2, 5}, 5, 2, 10, 0, {2, 5}, {}, 10},
      {"MO NR NI 3 NC AL 4", "", {8, 8, 8}, 4, 12, 12, 0, {4, 4, 4}, {1, 0, 0, 0}, 0},
      {"MO MC NI 2 NC AL 3", "", {11, 11}, 3, 8, 8, 8, {3, 3}, {0, 1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    const std::string items = itemValues(c.valuesPerItem);
    ReaderFixture fixture(c.model + " NE" + c.layout + " DI " + items + "OL" + c.layout + " DI " +
                          items + "BY");
    readModelSection(fixture.reader, fixture.problem);
    allocateItemStore(fixture.problem, fixture.io.allocationLimit);
    const LinkingProblem& problem = fixture.problem;
    for (const Form* form : {&problem.newForm, &problem.oldForm}) {
      EXPECT_TRUE(form->a.empty() && form->b.empty() && form->c.empty()) << c.model;
      EXPECT_GE(form->b.capacity(), c.bSize) << c.model;
    }
    ASSERT_EQ(fixture.errorOf([&] {
      readItemParameters(fixture.reader, fixture.problem);
      readOptionSection(fixture.reader, fixture.problem, fixture.options, fixture.criteria);
    }),
              "")
        << c.model;
    EXPECT_EQ(problem.maxCategories, c.maxCategories) << c.model;
    EXPECT_EQ(problem.categoryCount, c.counts) << c.model;
    for (const Form* form : {&problem.newForm, &problem.oldForm}) {
      EXPECT_EQ(form->a.size(), c.aSize) << c.model;
      EXPECT_EQ(form->b.size(), c.bSize) << c.model;
      EXPECT_EQ(form->c.size(), c.cSize) << c.model;
    }
    EXPECT_EQ(fixture.options.momentCategorySelection, c.selection) << c.model;
    ASSERT_EQ(problem.categoryWeights.size(), c.weightSize) << c.model;
    // Weight of category k is k, in every column of every item.
    for (std::size_t i = 0; i < c.weightSize; ++i) {
      EXPECT_EQ(problem.categoryWeights[i], static_cast<float>(i % c.maxCategories)) << c.model;
    }
  }
}

}  // namespace
}  // namespace varnik::testing
