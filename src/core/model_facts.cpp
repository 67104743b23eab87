#include "core/model_facts.h"

#include <algorithm>

namespace varnik {

// clang-format off
const ModelFacts kModelFacts[5] = {
    // kind          key   SL     D      NC     IS/LC  CW     MM     a/cat  c      lead v/cat v+
    {ModelKind::DR, "DR", true,  true,  false, false, false, false, false, true,  0,   3,    0},
    {ModelKind::GR, "GR", true,  true,  true,  true,  true,  false, false, false, 0,   1,    0},
    {ModelKind::PC, "PC", true,  true,  true,  true,  true,  false, false, false, 0,   1,    0},
    {ModelKind::NR, "NR", false, false, true,  false, false, true,  true,  false, 0,   2,    0},
    {ModelKind::MC, "MC", false, false, true,  false, false, true,  true,  true,  1,   3,    2},
};
// clang-format on

const ModelFacts& modelFacts(ModelKind model) {
  // A problem whose model is not read yet has no options, methods or categories.
  static const ModelFacts kNoModel{ModelKind::None, "", false, false, false, false,
                                   false, false, false, false, 0, 0, 0};
  // A mixed run's items bring their own facts (mixedFacts); the run itself reads no
  // category counts and takes an optional layout word.
  static const ModelFacts kMixed{ModelKind::MX, "MX", false, false, false, true,
                                 false, false, false, false, 0, 0, 0};
  if (model == ModelKind::None) return kNoModel;
  if (model == ModelKind::MX) return kMixed;
  return kModelFacts[static_cast<int>(model) - 1];
}

ModelFacts mixedFacts(const std::vector<ModelKind>& models) {
  ModelFacts facts = modelFacts(ModelKind::MX);
  bool everyStockingLord = !models.empty();
  for (ModelKind model : models) {
    const ModelFacts& own = modelFacts(model);
    everyStockingLord = everyStockingLord && own.hasStockingLord;
    facts.usesScaleConstant = facts.usesScaleConstant || own.usesScaleConstant;
    facts.hasCategoryWeights = facts.hasCategoryWeights || own.hasCategoryWeights;
    facts.hasMomentSelection = facts.hasMomentSelection || own.hasMomentSelection;
    facts.leadingColumns = std::max(facts.leadingColumns, own.leadingColumns);
  }
  facts.hasStockingLord = everyStockingLord;
  return facts;
}

ModelKind modelFromKeyword(const std::string& word) {
  for (const ModelFacts& facts : kModelFacts) {
    if (word == facts.keyword) return facts.kind;
  }
  return ModelKind::None;
}

}  // namespace varnik
