// What the model criteria share, written once: the two directions, the two
// point errors, the grid sums, the frame (symmetry weights and standardization
// divisors) and the entry points generated from a model's curves.
//
// F = s1 / d1 * f1 + s2 / d2 * f2, f1 New to Old on the Old grid, f2 Old to New on
// the New grid (see Direction).
//
// A model is a struct with
//   static long long termsPerPoint(const LinkingProblem&);  Haebara terms of one grid point
//   template <Direction d> class Target;   the curves that (A, B) does not move
//   template <Direction d> class Placed;   the placed curves, formed once per call
// Target<d>(problem):
//   int scratchSize() const;
//   terms(theta, scratch, sink(target, weight))
// Placed<d>(problem, x):
//   int scratchSize() const;
//   values(theta, scratch, sink(transformed, weight))
//   derivatives(theta, scratch, sink(transformed, weight, dA, dB))
// Each calls its sink once per term, in item order and, within an item, in
// category order; weight is the term's category weight in the expected score
// (1 where the model has none), dA and dB the derivatives of the transformed
// curve with respect to A and B. scratch holds scratchSize() doubles for one point.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/linking_problem.h"
#include "core/model_facts.h"
#include "criteria/criterion.h"
#include "criteria/grid_split.h"
#include "criteria/target_curves.h"
#include "numerics/vector2.h"

namespace varnik::criteria {

template <Direction d>
const AbilityGrid& gridOf(const LinkingProblem& problem) {
  return d == Direction::NewToOld ? problem.oldGrid : problem.newGrid;
}
// The form whose curves are read as stored.
template <Direction d>
const FormParameters& targetFormOf(const LinkingProblem& problem) {
  return d == Direction::NewToOld ? problem.oldForm : problem.newForm;
}
// The form placed by (A, B).
template <Direction d>
const FormParameters& placedFormOf(const LinkingProblem& problem) {
  return d == Direction::NewToOld ? problem.newForm : problem.oldForm;
}

// Entries of one item's row in the per-category arrays.
inline int strideOf(const LinkingProblem& problem) {
  return static_cast<int>(rowStride(problem.model, problem.maxCategories));
}

// Sum over items of categoryCount: the Haebara terms of one grid point of a polytomous model.
long long categoryTermCount(const LinkingProblem& problem);

// F = newToOldFactor * f1 + oldToNewFactor * f2, factor = s / d. A direction whose
// symmetry weight is 0 is not summed at all.
struct Frame {
  bool newToOld = true;
  bool oldToNew = true;
  double newToOldFactor = 1.0;
  double oldToNewFactor = 1.0;
};

// Divisors termsPerPoint times the grid's weight sum when standardized (Haebara:
// the terms of one point; Stocking-Lord: 1), formed only for the directions in use.
Frame makeFrame(const LinkingProblem& problem, const CriterionOptions& options,
                double termsPerPoint);

// The target side of one grid point: each term's target curve, and the
// expected score sum of weight * target in term order.
struct PointTargets {
  const double* terms;
  double score;
};

// One grid point's share of a direction's sums: f += w * error, G += (w * scale) * u.
struct PointBoth {
  double error;
  double scale;
  double uA;
  double uB;
};

// e(theta) = sum over terms of (target - transformed)^2.
struct HaebaraError {
  template <class Placed>
  static double pointError(const Placed& placed, double theta, double* scratch,
                           const PointTargets& targets) {
    const double* target = targets.terms;
    double error = 0.0;
    placed.values(theta, scratch, [&](double transformed, double) {
      const double r = *target++ - transformed;
      error += r * r;
    });
    return error;
  }
  template <class Placed>
  static PointBoth pointBoth(const Placed& placed, double theta, double* scratch,
                             const PointTargets& targets) {
    const double* target = targets.terms;
    double error = 0.0;
    double uA = 0.0;
    double uB = 0.0;
    placed.derivatives(theta, scratch, [&](double transformed, double, double dA, double dB) {
      const double r = *target++ - transformed;
      error += r * r;
      uA += r * dA;
      uB += r * dB;
    });
    return PointBoth{error, 1.0, uA, uB};
  }
};

// e(theta) = (T_target - T_transformed)^2 with T the weighted sum of the curves.
struct StockingLordError {
  template <class Placed>
  static double pointError(const Placed& placed, double theta, double* scratch,
                           const PointTargets& targets) {
    double transformedScore = 0.0;
    placed.values(theta, scratch, [&](double transformed, double weight) {
      transformedScore += weight * transformed;
    });
    const double r = targets.score - transformedScore;
    return r * r;
  }
  template <class Placed>
  static PointBoth pointBoth(const Placed& placed, double theta, double* scratch,
                             const PointTargets& targets) {
    double transformedScore = 0.0;
    double uA = 0.0;
    double uB = 0.0;
    placed.derivatives(theta, scratch, [&](double transformed, double weight, double dA, double dB) {
      transformedScore += weight * transformed;
      uA += weight * dA;
      uB += weight * dB;
    });
    const double r = targets.score - transformedScore;
    return PointBoth{r * r, r, uA, uB};
  }
};

// The targets of one grid point computed at the point into terms (termsPerPoint doubles).
template <class Target>
PointTargets computeTargets(const Target& target, double theta, double* scratch, double* terms) {
  double* out = terms;
  double score = 0.0;
  target.terms(theta, scratch, [&](double value, double weight) {
    *out++ = value;
    score += weight * value;
  });
  return PointTargets{terms, score};
}

// One direction of one call: the placed curves, and the targets either kept for
// the run or computed at each point.
template <class Model, Direction d>
class DirectionCall {
public:
  using Target = typename Model::template Target<d>;
  using Placed = typename Model::template Placed<d>;

  // What one thread needs for its points.
  struct Workspace {
    std::vector<double> scratch;
    std::vector<double> terms;
  };

  DirectionCall(const LinkingProblem& problem, const Vector2& x, const HeldTargets* held)
      : grid_(gridOf<d>(problem)),
        placed_(problem, x),
        held_(held),
        termsPerPoint_(Model::termsPerPoint(problem)) {
    if (held_ == nullptr) target_.emplace(problem);
  }

  const AbilityGrid& grid() const { return grid_; }
  const Placed& placed() const { return placed_; }
  // Terms the curves of the whole grid hold: the measure of a call's work.
  double work() const { return static_cast<double>(grid_.count) * static_cast<double>(termsPerPoint_); }

  Workspace workspace() const {
    Workspace workspace;
    const int targetScratch = target_ ? target_->scratchSize() : 0;
    workspace.scratch.resize(static_cast<std::size_t>(std::max(targetScratch, placed_.scratchSize())));
    if (held_ == nullptr) workspace.terms.resize(static_cast<std::size_t>(termsPerPoint_));
    return workspace;
  }

  PointTargets targetsAt(int i, double theta, Workspace& workspace) const {
    if (held_ != nullptr) {
      return PointTargets{held_->terms.data() + static_cast<std::size_t>(i) * termsPerPoint_,
                          held_->scores[static_cast<std::size_t>(i)]};
    }
    return computeTargets(*target_, theta, workspace.scratch.data(), workspace.terms.data());
  }

private:
  const AbilityGrid& grid_;
  Placed placed_;
  const HeldTargets* held_;
  long long termsPerPoint_;
  std::optional<Target> target_;
};

template <Direction d>
const HeldTargets* heldTargets(const LinkingProblem& problem, const CriterionResources& resources) {
  if (resources.targets == nullptr || !resources.targets->isFor(problem)) return nullptr;
  return resources.targets->held(d);
}

// Runs point(i, w, theta, targets, scratch) for every grid point, and add(result)
// in grid order: serially, or with the points split over threads when the call is
// large enough, its results kept per point and added in grid order after.
template <class Model, Direction d, class Point, class Add>
void sumOverGrid(const DirectionCall<Model, d>& call, ThreadPool* threads, Point&& point,
                 Add&& add) {
  using Call = DirectionCall<Model, d>;
  const AbilityGrid& grid = call.grid();
  const auto pointAt = [&](int i, typename Call::Workspace& workspace) {
    const double w = grid.weight[i];
    const double theta = static_cast<double>(grid.theta[i]);
    const PointTargets targets = call.targetsAt(i, theta, workspace);
    return point(w, theta, targets, workspace.scratch.data());
  };
  const int chunks = splitChunks(threads, grid.count, call.work());
  if (chunks <= 1) {
    typename Call::Workspace workspace = call.workspace();
    for (int i = 0; i < grid.count; ++i) add(pointAt(i, workspace));
    return;
  }
  using Result = decltype(pointAt(0, std::declval<typename Call::Workspace&>()));
  std::vector<Result> results(static_cast<std::size_t>(grid.count));
  runChunks(*threads, chunks, grid.count, [&](int begin, int end) {
    typename Call::Workspace workspace = call.workspace();
    for (int i = begin; i < end; ++i) results[static_cast<std::size_t>(i)] = pointAt(i, workspace);
  });
  for (const Result& result : results) add(result);
}

// f = sum_i w_i * e(theta_i), in grid order.
template <class Error, class Model, Direction d>
double directionValue(const LinkingProblem& problem, const Vector2& x,
                      const CriterionResources& resources) {
  const DirectionCall<Model, d> call(problem, x, heldTargets<d>(problem, resources));
  double sum = 0.0;
  sumOverGrid(
      call, resources.threads,
      [&call](double w, double theta, const PointTargets& targets, double* scratch) {
        return w * Error::pointError(call.placed(), theta, scratch, targets);
      },
      [&sum](double term) { sum += term; });
  return sum;
}

// f as above and G = sum_i (w_i * scale_i) * u_i, from one pass over the grid.
template <class Error, class Model, Direction d>
ValueAndGradient directionBoth(const LinkingProblem& problem, const Vector2& x,
                               const CriterionResources& resources) {
  struct Terms {
    double value;
    double slope;
    double intercept;
  };
  const DirectionCall<Model, d> call(problem, x, heldTargets<d>(problem, resources));
  double sum = 0.0;
  double sumA = 0.0;
  double sumB = 0.0;
  sumOverGrid(
      call, resources.threads,
      [&call](double w, double theta, const PointTargets& targets, double* scratch) {
        const PointBoth point = Error::pointBoth(call.placed(), theta, scratch, targets);
        const double scaled = w * point.scale;
        return Terms{w * point.error, scaled * point.uA, scaled * point.uB};
      },
      [&](const Terms& terms) {
        sum += terms.value;
        sumA += terms.slope;
        sumB += terms.intercept;
      });
  return ValueAndGradient{sum, Vector2{sumA, sumB}};
}

// F = (s1 / d1) f1 + (s2 / d2) f2.
template <class Error, class Model>
double frameValue(const LinkingProblem& problem, const Frame& frame, const Vector2& x,
                  const CriterionResources& resources) {
  constexpr Direction kNewToOld = Direction::NewToOld;
  constexpr Direction kOldToNew = Direction::OldToNew;
  if (frame.newToOld && frame.oldToNew) {
    const double f1 = directionValue<Error, Model, kNewToOld>(problem, x, resources);
    const double f2 = directionValue<Error, Model, kOldToNew>(problem, x, resources);
    return frame.newToOldFactor * f1 + frame.oldToNewFactor * f2;
  }
  if (frame.newToOld) {
    return frame.newToOldFactor * directionValue<Error, Model, kNewToOld>(problem, x, resources);
  }
  if (frame.oldToNew) {
    return frame.oldToNewFactor * directionValue<Error, Model, kOldToNew>(problem, x, resources);
  }
  return 0.0;
}

// F as above and g = -2 (s1 / d1) G1 - 2 (s2 / d2) G2.
template <class Error, class Model>
ValueAndGradient frameBoth(const LinkingProblem& problem, const Frame& frame, const Vector2& x,
                           const CriterionResources& resources) {
  constexpr Direction kNewToOld = Direction::NewToOld;
  constexpr Direction kOldToNew = Direction::OldToNew;
  if (frame.newToOld && frame.oldToNew) {
    const ValueAndGradient f1 = directionBoth<Error, Model, kNewToOld>(problem, x, resources);
    const ValueAndGradient f2 = directionBoth<Error, Model, kOldToNew>(problem, x, resources);
    const Vector2& g1 = f1.gradient;
    const Vector2& g2 = f2.gradient;
    return ValueAndGradient{
        frame.newToOldFactor * f1.value + frame.oldToNewFactor * f2.value,
        Vector2{-2.0 * frame.newToOldFactor * g1[0] - 2.0 * frame.oldToNewFactor * g2[0],
                -2.0 * frame.newToOldFactor * g1[1] - 2.0 * frame.oldToNewFactor * g2[1]}};
  }
  if (frame.newToOld) {
    const ValueAndGradient f1 = directionBoth<Error, Model, kNewToOld>(problem, x, resources);
    return ValueAndGradient{frame.newToOldFactor * f1.value,
                            Vector2{-2.0 * frame.newToOldFactor * f1.gradient[0],
                                    -2.0 * frame.newToOldFactor * f1.gradient[1]}};
  }
  if (frame.oldToNew) {
    const ValueAndGradient f2 = directionBoth<Error, Model, kOldToNew>(problem, x, resources);
    return ValueAndGradient{frame.oldToNewFactor * f2.value,
                            Vector2{-2.0 * frame.oldToNewFactor * f2.gradient[0],
                                    -2.0 * frame.oldToNewFactor * f2.gradient[1]}};
  }
  return ValueAndGradient{};
}

// Every target curve of direction d at every point of its grid, in the layout
// HeldTargets describes.
template <class Model, Direction d>
void fillTargets(const LinkingProblem& problem, HeldTargets& held) {
  const typename Model::template Target<d> target(problem);
  const AbilityGrid& grid = gridOf<d>(problem);
  held.termsPerPoint = Model::termsPerPoint(problem);
  held.terms.resize(static_cast<std::size_t>(grid.count) * static_cast<std::size_t>(held.termsPerPoint));
  held.scores.resize(static_cast<std::size_t>(grid.count));
  std::vector<double> scratch(static_cast<std::size_t>(target.scratchSize()));
  for (int i = 0; i < grid.count; ++i) {
    double* terms = held.terms.data() + static_cast<std::size_t>(i) * held.termsPerPoint;
    held.scores[static_cast<std::size_t>(i)] =
        computeTargets(target, static_cast<double>(grid.theta[i]), scratch.data(), terms).score;
  }
}

// The entry points of one model's criteria, generated from its curves. Stocking-Lord
// is asked for only where the model's facts define it.
struct ModelCriterion {
  double (*value)(const LinkingProblem&, const CriterionOptions&, Method, const Vector2&,
                  const CriterionResources&);
  ValueAndGradient (*valueAndGradient)(const LinkingProblem&, const CriterionOptions&, Method,
                                       const Vector2&, const CriterionResources&);
  void (*fillTargets)(const LinkingProblem&, Direction, HeldTargets&);
  long long (*termsPerPoint)(const LinkingProblem&);
};

template <class Model>
Frame modelFrame(const LinkingProblem& problem, const CriterionOptions& options, Method method) {
  const double termsPerPoint =
      method == Method::Haebara ? static_cast<double>(Model::termsPerPoint(problem)) : 1.0;
  return makeFrame(problem, options, termsPerPoint);
}

template <class Model>
double modelValue(const LinkingProblem& problem, const CriterionOptions& options, Method method,
                  const Vector2& x, const CriterionResources& resources) {
  const Frame frame = modelFrame<Model>(problem, options, method);
  if (method == Method::Haebara) {
    return frameValue<HaebaraError, Model>(problem, frame, x, resources);
  }
  return frameValue<StockingLordError, Model>(problem, frame, x, resources);
}

template <class Model>
ValueAndGradient modelValueAndGradient(const LinkingProblem& problem,
                                       const CriterionOptions& options, Method method,
                                       const Vector2& x, const CriterionResources& resources) {
  const Frame frame = modelFrame<Model>(problem, options, method);
  if (method == Method::Haebara) {
    return frameBoth<HaebaraError, Model>(problem, frame, x, resources);
  }
  return frameBoth<StockingLordError, Model>(problem, frame, x, resources);
}

template <class Model>
void modelFillTargets(const LinkingProblem& problem, Direction direction, HeldTargets& held) {
  if (direction == Direction::NewToOld) {
    fillTargets<Model, Direction::NewToOld>(problem, held);
  } else {
    fillTargets<Model, Direction::OldToNew>(problem, held);
  }
}

template <class Model>
constexpr ModelCriterion generateCriterion() {
  return ModelCriterion{&modelValue<Model>, &modelValueAndGradient<Model>,
                        &modelFillTargets<Model>, &Model::termsPerPoint};
}

// Each model file exports its criteria; modelCriterion selects by model.
extern const ModelCriterion kDichotomousCriterion;
extern const ModelCriterion kGradedCriterion;
extern const ModelCriterion kPartialCreditCriterion;
extern const ModelCriterion kNominalCriterion;
extern const ModelCriterion kMultipleChoiceCriterion;

// The model's criteria, or null for ModelKind::None.
const ModelCriterion* modelCriterion(ModelKind model);

}  // namespace varnik::criteria
