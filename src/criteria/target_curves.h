// The curves of a problem that (A, B) does not move, computed once per run: for
// each direction, the target form's curves on that direction's own grid, as many
// of them as a memory budget holds, and always the expected scores. The criteria
// read them instead of recomputing them at every call, with the same bits.
#pragma once

#include <cstddef>
#include <vector>

#include "core/linking_problem.h"

namespace varnik {

class ThreadPool;

namespace criteria {

// New to Old places the New Form on the Old scale and compares it with the Old
// Form on the Old grid; Old to New places the Old Form on the New scale against
// the New Form on the New grid.
enum class Direction { NewToOld, OldToNew };

// One direction's targets: the expected score of every grid point, the sum of
// weight * target in term order, and each term's target curve (point-major) for the
// points [0, keptPoints); a call computes the terms of the other points itself.
struct HeldTargets {
  long long termsPerPoint = 0;
  int keptPoints = 0;
  std::vector<double> terms;
  std::vector<double> scores;
};

}  // namespace criteria

class TargetCurves {
public:
  // The budget of callers that give none.
  static constexpr std::size_t kDefaultBudget = std::size_t(64) << 20;

  // Computes both directions' expected scores of the problem, which must outlive
  // this object and stay unchanged, and as many points' target curves as fit in
  // budget bytes together with them: New to Old's points first, then Old to New's,
  // each from the start of its grid. The scores are kept even beyond the budget
  // (one double per point). A large grid is split over threads when they are given.
  explicit TargetCurves(const LinkingProblem& problem, std::size_t budget = kDefaultBudget,
                        ThreadPool* threads = nullptr);

  // The expected scores of one direction alone: all that Stocking-Lord in that direction
  // reads. The other direction keeps nothing.
  TargetCurves(const LinkingProblem& problem, criteria::Direction only);

  // True for the problem these curves were computed from.
  bool isFor(const LinkingProblem& problem) const { return &problem == problem_; }
  // The direction's targets, or null when nothing is kept.
  const criteria::HeldTargets* held(criteria::Direction direction) const;
  // Bytes the kept curves and scores take (0 when nothing is kept).
  std::size_t bytes() const;

  // The bytes every curve and score of the problem would take, saturated at the
  // largest size_t.
  static std::size_t bytesNeeded(const LinkingProblem& problem);

private:
  bool fill(int newToOldPoints, int oldToNewPoints, ThreadPool* threads);

  const LinkingProblem* problem_;
  bool held_ = false;
  bool newToOldHeld_ = true;  // with held_, whether each direction keeps anything
  bool oldToNewHeld_ = true;
  criteria::HeldTargets newToOld_;
  criteria::HeldTargets oldToNew_;
};

}  // namespace varnik
