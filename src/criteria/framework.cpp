/*
 * Prepares what the templated grid sums work from: views of each item block, target curves
 * computed ahead, and the factors that weight the two directions. A view cuts one block out of the
 * problem's shared arrays, and the model's table entry turns it into curves. Term counts, target
 * layout and the sums all follow block order, so that order must stay the same throughout.
 */
#include "criteria/framework.h"

#include <algorithm>

#include "core/item_blocks.h"

namespace varnik::criteria {

namespace {

struct SymmetryWeights {
  double s1;
  double s2;
};

SymmetryWeights symmetryWeights(Symmetry symmetry) {
  switch (symmetry) {
    case Symmetry::NewToOld: return SymmetryWeights{1.0, 0.0};
    case Symmetry::OldToNew: return SymmetryWeights{0.0, 1.0};
    case Symmetry::Both: break;
  }
  // Both directions count fully rather than by half, so an unstandardized F is the plain sum f1 +
  // f2.
  return SymmetryWeights{1.0, 1.0};
}

}  // namespace

BlockView blockView(const LinkingProblem& problem, const ItemBlock& block) {
  const std::size_t stride = blockStride(block);
  const std::size_t rows = static_cast<std::size_t>(block.itemCount) * stride;
  const auto arrays = [&](const Form& form) {
    // The pointers borrow the problem's arrays and hold only while those are neither freed nor
    // reallocated. An empty c becomes null instead of an offset into nothing.
    return BlockArrays{form.a.data() + block.aOffset, form.b.data() + block.bOffset,
                       form.c.empty() ? nullptr : form.c.data() + block.cOffset, rows};
  };
  const bool weighted = !problem.categoryWeights.empty() && modelFacts(block.model).hasCategoryWeights;
  return BlockView{block.itemCount,
                   problem.categoryCount.data() + block.firstItem,
                   static_cast<int>(stride),
                   problem.scaleConstant,
                   weighted ? problem.categoryWeights.data() + block.bOffset : nullptr,
                   weighted ? rows : 0,
                   arrays(problem.newForm),
                   arrays(problem.oldForm)};
}

// Counts actual categories, not row widths: items with 3, 4 and 2 categories give 9.
long long categoryTermCount(const BlockView& block) {
  long long terms = 0;
  for (int j = 0; j < block.itemCount; ++j) terms += block.categoryCount[j];
  return terms;
}

long long termsPerPoint(const LinkingProblem& problem) {
  long long terms = 0;
  for (const ItemBlock& block : blocksOf(problem)) {
    terms += modelCriterion(block.model)->termsPerPoint(blockView(problem, block));
  }
  return terms;
}

ProblemTargets::ProblemTargets(const LinkingProblem& problem, Direction d) {
  for (const ItemBlock& block : blocksOf(problem)) {
    // The direction's integer value indexes the table, so NewToOld must be 0 and OldToNew 1, as
    // generateCriterion lists them.
    targets_.push_back(
        modelCriterion(block.model)->target[static_cast<int>(d)](blockView(problem, block)));
    // Blocks run one after another within a point, so they share one scratch area sized for the
    // largest need.
    scratch_ = std::max(scratch_, targets_.back()->scratchSize());
  }
}

void fillTargets(const LinkingProblem& problem, Direction direction, int keptPoints,
                 HeldTargets& held, ThreadPool* threads) {
  const ProblemTargets targets(problem, direction);
  const AbilityGrid& grid = direction == Direction::NewToOld ? problem.oldGrid : problem.newGrid;
  held.termsPerPoint = termsPerPoint(problem);
  // A request for 50 points on a grid of 41 keeps 41, a negative one keeps none. The inner max
  // holds the upper bound at 0 or more, as clamp requires.
  held.keptPoints = std::clamp(keptPoints, 0, std::max(grid.count, 0));
  held.terms.resize(static_cast<std::size_t>(held.keptPoints) *
                    static_cast<std::size_t>(held.termsPerPoint));
  // Scores cover the whole grid even when few points keep terms, because Stocking-Lord reads
  // nothing else.
  held.scores.resize(static_cast<std::size_t>(grid.count));
  const auto fillRange = [&](int begin, int end) {
    // A point not kept writes its terms here, only for its score.
    std::vector<double> scratch(static_cast<std::size_t>(targets.scratchSize()));
    std::vector<double> unkept(end > held.keptPoints ? static_cast<std::size_t>(held.termsPerPoint) : 0);
    for (int i = begin; i < end; ++i) {
      double* terms = i < held.keptPoints
                          ? held.terms.data() + static_cast<std::size_t>(i) * held.termsPerPoint
                          : unkept.data();
      held.scores[static_cast<std::size_t>(i)] =
          targets.compute(static_cast<double>(grid.theta[i]), scratch.data(), terms).score;
    }
  };
  forPointRanges(threads, grid.count,
                 static_cast<double>(grid.count) * static_cast<double>(held.termsPerPoint),
                 fillRange);
}

// The divisors are formed afresh on every call, only for the directions in use,
// so an unused grid (even one whose weights sum to 0) cannot spoil the result.
Frame makeFrame(const LinkingProblem& problem, const CriterionOptions& options,
                double termsPerPoint) {
  const SymmetryWeights s = symmetryWeights(options.symmetry);
  Frame frame;
  frame.newToOld = s.s1 != 0.0;
  frame.oldToNew = s.s2 != 0.0;
  double d1 = 1.0;
  double d2 = 1.0;
  if (options.standardize) {
    if (frame.newToOld) d1 = termsPerPoint * weightSum(problem.oldGrid);
    if (frame.oldToNew) d2 = termsPerPoint * weightSum(problem.newGrid);
  }
  // With 20 terms per point and an Old grid weight sum of 2, d1 is 40 and the factor 0.025.
  frame.newToOldFactor = frame.newToOld ? s.s1 / d1 : 0.0;
  frame.oldToNewFactor = frame.oldToNew ? s.s2 / d2 : 0.0;
  return frame;
}

}  // namespace varnik::criteria
