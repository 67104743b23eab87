// The curves of a problem that (A, B) does not move, computed once per run: for
// each direction, the target form's curves on that direction's own grid. The
// criteria read them instead of recomputing them at every call, with the same bits.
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

// One direction's targets: per grid point, each term's target curve (point-major)
// and the expected score, the sum of weight * target in term order.
struct HeldTargets {
  long long termsPerPoint = 0;
  std::vector<double> terms;
  std::vector<double> scores;
};

}  // namespace criteria

class TargetCurves {
public:
  // Beyond this many bytes the curves are not kept and every call computes its own.
  static constexpr std::size_t kMemoryCap = std::size_t(64) << 20;

  // Computes both directions' target curves of the problem, which must outlive
  // this object and stay unchanged, when they fit in memoryCap bytes together; a
  // large grid is split over threads when they are given.
  explicit TargetCurves(const LinkingProblem& problem, std::size_t memoryCap = kMemoryCap,
                        ThreadPool* threads = nullptr);

  // True for the problem these curves were computed from.
  bool isFor(const LinkingProblem& problem) const { return &problem == problem_; }
  // The direction's targets, or null when they are not kept.
  const criteria::HeldTargets* held(criteria::Direction direction) const;
  // Bytes the kept curves take (0 when none are kept).
  std::size_t bytes() const;

  // The bytes the curves of the problem would take, saturated at the largest size_t.
  static std::size_t bytesNeeded(const LinkingProblem& problem);

private:
  const LinkingProblem* problem_;
  bool held_ = false;
  criteria::HeldTargets newToOld_;
  criteria::HeldTargets oldToNew_;
};

}  // namespace varnik
