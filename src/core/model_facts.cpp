#include "core/model_facts.h"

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
  if (model == ModelKind::None) return kNoModel;
  return kModelFacts[static_cast<int>(model) - 1];
}

ModelKind modelFromKeyword(const std::string& word) {
  for (const ModelFacts& facts : kModelFacts) {
    if (word == facts.keyword) return facts.kind;
  }
  return ModelKind::None;
}

}  // namespace varnik
