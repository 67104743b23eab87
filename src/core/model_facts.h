// What the program knows about each item model, in one table: the control file's
// keyword, which options and methods apply, and how its parameter rows are laid out.
// Code that differs between models asks this table instead of listing models.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/linking_problem.h"

namespace varnik {

struct ModelFacts {
  ModelKind kind;
  const char* keyword;         // the word after MO
  bool hasStockingLord;        // the Stocking-Lord criterion is defined (its curves are sums of expected scores)
  bool usesScaleConstant;      // D multiplies the logits (option SC matters)
  bool readsCategoryCounts;    // NC follows NI; otherwise every item has one column
  bool hasParameterLayout;     // NE and OL take IS or LC
  bool hasCategoryWeights;     // option CW applies; the default weight of category k is k
  bool hasMomentSelection;     // option MM applies; the moments use the selected categories
  bool slopesPerCategory;      // a holds one slope per category column, not one per item
  bool hasThirdParameter;      // c holds a third parameter (DR: lower asymptote; MC: d)
  // Columns a parameter row holds before the model's own categories: the multiple-choice
  // model's extra category 0.
  int leadingColumns;
  // The values of one item after DI: valuesPerCategory for each of its K categories plus
  // valuesBesideCategories (DR counts as one category; the LC layout adds the location).
  int valuesPerCategory;
  int valuesBesideCategories;
};

// The facts of the five models, in the order of their codes (DR first).
extern const ModelFacts kModelFacts[5];

// The facts of a model; ModelKind::None (no model read yet) has every fact false.
const ModelFacts& modelFacts(ModelKind model);

// The facts of a mixed run (MO MX) whose items have these models: Stocking-Lord when
// every item's model defines it, D, CW and MM when some item's model takes them, and
// the moment selection's numbering from 0 when some item is MC.
ModelFacts mixedFacts(const std::vector<ModelKind>& models);

// The model whose keyword is word, or ModelKind::None.
ModelKind modelFromKeyword(const std::string& word);

// Entries of one item's row in the b (and per-category a and c) arrays: the largest
// number of categories plus the leading columns; one for a model without categories.
inline std::size_t rowStride(ModelKind model, int maxCategories) {
  const ModelFacts& facts = modelFacts(model);
  if (!facts.readsCategoryCounts) return 1;
  return static_cast<std::size_t>(maxCategories) + static_cast<std::size_t>(facts.leadingColumns);
}

// The number of values DI takes for an item of the given categories.
inline int valuesPerItem(ModelKind model, bool layoutLC, int categories) {
  const ModelFacts& facts = modelFacts(model);
  return facts.valuesPerCategory * categories + facts.valuesBesideCategories + (layoutLC ? 1 : 0);
}

// The categories of an item that has count values after DI, or 0 when no item of the
// model has that many.
inline int categoriesOfValueCount(ModelKind model, bool layoutLC, int count) {
  const ModelFacts& facts = modelFacts(model);
  const int perCategory = count - facts.valuesBesideCategories - (layoutLC ? 1 : 0);
  if (facts.valuesPerCategory == 0 || perCategory < facts.valuesPerCategory) return 0;
  if (perCategory % facts.valuesPerCategory != 0) return 0;
  const int categories = perCategory / facts.valuesPerCategory;
  return facts.readsCategoryCounts || categories == 1 ? categories : 0;
}

// The number the listing gives the first moment-selection entry: categories count from
// 1, and a leading column is category 0.
inline int firstSelectableCategory(ModelKind model) { return 1 - modelFacts(model).leadingColumns; }

}  // namespace varnik
