// The linking problem as a plain value: what a criterion or a moment method reads.
// Nothing here refers to files, streams, options of the run or results, so two
// problems can be linked side by side (a jackknife replicate is one with an item left out).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace varnik {

// MX is a run's word only (MO MX, a mixed-format run): its items come in blocks of the
// other five, and no block is of MX.
enum class ModelKind : int { None = 0, DR = 1, GR = 2, PC = 3, NR = 4, MC = 5, MX = 6 };

// The two characteristic-curve methods.
enum class Method { Haebara, StockingLord };

// A run of consecutive items of one model. Its entries start at its own offsets in
// each of the form's arrays and follow its model's row layout there (see
// allocateItemStore): rows of rowStride(model, maxCategories) entries in b (and in a
// and c where the model keeps them per category), one entry per item otherwise.
struct ItemBlock {
  ModelKind model = ModelKind::None;
  int firstItem = 0;  // the form's item number of its first item, from 0
  int itemCount = 0;
  int maxCategories = 0;  // its widest item: fixes its row stride
  std::size_t aOffset = 0;
  std::size_t bOffset = 0;  // the category weights follow b's layout
  std::size_t cOffset = 0;
};

// One form: the three parameter arrays, item-major, and the blocks that lay them
// out, in item order. Arrays no block uses stay empty.
struct Form {
  std::vector<std::string> identifiers;  // per item when the form was read by identifier
  std::vector<ItemBlock> blocks;
  bool layoutLC = false;  // its GR and PC items given as b and b - c (LC) rather than IS
  std::vector<float> a;
  std::vector<float> b;
  std::vector<float> c;
  // The whole New Form of a run with identifiers (what TP writes): per item, beside each
  // value in the order an ID line gives them, the text the stored float was read from, or
  // "" when the reader computed or converted it. Empty otherwise.
  std::vector<std::vector<std::string>> valueTexts;
};

struct AbilityGrid {
  int count = 0;
  std::vector<float> theta;
  std::vector<float> weight;
};

// The sum of the grid's weights, in grid order.
inline double weightSum(const AbilityGrid& grid) {
  double sum = 0.0;
  for (int i = 0; i < grid.count; ++i) sum += grid.weight[i];
  return sum;
}

// The grid of a form without ND or OD: 25 points from -3 to 3 in steps of 0.25, weight 1 each.
inline AbilityGrid defaultAbilityGrid() {
  AbilityGrid grid;
  grid.count = 25;
  grid.theta.resize(25);
  grid.weight.assign(25, 1.0f);
  for (int i = 0; i < 25; ++i) grid.theta[i] = static_cast<float>(i * 0.25 - 3.0);
  return grid;
}

// Which directions a criterion sums: F = s1 f1 + s2 f2, f1 from New to Old on the
// Old grid, f2 from Old to New on the New grid. The values are the SY codes' own.
enum class Symmetry : int { Both = 0, NewToOld = 1, OldToNew = 2 };

struct CriterionOptions {
  Symmetry symmetry = Symmetry::Both;
  bool standardize = true;  // divide each direction by its terms times its weight sum
  // p of the L_p loss (option LP), in (0, 2]. At 2 every criterion sums squared
  // differences; below 2 each item's (Haebara) or each point's (Stocking-Lord) squared
  // difference e at a grid point enters as (e + kLossSmoothing)^(p/2) - kLossSmoothing^(p/2).
  double lossPower = 2.0;
};

// The epsilon of the smoothed |x|^p = (x^2 + epsilon)^(p/2): below |x| of about 1e-3 the
// loss turns quadratic, so the analytic gradient exists everywhere and the minimizer's
// finite-difference Hessian stays bounded.
constexpr double kLossSmoothing = 1e-6;

// Options FS and SY for both methods, with their defaults: Haebara sums both directions,
// Stocking-Lord New to Old; both standardize.
struct CriteriaOptions {
  CriterionOptions haebara{Symmetry::Both, true};
  CriterionOptions stockingLord{Symmetry::NewToOld, true};
  const CriterionOptions& of(Method method) const {
    return method == Method::Haebara ? haebara : stockingLord;
  }
};

// Two forms of the same items in the same blocks, the grids, D and the category weights.
// model is the run's model word (MO): what the reader's options and the listing's words
// follow; what an item's curves and moments are follows its block's model.
struct LinkingProblem {
  ModelKind model = ModelKind::None;
  int itemCount = 0;
  int maxCategories = 0;
  std::vector<int> categoryCount;  // per item
  Form newForm;
  Form oldForm;
  std::vector<float> categoryWeights;  // GR, PC: in the forms' b layout
  AbilityGrid newGrid = defaultAbilityGrid();  // ND
  AbilityGrid oldGrid = defaultAbilityGrid();  // OD
  float scaleConstant = 1.7f;  // D
};

}  // namespace varnik
