// The per-model table: keywords lead back to their models, and the row layout it
// derives is the one the item store, the criteria and the moments index by.
#include <gtest/gtest.h>

#include "core/model_facts.h"

namespace varnik::testing {
namespace {

TEST(ModelFactsTest, KeywordsNameTheirModelsAndNothingElseNamesOne) {
  for (const ModelFacts& facts : kModelFacts) {
    EXPECT_EQ(modelFromKeyword(facts.keyword), facts.kind) << facts.keyword;
    EXPECT_EQ(&modelFacts(facts.kind), &facts) << facts.keyword;
  }
  for (const char* word : {"", "dr", "D", "DRX", "XX"}) {
    EXPECT_EQ(modelFromKeyword(word), ModelKind::None) << word;
  }
}

TEST(ModelFactsTest, RowLayoutAndSelectionNumbering) {
  // With at most 4 categories: one entry per DR item, four per GR, PC and NR row,
  // five per MC row (its category 0 first); MM numbers NR from 1 and MC from 0.
  struct Case {
    ModelKind model;
    std::size_t stride;
    int firstCategory;
  };
  const Case cases[] = {{ModelKind::DR, 1, 1}, {ModelKind::GR, 4, 1}, {ModelKind::PC, 4, 1},
                        {ModelKind::NR, 4, 1}, {ModelKind::MC, 5, 0}};
  for (const Case& c : cases) {
    const char* keyword = modelFacts(c.model).keyword;
    EXPECT_EQ(rowStride(c.model, 4), c.stride) << keyword;
    EXPECT_EQ(firstSelectableCategory(c.model), c.firstCategory) << keyword;
  }
}

TEST(ModelFactsTest, ValuesPerItemAndTheCategoriesTheyImply) {
  // After DI: DR a, b, c; GR and PC a and K - 1 parameters (IS) or a, b and K - 1 (LC);
  // NR K slopes and K intercepts; MC K + 1 slopes, K + 1 intercepts and K values d.
  struct Case {
    ModelKind model;
    bool layoutLC;
    int categories;
    int values;
  };
  const Case cases[] = {{ModelKind::DR, false, 1, 3}, {ModelKind::GR, false, 4, 4},
                        {ModelKind::GR, true, 4, 5},  {ModelKind::PC, false, 1, 1},
                        {ModelKind::PC, true, 1, 2},  {ModelKind::NR, false, 3, 6},
                        {ModelKind::MC, false, 1, 5}, {ModelKind::MC, false, 4, 14}};
  for (const Case& c : cases) {
    const char* keyword = modelFacts(c.model).keyword;
    EXPECT_EQ(valuesPerItem(c.model, c.layoutLC, c.categories), c.values) << keyword;
    EXPECT_EQ(categoriesOfValueCount(c.model, c.layoutLC, c.values), c.categories) << keyword;
  }
  // Counts no item of the model has.
  const Case none[] = {{ModelKind::DR, false, 0, 2}, {ModelKind::DR, false, 0, 6},
                       {ModelKind::GR, false, 0, 0}, {ModelKind::GR, true, 0, 1},
                       {ModelKind::NR, false, 0, 5}, {ModelKind::NR, false, 0, 0},
                       {ModelKind::MC, false, 0, 2}, {ModelKind::MC, false, 0, 7}};
  for (const Case& c : none) {
    EXPECT_EQ(categoriesOfValueCount(c.model, c.layoutLC, c.values), 0)
        << modelFacts(c.model).keyword << " " << c.values;
  }
}

TEST(ModelFactsTest, NoModelHasNoOptionsOrMethods) {
  const ModelFacts& none = modelFacts(ModelKind::None);
  EXPECT_FALSE(none.hasStockingLord || none.hasCategoryWeights || none.hasMomentSelection ||
               none.readsCategoryCounts);
}

}  // namespace
}  // namespace varnik::testing
