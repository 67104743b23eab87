// The model section (MO, NI, NC) and the store it sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/model_section.h"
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
  };
  for (const Case& c : cases) {
    ReaderFixture fixture("MO NR NI " + std::to_string(c.items) + " NC " + c.nc);
    EXPECT_EQ(fixture.errorOf([&] { readModelSection(fixture.reader, fixture.problem); }), "") << c.nc;
    EXPECT_EQ(fixture.problem.categoryCount, c.counts) << c.nc;
    EXPECT_EQ(fixture.problem.maxCategories, c.maxCategories) << c.nc;
  }
}

TEST(ItemStoreTest, EachModelGetsItsLayoutAndDefaults) {
  struct Case {
    std::string text;
    int maxCategories;
    std::size_t aSize, bSize, cSize;
    std::vector<int> selection;
    std::size_t weightSize;
  };
  const std::vector<Case> cases = {
      {"MO DR NI 3", 1, 3, 3, 3, {}, 0},
      {"MO GR NI 3 NC AL 4", 4, 3, 12, 0, {}, 12},
      {"MO PC NI 2 NC BL 2 / ( 2 1 ) 1 / ( 5 1 ) 2", 5, 2, 10, 0, {}, 10},
      {"MO NR NI 3 NC AL 4", 4, 12, 12, 0, {1, 0, 0, 0}, 0},
      {"MO MC NI 2 NC AL 3", 3, 8, 8, 8, {0, 1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    ReaderFixture fixture(c.text);
    readModelSection(fixture.reader, fixture.problem);
    allocateItemStore(fixture.problem, fixture.options, fixture.io.allocationLimit);
    const ReaderFixture& s = fixture;
    EXPECT_EQ(s.problem.maxCategories, c.maxCategories) << c.text;
    for (const FormParameters* form : {&s.problem.newForm, &s.problem.oldForm}) {
      EXPECT_EQ(form->a.size(), c.aSize) << c.text;
      EXPECT_EQ(form->b.size(), c.bSize) << c.text;
      EXPECT_EQ(form->c.size(), c.cSize) << c.text;
      for (const std::vector<float>* array : {&form->a, &form->b, &form->c}) {
        for (float v : *array) EXPECT_EQ(v, 0.0f) << c.text;
      }
    }
    EXPECT_EQ(s.options.momentCategorySelection, c.selection) << c.text;
    ASSERT_EQ(s.problem.categoryWeights.size(), c.weightSize) << c.text;
    // Weight of category k is k, in every column of every item.
    for (std::size_t i = 0; i < c.weightSize; ++i) {
      EXPECT_EQ(s.problem.categoryWeights[i], static_cast<float>(i % c.maxCategories)) << c.text;
    }
  }
}

TEST(ItemStoreTest, DichotomousItemsKeepNoCategoryCounts) {
  ReaderFixture fixture("MO DR NI 4");
  readModelSection(fixture.reader, fixture.problem);
  allocateItemStore(fixture.problem, fixture.options, fixture.io.allocationLimit);
  EXPECT_EQ(fixture.problem.categoryCount, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace varnik::testing
