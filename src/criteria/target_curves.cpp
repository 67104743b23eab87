/*
 * Decides how much of the target curves fits in memory, has criteria::fillTargets compute it, and
 * hands it out per direction. The budget constructor sets the score bytes aside, turns the rest
 * into whole grid points for each direction and passes both counts to fill. A failed allocation
 * never leaves the object half filled: both directions are emptied and held_ stays false, so held
 * returns null.
 */
#include "criteria/target_curves.h"

#include <limits>
#include <new>

#include "core/item_blocks.h"
#include "criteria/framework.h"

namespace varnik {

namespace {

// a * b saturated at the largest size_t.
std::size_t saturatedProduct(std::size_t a, std::size_t b) {
  // Dividing first detects the overflow before the product can wrap; the test of a keeps zero out
  // of the divisor.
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

TargetCurves::TargetCurves(const LinkingProblem& problem, std::size_t budget,
                           ThreadPool* threads)
    : problem_(&problem) {
  // held_ is still false here, so held gives null for both directions although their flags default
  // to true.
  if (blocksOf(problem).empty()) return;
  const long long terms = criteria::termsPerPoint(problem);
  const int newToOldCount = problem.oldGrid.count < 0 ? 0 : problem.oldGrid.count;
  const int oldToNewCount = problem.newGrid.count < 0 ? 0 : problem.newGrid.count;
  // The scores come first; what is left holds whole points' terms.
  const std::size_t scoreBytes = (static_cast<std::size_t>(newToOldCount) +
                                  static_cast<std::size_t>(oldToNewCount)) *
                                 sizeof(double);
  // The comparison keeps the unsigned subtraction from wrapping to a huge budget when the scores
  // alone exceed it.
  std::size_t left = budget > scoreBytes ? budget - scoreBytes : 0;
  const std::size_t pointBytes = saturatedProduct(static_cast<std::size_t>(terms < 0 ? 0 : terms),
                                                  sizeof(double));
  // Each call takes its bytes out of left, so the order of the two calls sets the priority. With
  // 100 terms (800 bytes a point), 41 points per grid and a budget of 50000, the scores take 656
  // and leave 49344: the first call gets all 41 points, the second 16544 / 800 = 20.
  const auto pointsFitting = [&](int count) {
    const std::size_t fitting = pointBytes == 0 ? static_cast<std::size_t>(count) : left / pointBytes;
    const int points = fitting < static_cast<std::size_t>(count) ? static_cast<int>(fitting) : count;
    left -= static_cast<std::size_t>(points) * pointBytes;
    return points;
  };
  const int newToOldPoints = pointsFitting(newToOldCount);
  const int oldToNewPoints = pointsFitting(oldToNewCount);
  // Memory short of the budget: the scores alone, or nothing, as without a budget.
  if (!fill(newToOldPoints, oldToNewPoints, threads)) fill(0, 0, threads);
}

TargetCurves::TargetCurves(const LinkingProblem& problem, criteria::Direction only)
    : problem_(&problem) {
  if (blocksOf(problem).empty()) return;
  newToOldHeld_ = only == criteria::Direction::NewToOld;
  oldToNewHeld_ = !newToOldHeld_;
  try {
    // Zero kept points leaves the scores alone, and the null pool means no threads.
    criteria::fillTargets(problem, only, 0, newToOldHeld_ ? newToOld_ : oldToNew_, nullptr);
    held_ = true;
  } catch (const std::bad_alloc&) {
    newToOld_ = criteria::HeldTargets{};
    oldToNew_ = criteria::HeldTargets{};
  }
}

bool TargetCurves::fill(int newToOldPoints, int oldToNewPoints, ThreadPool* threads) {
  try {
    criteria::fillTargets(*problem_, criteria::Direction::NewToOld, newToOldPoints, newToOld_,
                          threads);
    criteria::fillTargets(*problem_, criteria::Direction::OldToNew, oldToNewPoints, oldToNew_,
                          threads);
    held_ = true;
  } catch (const std::bad_alloc&) {
    // The first direction may already be complete when the second throws; emptying both also frees
    // memory before the constructor's retry with zero points.
    newToOld_ = criteria::HeldTargets{};
    oldToNew_ = criteria::HeldTargets{};
    held_ = false;
  }
  return held_;
}

const criteria::HeldTargets* TargetCurves::held(criteria::Direction direction) const {
  if (!held_) return nullptr;
  if (direction == criteria::Direction::NewToOld) return newToOldHeld_ ? &newToOld_ : nullptr;
  return oldToNewHeld_ ? &oldToNew_ : nullptr;
}

std::size_t TargetCurves::bytes() const {
  if (!held_) return 0;
  return (newToOld_.terms.size() + newToOld_.scores.size() + oldToNew_.terms.size() +
          oldToNew_.scores.size()) *
         sizeof(double);
}

}  // namespace varnik
