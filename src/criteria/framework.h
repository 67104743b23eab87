// What the model criteria share, written once: the two directions, the two
// point errors, the grid sums, the frame (symmetry weights and standardization
// divisors) and the entry points generated from a model's curves.
//
// F = s1 / d1 * f1 + s2 / d2 * f2, f1 New to Old on the Old grid, f2 Old to New on
// the New grid (see Direction).
//
// A model is a struct with
//   static long long termsPerPoint(const LinkingProblem&);  Haebara terms of one grid point
//                                          (PolytomousModel: one per category)
//   template <Direction d> class Target;   the curves that (A, B) does not move
//   template <Direction d> class Placed;   the placed curves, formed once per call
// Target<d>(problem):
//   int scratchSize() const;
//   terms(theta, scratch, sink(target, weight))     every term of one point
// Placed<d>(problem, x), for two grid points side by side (see Lanes):
//   Point point(theta) const;            what every item of one grid point shares
//   Pair pair(point0, point1) const;     the same for two points, one in each lane
//                                          (PlacedBase gives both for a point's factor)
//   int items() const;  int slotCount() const;  int pairSlotCount() const;
//   exponentials(point, j, slots)                      item j's exponentials, one point
//   prepare<derivatives>(pair, slots0, slots1, pairSlots)   what is best formed from
//                                          both points' slots at once, in lanes
//   values(pair, j, PairSlots, sink(transformed, weight))
//   derivatives(pair, j, PairSlots, sink(transformed, weight, dA, dB))
// Sinks are called once per term, in item order and, within an item, in category
// order, with the two points' values in the lanes; weight is the term's category
// weight in the expected score (1 where the model has none), dA and dB the
// derivatives of the transformed curve with respect to A and B.
//
// The grid loop makes the exponentials of the next pair of points while it finishes
// the current one, item by item, so that the arithmetic on the curves runs beside
// the exponential calls instead of after them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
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

// Two grid points side by side, one in each lane. Every lane goes through exactly
// the operations of a plain scalar loop over its point, in the same order, so each
// result has the bits of the scalar one; the pair only halves the instructions.
typedef double Lanes __attribute__((vector_size(2 * sizeof(double))));

inline Lanes lanes(double first, double second) { return Lanes{first, second}; }

// The polytomous models: one Haebara term per category of every item.
struct PolytomousModel {
  static long long termsPerPoint(const LinkingProblem& problem) {
    return categoryTermCount(problem);
  }
};

// One grid point as the placed curves see it: theta and the factor that turns the
// point's B-derivatives into its A-derivatives, formed once per point.
struct FactorPoint {
  double theta;
  double factor;
};
// The factors of a pair's two points, one in each lane.
struct FactorPair {
  Lanes factor;
};

// The placing (A, B) of a model's Placed, with the Point and Pair of the models whose
// points carry one factor. A plain base: the models only reuse its members.
class PlacedBase {
public:
  using Point = FactorPoint;
  using Pair = FactorPair;

  // Any point type with a factor: a model may carry more per point.
  template <class P>
  Pair pair(const P& first, const P& second) const {
    return Pair{lanes(first.factor, second.factor)};
  }

protected:
  explicit PlacedBase(const Vector2& x) : A_(x[0]), B_(x[1]) {}

  // The point of the models with dP/dA = theta* dP/dB: theta* = (theta - B) / A for
  // New to Old, theta for Old to New.
  template <Direction d>
  Point abilityPoint(double theta) const {
    return Point{theta, d == Direction::NewToOld ? (theta - B_) / A_ : theta};
  }

  double A_;
  double B_;
};

// e(theta) = sum over terms of (target - transformed)^2. Each sum is a sink for the
// terms of a pair of points; outcome(k) is lane k's.
struct HaebaraError {
  class Value {
  public:
    static constexpr bool kDerivatives = false;
    static constexpr bool kReadsTerms = true;
    Value(const PointTargets& first, const PointTargets& second)
        : first_(first.terms), second_(second.terms) {}
    void operator()(Lanes transformed, double) {
      const Lanes r = lanes(*first_++, *second_++) - transformed;
      error_ += r * r;
    }
    double outcome(int k) const { return error_[k]; }

  private:
    const double* first_;
    const double* second_;
    Lanes error_{0.0, 0.0};
  };

  class Both {
  public:
    static constexpr bool kDerivatives = true;
    static constexpr bool kReadsTerms = true;
    Both(const PointTargets& first, const PointTargets& second)
        : first_(first.terms), second_(second.terms) {}
    void operator()(Lanes transformed, double, Lanes dA, Lanes dB) {
      const Lanes r = lanes(*first_++, *second_++) - transformed;
      error_ += r * r;
      uA_ += r * dA;
      uB_ += r * dB;
    }
    PointBoth outcome(int k) const { return PointBoth{error_[k], 1.0, uA_[k], uB_[k]}; }

  private:
    const double* first_;
    const double* second_;
    Lanes error_{0.0, 0.0};
    Lanes uA_{0.0, 0.0};
    Lanes uB_{0.0, 0.0};
  };
};

// e(theta) = (T_target - T_transformed)^2 with T the weighted sum of the curves.
struct StockingLordError {
  class Value {
  public:
    static constexpr bool kDerivatives = false;
    static constexpr bool kReadsTerms = false;  // the scores alone
    Value(const PointTargets& first, const PointTargets& second)
        : targetScore_{first.score, second.score} {}
    void operator()(Lanes transformed, double weight) { transformedScore_ += weight * transformed; }
    double outcome(int k) const {
      const double r = targetScore_[k] - transformedScore_[k];
      return r * r;
    }

  private:
    Lanes targetScore_;
    Lanes transformedScore_{0.0, 0.0};
  };

  class Both {
  public:
    static constexpr bool kDerivatives = true;
    static constexpr bool kReadsTerms = false;
    Both(const PointTargets& first, const PointTargets& second)
        : targetScore_{first.score, second.score} {}
    void operator()(Lanes transformed, double weight, Lanes dA, Lanes dB) {
      transformedScore_ += weight * transformed;
      uA_ += weight * dA;
      uB_ += weight * dB;
    }
    PointBoth outcome(int k) const {
      const double r = targetScore_[k] - transformedScore_[k];
      return PointBoth{r * r, r, uA_[k], uB_[k]};
    }

  private:
    Lanes targetScore_;
    Lanes transformedScore_{0.0, 0.0};
    Lanes uA_{0.0, 0.0};
    Lanes uB_{0.0, 0.0};
  };
};

// The slots of the two points of a pair as the emission reads them: each point's
// own, and what prepare made of them in lanes.
struct PairSlots {
  const double* first;
  const double* second;
  const Lanes* prepared;
  Lanes at(int s) const { return lanes(first[s], second[s]); }
};

// Both points' slots into lanes, slot by slot.
inline void packLanes(int count, const double* slots0, const double* slots1, Lanes* pairSlots) {
  for (int s = 0; s < count; ++s) pairSlots[s] = lanes(slots0[s], slots1[s]);
}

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

// Scratch memory of the calling thread, kept from call to call and grown as needed,
// so that a call on a large problem does not map and unmap pages for every range of
// points it runs. A thread runs one range at a time.
struct Workspace {
  std::vector<double> doubles;
  std::vector<Lanes> lanes;
};

inline Workspace& threadWorkspace(std::size_t doubles, std::size_t lanes) {
  thread_local Workspace workspace;
  if (workspace.doubles.size() < doubles) workspace.doubles.resize(doubles);
  if (workspace.lanes.size() < lanes) workspace.lanes.resize(lanes);
  return workspace;
}

// One direction of one call: the placed curves, and the targets either kept for
// the run or computed at each point (the points beyond the kept ones, or all).
template <class Model, Direction d>
class DirectionCall {
public:
  using Target = typename Model::template Target<d>;
  using Placed = typename Model::template Placed<d>;

  DirectionCall(const LinkingProblem& problem, const Vector2& x, const HeldTargets* held)
      : grid_(gridOf<d>(problem)),
        placed_(problem, x),
        held_(held),
        termsPerPoint_(Model::termsPerPoint(problem)) {
    if (held_ == nullptr || held_->keptPoints < grid_.count) target_.emplace(problem);
  }

  const AbilityGrid& grid() const { return grid_; }
  // Terms the curves of the whole grid hold: the measure of a call's work.
  double work() const {
    return static_cast<double>(grid_.count) * static_cast<double>(termsPerPoint_);
  }

  // For the points i of [begin, end) in order, two at a time: the targets of i,
  // every item's terms into a Sum (their derivatives too when it is a Both), then
  // store(i, result(w_i, outcome of i)). A last point without a partner runs in
  // both lanes and is stored once.
  template <class Sum, class Result, class Store>
  void runPoints(int begin, int end, Result&& result, Store&& store) const {
    if (begin >= end) return;
    const int items = placed_.items();
    const std::size_t slots = static_cast<std::size_t>(placed_.slotCount());
    // Terms are computed for points whose terms are read but not kept: the kept
    // scores serve Stocking-Lord at every point.
    const bool computes =
        held_ == nullptr || (Sum::kReadsTerms && end > held_->keptPoints);
    const std::size_t terms = computes ? static_cast<std::size_t>(termsPerPoint_) : 0;
    const std::size_t targetScratch = computes ? static_cast<std::size_t>(target_->scratchSize()) : 0;
    // The current pair's two points, then the next pair's, the targets of both and the
    // targets' scratch; every slot is written before it is read.
    Workspace& workspace = threadWorkspace(4 * slots + 2 * terms + targetScratch,
                                           static_cast<std::size_t>(placed_.pairSlotCount()));
    double* current[2] = {workspace.doubles.data(), workspace.doubles.data() + slots};
    double* next[2] = {workspace.doubles.data() + 2 * slots, workspace.doubles.data() + 3 * slots};
    double* targetTerms = workspace.doubles.data() + 4 * slots;
    double* scratch = targetTerms + 2 * terms;
    Lanes* pairSlots = workspace.lanes.data();
    const auto partner = [end](int i) { return i + 1 < end ? i + 1 : i; };
    const auto thetaOf = [this](int i) { return static_cast<double>(grid_.theta[i]); };
    const auto targetsOf = [&](int i, int lane) {
      if (held_ != nullptr && i < held_->keptPoints) {
        return PointTargets{held_->terms.data() + static_cast<std::size_t>(i) * termsPerPoint_,
                            held_->scores[static_cast<std::size_t>(i)]};
      }
      if (held_ != nullptr && !Sum::kReadsTerms) {
        return PointTargets{nullptr, held_->scores[static_cast<std::size_t>(i)]};
      }
      return computeTargets(*target_, thetaOf(i), scratch,
                            targetTerms + static_cast<std::size_t>(lane) * terms);
    };
    auto first = placed_.point(thetaOf(begin));
    auto second = placed_.point(thetaOf(partner(begin)));
    for (int j = 0; j < items; ++j) {
      placed_.exponentials(first, j, current[0]);
      placed_.exponentials(second, j, current[1]);
    }
    for (int i = begin; i < end; i += 2) {
      const int i1 = partner(i);
      const auto pair = placed_.pair(first, second);
      placed_.template prepare<Sum::kDerivatives>(pair, current[0], current[1], pairSlots);
      const PointTargets targets0 = targetsOf(i, 0);
      Sum sum(targets0, i1 == i ? targets0 : targetsOf(i1, 1));
      const bool more = i + 2 < end;
      const auto nextFirst = more ? placed_.point(thetaOf(i + 2)) : first;
      const auto nextSecond = more ? placed_.point(thetaOf(partner(i + 2))) : second;
      for (int j = 0; j < items; ++j) {
        if (more) {
          placed_.exponentials(nextFirst, j, next[0]);
          placed_.exponentials(nextSecond, j, next[1]);
        }
        const PairSlots both{current[0], current[1], pairSlots};
        if constexpr (Sum::kDerivatives) {
          placed_.derivatives(pair, j, both, sum);
        } else {
          placed_.values(pair, j, both, sum);
        }
      }
      store(i, result(static_cast<double>(grid_.weight[i]), sum.outcome(0)));
      if (i1 != i) store(i1, result(static_cast<double>(grid_.weight[i1]), sum.outcome(1)));
      first = nextFirst;
      second = nextSecond;
      std::swap(current[0], next[0]);
      std::swap(current[1], next[1]);
    }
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

// add(result of point i) for every grid point in grid order: the results are kept per
// point, computed serially or, when the call is large enough, with the points split
// over threads, and added in grid order after.
template <class Sum, class Model, Direction d, class Result, class Add>
void sumOverGrid(const DirectionCall<Model, d>& call, ThreadPool* threads, Result&& result,
                 Add&& add) {
  const int count = call.grid().count;
  using Point = decltype(result(0.0, std::declval<const Sum&>().outcome(0)));
  std::vector<Point> results(static_cast<std::size_t>(count));
  const auto store = [&results](int i, const Point& r) { results[static_cast<std::size_t>(i)] = r; };
  const auto range = [&](int begin, int end) {
    call.template runPoints<Sum>(begin, end, result, store);
  };
  forPointRanges(threads, count, call.work(), range);
  for (const Point& r : results) add(r);
}

// f = sum_i w_i * e(theta_i), in grid order.
template <class Error, class Model, Direction d>
double directionValue(const LinkingProblem& problem, const Vector2& x,
                      const CriterionResources& resources) {
  const DirectionCall<Model, d> call(problem, x, heldTargets<d>(problem, resources));
  double sum = 0.0;
  sumOverGrid<typename Error::Value>(
      call, resources.threads,
      [](double w, double error) { return w * error; },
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
  sumOverGrid<typename Error::Both>(
      call, resources.threads,
      [](double w, const PointBoth& point) {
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

// The expected score of direction d at every point of its grid and the target
// curves of its first keptPoints points, in the layout HeldTargets describes; each
// point writes only its own slots, so the points may be split over threads.
template <class Model, Direction d>
void fillTargets(const LinkingProblem& problem, int keptPoints, HeldTargets& held,
                 ThreadPool* threads) {
  const typename Model::template Target<d> target(problem);
  const AbilityGrid& grid = gridOf<d>(problem);
  held.termsPerPoint = Model::termsPerPoint(problem);
  held.keptPoints = std::clamp(keptPoints, 0, std::max(grid.count, 0));
  held.terms.resize(static_cast<std::size_t>(held.keptPoints) *
                    static_cast<std::size_t>(held.termsPerPoint));
  held.scores.resize(static_cast<std::size_t>(grid.count));
  const auto fillRange = [&](int begin, int end) {
    // A point not kept writes its terms here, only for its score.
    std::vector<double> scratch(static_cast<std::size_t>(target.scratchSize()));
    std::vector<double> unkept(end > held.keptPoints ? static_cast<std::size_t>(held.termsPerPoint) : 0);
    for (int i = begin; i < end; ++i) {
      double* terms = i < held.keptPoints
                          ? held.terms.data() + static_cast<std::size_t>(i) * held.termsPerPoint
                          : unkept.data();
      held.scores[static_cast<std::size_t>(i)] =
          computeTargets(target, static_cast<double>(grid.theta[i]), scratch.data(), terms).score;
    }
  };
  forPointRanges(threads, grid.count,
                 static_cast<double>(grid.count) * static_cast<double>(held.termsPerPoint),
                 fillRange);
}

// The entry points of one model's criteria, generated from its curves. Stocking-Lord
// is asked for only where the model's facts define it.
struct ModelCriterion {
  double (*value)(const LinkingProblem&, const CriterionOptions&, Method, const Vector2&,
                  const CriterionResources&);
  ValueAndGradient (*valueAndGradient)(const LinkingProblem&, const CriterionOptions&, Method,
                                       const Vector2&, const CriterionResources&);
  void (*fillTargets)(const LinkingProblem&, Direction, int keptPoints, HeldTargets&, ThreadPool*);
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
void modelFillTargets(const LinkingProblem& problem, Direction direction, int keptPoints,
                      HeldTargets& held, ThreadPool* threads) {
  if (direction == Direction::NewToOld) {
    fillTargets<Model, Direction::NewToOld>(problem, keptPoints, held, threads);
  } else {
    fillTargets<Model, Direction::OldToNew>(problem, keptPoints, held, threads);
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
