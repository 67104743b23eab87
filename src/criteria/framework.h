// What the model criteria share, written once: the two directions, the two
// point errors, the grid sums, the frame (symmetry weights and standardization
// divisors) and the entry points generated from a model's curves.
//
// A direction names the placement: New to Old places the New Form's curves on
// the Old scale and compares them with the Old Form's on the Old grid (f1); Old
// to New places the Old Form's curves on the New scale against the New Form's on
// the New grid (f2). F = s1 / d1 * f1 + s2 / d2 * f2.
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
#include <vector>

#include "core/linking_problem.h"
#include "core/model_facts.h"
#include "criteria/criterion.h"
#include "numerics/vector2.h"

namespace varnik::criteria {

enum class Direction { NewToOld, OldToNew };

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

// One grid point's share of a direction's gradient sums: G += (w * scale) * u.
struct PointGradient {
  double scale;
  double uA;
  double uB;
};

struct PointBoth {
  double error;
  PointGradient gradient;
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
    return PointBoth{error, PointGradient{1.0, uA, uB}};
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
    return PointBoth{r * r, PointGradient{r, uA, uB}};
  }
};

// What one direction's grid sums need at each point: the targets, computed at
// the point, and scratch for the target and placed curves.
template <class Model, Direction d>
class DirectionPass {
public:
  using Target = typename Model::template Target<d>;
  using Placed = typename Model::template Placed<d>;

  DirectionPass(const LinkingProblem& problem, const Vector2& x)
      : grid_(gridOf<d>(problem)), target_(problem), placed_(problem, x) {
    terms_.resize(static_cast<std::size_t>(Model::termsPerPoint(problem)));
    scratch_.resize(static_cast<std::size_t>(std::max(target_.scratchSize(), placed_.scratchSize())));
  }

  const AbilityGrid& grid() const { return grid_; }
  const Placed& placed() const { return placed_; }
  double* scratch() { return scratch_.data(); }

  PointTargets targetsAt(double theta) {
    double* out = terms_.data();
    double score = 0.0;
    target_.terms(theta, scratch_.data(), [&](double target, double weight) {
      *out++ = target;
      score += weight * target;
    });
    return PointTargets{terms_.data(), score};
  }

private:
  const AbilityGrid& grid_;
  Target target_;
  Placed placed_;
  std::vector<double> terms_;
  std::vector<double> scratch_;
};

// f = sum_i w_i * e(theta_i), in grid order.
template <class Error, class Model, Direction d>
double directionValue(const LinkingProblem& problem, const Vector2& x) {
  DirectionPass<Model, d> pass(problem, x);
  const AbilityGrid& grid = pass.grid();
  double sum = 0.0;
  for (int i = 0; i < grid.count; ++i) {
    const double w = grid.weight[i];
    const double theta = static_cast<double>(grid.theta[i]);
    const PointTargets targets = pass.targetsAt(theta);
    sum += w * Error::pointError(pass.placed(), theta, pass.scratch(), targets);
  }
  return sum;
}

// f as above and G = sum_i (w_i * scale_i) * u_i, from one pass over the grid.
template <class Error, class Model, Direction d>
ValueAndGradient directionBoth(const LinkingProblem& problem, const Vector2& x) {
  DirectionPass<Model, d> pass(problem, x);
  const AbilityGrid& grid = pass.grid();
  double sum = 0.0;
  double sumA = 0.0;
  double sumB = 0.0;
  for (int i = 0; i < grid.count; ++i) {
    const double w = grid.weight[i];
    const double theta = static_cast<double>(grid.theta[i]);
    const PointTargets targets = pass.targetsAt(theta);
    const PointBoth point = Error::pointBoth(pass.placed(), theta, pass.scratch(), targets);
    sum += w * point.error;
    const double scaled = w * point.gradient.scale;
    sumA += scaled * point.gradient.uA;
    sumB += scaled * point.gradient.uB;
  }
  return ValueAndGradient{sum, Vector2{sumA, sumB}};
}

// F = (s1 / d1) f1 + (s2 / d2) f2.
template <class Error, class Model>
double frameValue(const LinkingProblem& problem, const Frame& frame, const Vector2& x) {
  if (frame.newToOld && frame.oldToNew) {
    const double f1 = directionValue<Error, Model, Direction::NewToOld>(problem, x);
    const double f2 = directionValue<Error, Model, Direction::OldToNew>(problem, x);
    return frame.newToOldFactor * f1 + frame.oldToNewFactor * f2;
  }
  if (frame.newToOld) {
    return frame.newToOldFactor * directionValue<Error, Model, Direction::NewToOld>(problem, x);
  }
  if (frame.oldToNew) {
    return frame.oldToNewFactor * directionValue<Error, Model, Direction::OldToNew>(problem, x);
  }
  return 0.0;
}

// F as above and g = -2 (s1 / d1) G1 - 2 (s2 / d2) G2.
template <class Error, class Model>
ValueAndGradient frameBoth(const LinkingProblem& problem, const Frame& frame, const Vector2& x) {
  if (frame.newToOld && frame.oldToNew) {
    const ValueAndGradient f1 = directionBoth<Error, Model, Direction::NewToOld>(problem, x);
    const ValueAndGradient f2 = directionBoth<Error, Model, Direction::OldToNew>(problem, x);
    const Vector2& g1 = f1.gradient;
    const Vector2& g2 = f2.gradient;
    return ValueAndGradient{
        frame.newToOldFactor * f1.value + frame.oldToNewFactor * f2.value,
        Vector2{-2.0 * frame.newToOldFactor * g1[0] - 2.0 * frame.oldToNewFactor * g2[0],
                -2.0 * frame.newToOldFactor * g1[1] - 2.0 * frame.oldToNewFactor * g2[1]}};
  }
  if (frame.newToOld) {
    const ValueAndGradient f1 = directionBoth<Error, Model, Direction::NewToOld>(problem, x);
    return ValueAndGradient{frame.newToOldFactor * f1.value,
                            Vector2{-2.0 * frame.newToOldFactor * f1.gradient[0],
                                    -2.0 * frame.newToOldFactor * f1.gradient[1]}};
  }
  if (frame.oldToNew) {
    const ValueAndGradient f2 = directionBoth<Error, Model, Direction::OldToNew>(problem, x);
    return ValueAndGradient{frame.oldToNewFactor * f2.value,
                            Vector2{-2.0 * frame.oldToNewFactor * f2.gradient[0],
                                    -2.0 * frame.oldToNewFactor * f2.gradient[1]}};
  }
  return ValueAndGradient{};
}

// The entry points of one model's criteria, generated from its curves. Stocking-Lord
// is asked for only where the model's facts define it.
struct ModelCriterion {
  double (*value)(const LinkingProblem&, const CriterionOptions&, Method, const Vector2&);
  ValueAndGradient (*valueAndGradient)(const LinkingProblem&, const CriterionOptions&, Method,
                                       const Vector2&);
};

template <class Model>
Frame modelFrame(const LinkingProblem& problem, const CriterionOptions& options, Method method) {
  const double termsPerPoint =
      method == Method::Haebara ? static_cast<double>(Model::termsPerPoint(problem)) : 1.0;
  return makeFrame(problem, options, termsPerPoint);
}

template <class Model>
double modelValue(const LinkingProblem& problem, const CriterionOptions& options, Method method,
                  const Vector2& x) {
  const Frame frame = modelFrame<Model>(problem, options, method);
  if (method == Method::Haebara) return frameValue<HaebaraError, Model>(problem, frame, x);
  return frameValue<StockingLordError, Model>(problem, frame, x);
}

template <class Model>
ValueAndGradient modelValueAndGradient(const LinkingProblem& problem,
                                       const CriterionOptions& options, Method method,
                                       const Vector2& x) {
  const Frame frame = modelFrame<Model>(problem, options, method);
  if (method == Method::Haebara) return frameBoth<HaebaraError, Model>(problem, frame, x);
  return frameBoth<StockingLordError, Model>(problem, frame, x);
}

template <class Model>
constexpr ModelCriterion generateCriterion() {
  return ModelCriterion{&modelValue<Model>, &modelValueAndGradient<Model>};
}

// Each model file exports its criteria; criterion.cpp selects by model.
extern const ModelCriterion kDichotomousCriterion;
extern const ModelCriterion kGradedCriterion;
extern const ModelCriterion kPartialCreditCriterion;
extern const ModelCriterion kNominalCriterion;
extern const ModelCriterion kMultipleChoiceCriterion;

}  // namespace varnik::criteria
