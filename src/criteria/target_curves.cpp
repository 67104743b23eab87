#include "criteria/target_curves.h"

#include <limits>
#include <new>

#include "core/item_blocks.h"
#include "criteria/framework.h"

namespace varnik {

namespace {

// a * b saturated at the largest size_t.
std::size_t saturatedProduct(std::size_t a, std::size_t b) {
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) {
    return std::numeric_limits<std::size_t>::max();
  }
  return a * b;
}

std::size_t saturatedSum(std::size_t a, std::size_t b) {
  return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

}  // namespace

std::size_t TargetCurves::bytesNeeded(const LinkingProblem& problem) {
  const long long terms = criteria::termsPerPoint(problem);
  // Per point: its terms and its score.
  const std::size_t perPoint = static_cast<std::size_t>(terms < 0 ? 0 : terms) + 1;
  std::size_t doubles = 0;
  for (const AbilityGrid* grid : {&problem.oldGrid, &problem.newGrid}) {
    const std::size_t points = static_cast<std::size_t>(grid->count < 0 ? 0 : grid->count);
    doubles = saturatedSum(doubles, saturatedProduct(points, perPoint));
  }
  return saturatedProduct(doubles, sizeof(double));
}

TargetCurves::TargetCurves(const LinkingProblem& problem, std::size_t memoryCap,
                           ThreadPool* threads)
    : problem_(&problem) {
  if (blocksOf(problem).empty() || bytesNeeded(problem) > memoryCap) return;
  try {
    criteria::fillTargets(problem, criteria::Direction::NewToOld, newToOld_, threads);
    criteria::fillTargets(problem, criteria::Direction::OldToNew, oldToNew_, threads);
    held_ = true;
  } catch (const std::bad_alloc&) {
    // Memory short of the cap: every call computes its own targets, as without the cap.
    newToOld_ = criteria::HeldTargets{};
    oldToNew_ = criteria::HeldTargets{};
  }
}

const criteria::HeldTargets* TargetCurves::held(criteria::Direction direction) const {
  if (!held_) return nullptr;
  return direction == criteria::Direction::NewToOld ? &newToOld_ : &oldToNew_;
}

std::size_t TargetCurves::bytes() const {
  if (!held_) return 0;
  return (newToOld_.terms.size() + newToOld_.scores.size() + oldToNew_.terms.size() +
          oldToNew_.scores.size()) *
         sizeof(double);
}

}  // namespace varnik
