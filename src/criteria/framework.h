// What the model criteria share, written once: the two directions, the two
// point errors, the grid sums, the frame (symmetry weights and standardization
// divisors) and the entry points generated from a model's curves.
//
// F = s1 / d1 * f1 + s2 / d2 * f2, f1 New to Old on the Old grid, f2 Old to New on
// the New grid (see Direction).
//
// A problem's items come in blocks (ItemBlock), each of one model; every sum runs
// over the blocks in order, each block's items through its model's own code, so a
// problem cut into blocks of one model sums exactly as the same items in one block.
//
// A model is a struct with
//   static long long termsPerPoint(const BlockView&);  Haebara terms of one grid point
//                                          (PolytomousModel: one per category)
//   template <Direction d> class Target;   the curves that (A, B) does not move
//   template <Direction d> class Placed;   the placed curves, formed once per call
// Target<d>(block):
//   int scratchSize() const;
//   terms(theta, scratch, sink(target, weight))     every term of one point
// Placed<d>(block, x), for two grid points side by side (see Lanes):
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
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/linking_problem.h"
#include "core/model_facts.h"
#include "criteria/criterion.h"
#include "criteria/grid_split.h"
#include "criteria/target_curves.h"
#include "numerics/thread_pool.h"
#include "numerics/vector2.h"

namespace varnik::criteria {

template <Direction d>
const AbilityGrid& gridOf(const LinkingProblem& problem) {
  return d == Direction::NewToOld ? problem.oldGrid : problem.newGrid;
}

// One form's entries of one block: its rows start at the pointers (c is null where
// the form keeps no third parameter); rows counts the entries of its b rows.
struct BlockArrays {
  const float* a;
  const float* b;
  const float* c;
  std::size_t rows;
};

// One block of items as its model's curves read it: the item numbers count from
// the block's first item, the rows from its own offsets.
struct BlockView {
  int itemCount;
  const int* categoryCount;
  int stride;
  float scaleConstant;
  const float* categoryWeights;  // in b's layout; null without weights
  std::size_t weightCount;
  BlockArrays newForm;
  BlockArrays oldForm;
};

BlockView blockView(const LinkingProblem& problem, const ItemBlock& block);

// The form whose curves are read as stored.
template <Direction d>
const BlockArrays& targetFormOf(const BlockView& block) {
  return d == Direction::NewToOld ? block.oldForm : block.newForm;
}
// The form placed by (A, B).
template <Direction d>
const BlockArrays& placedFormOf(const BlockView& block) {
  return d == Direction::NewToOld ? block.newForm : block.oldForm;
}

// Entries of one item's row in the per-category arrays.
inline int strideOf(const BlockView& block) { return block.stride; }

// Sum over items of categoryCount: the Haebara terms of one grid point of a polytomous model.
long long categoryTermCount(const BlockView& block);

// F = newToOldFactor * f1 + oldToNewFactor * f2, factor = s / d. A direction whose
// symmetry weight is 0 is not summed at all.
struct Frame {
  bool newToOld = true;
  bool oldToNew = true;
  double newToOldFactor = 1.0;
  double oldToNewFactor = 1.0;
};

// Divisors termsPerPoint times the grid's weight sum when standardized (Haebara:
// the terms of one point over every block; Stocking-Lord: 1), formed only for the
// directions in use.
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
  static long long termsPerPoint(const BlockView& block) { return categoryTermCount(block); }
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

// The L_p loss of a squared difference e (option LP): rho(e) = (e + eps)^h - eps^h with
// h = p / 2 and eps = kLossSmoothing, and its derivative rho'(e) = h (e + eps)^h / (e + eps).
struct Loss {
  explicit Loss(double power) : half(0.5 * power), offset(std::pow(kLossSmoothing, 0.5 * power)) {}
  struct Part {
    double value;
    double derivative;
  };
  Part of(double squared) const {
    const double base = squared + kLossSmoothing;
    const double power = std::pow(base, half);
    return Part{power - offset, half * power / base};
  }
  double half;
  double offset;
};

// Each Error names its sums, Value and Both. kPointLoss: the loss applies to each grid
// point's outcome (Stocking-Lord's), where the sums stay those of the square. A sum with
// kPerItem is told the end of each item's terms (endItem) and takes the loss.

// e(theta) = sum over terms of (target - transformed)^2. Each sum is a sink for the
// terms of a pair of points; outcome(k) is lane k's.
struct HaebaraError {
  static constexpr bool kPointLoss = false;
  class Value {
  public:
    static constexpr bool kDerivatives = false;
    static constexpr bool kReadsTerms = true;
    static constexpr bool kPerItem = false;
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
    static constexpr bool kPerItem = false;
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
  static constexpr bool kPointLoss = false;
  class Value {
  public:
    static constexpr bool kDerivatives = false;
    static constexpr bool kReadsTerms = false;  // the scores alone
    static constexpr bool kPerItem = false;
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
    static constexpr bool kPerItem = false;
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

// e(theta) = sum over items j of rho(e_j), e_j the item's sum over its terms of
// (target - transformed)^2: one drifted item adds at most its own |x|^p, however far off.
struct RobustHaebaraError {
  static constexpr bool kPointLoss = false;
  class Value {
  public:
    static constexpr bool kDerivatives = false;
    static constexpr bool kReadsTerms = true;
    static constexpr bool kPerItem = true;
    Value(const PointTargets& first, const PointTargets& second, const Loss& loss)
        : first_(first.terms), second_(second.terms), loss_(&loss) {}
    void operator()(Lanes transformed, double) {
      const Lanes r = lanes(*first_++, *second_++) - transformed;
      item_ += r * r;
    }
    void endItem() {
      for (int k = 0; k < 2; ++k) error_[k] += loss_->of(item_[k]).value;
      item_ = Lanes{0.0, 0.0};
    }
    double outcome(int k) const { return error_[k]; }

  private:
    const double* first_;
    const double* second_;
    const Loss* loss_;
    Lanes item_{0.0, 0.0};
    Lanes error_{0.0, 0.0};
  };

  // u = sum_j rho'(e_j) * (sum over the item's terms of r * dT), so that the frame's
  // -2 * factor * w * u is the gradient of sum_j rho(e_j).
  class Both {
  public:
    static constexpr bool kDerivatives = true;
    static constexpr bool kReadsTerms = true;
    static constexpr bool kPerItem = true;
    Both(const PointTargets& first, const PointTargets& second, const Loss& loss)
        : first_(first.terms), second_(second.terms), loss_(&loss) {}
    void operator()(Lanes transformed, double, Lanes dA, Lanes dB) {
      const Lanes r = lanes(*first_++, *second_++) - transformed;
      item_ += r * r;
      itemA_ += r * dA;
      itemB_ += r * dB;
    }
    void endItem() {
      for (int k = 0; k < 2; ++k) {
        const Loss::Part part = loss_->of(item_[k]);
        error_[k] += part.value;
        uA_[k] += part.derivative * itemA_[k];
        uB_[k] += part.derivative * itemB_[k];
      }
      item_ = Lanes{0.0, 0.0};
      itemA_ = Lanes{0.0, 0.0};
      itemB_ = Lanes{0.0, 0.0};
    }
    PointBoth outcome(int k) const { return PointBoth{error_[k], 1.0, uA_[k], uB_[k]}; }

  private:
    const double* first_;
    const double* second_;
    const Loss* loss_;
    Lanes item_{0.0, 0.0};
    Lanes itemA_{0.0, 0.0};
    Lanes itemB_{0.0, 0.0};
    Lanes error_{0.0, 0.0};
    Lanes uA_{0.0, 0.0};
    Lanes uB_{0.0, 0.0};
  };
};

// e(theta) = rho((T_target - T_transformed)^2): Stocking-Lord's sums, the loss on each
// point's outcome (see directionValue and directionBoth).
struct RobustStockingLordError {
  static constexpr bool kPointLoss = true;
  using Value = StockingLordError::Value;
  using Both = StockingLordError::Both;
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

// Where one grid point's target terms go: each term in order, and the expected
// score, the sum of weight * target in term order, across the blocks.
struct TargetSink {
  double* out;
  double score;
  void operator()(double value, double weight) {
    *out++ = value;
    score += weight * value;
  }
};

// One block's target curves, whatever its model.
class BlockTarget {
public:
  virtual ~BlockTarget() = default;
  virtual int scratchSize() const = 0;
  virtual void terms(double theta, double* scratch, TargetSink& sink) const = 0;
};

// The pair of grid points a block's placed curves finish, and the next pair whose
// exponentials they make meanwhile (when more): each block's slots at its own offset.
struct PairStep {
  double theta0;
  double theta1;
  bool more;
  double next0;
  double next1;
  double* current[2];
  double* next[2];
  Lanes* pairSlots;
};

// One block's placed curves, whatever its model: the exponentials of a first pair of
// points, then, pair by pair, its items' terms into the sum of every block.
class BlockPlaced {
public:
  virtual ~BlockPlaced() = default;
  virtual int slotCount() const = 0;
  virtual int pairSlotCount() const = 0;
  virtual void start(double theta0, double theta1, double* slots0, double* slots1) const = 0;
  virtual void step(const PairStep& step, HaebaraError::Value& sum) const = 0;
  virtual void step(const PairStep& step, HaebaraError::Both& sum) const = 0;
  virtual void step(const PairStep& step, StockingLordError::Value& sum) const = 0;
  virtual void step(const PairStep& step, StockingLordError::Both& sum) const = 0;
  virtual void step(const PairStep& step, RobustHaebaraError::Value& sum) const = 0;
  virtual void step(const PairStep& step, RobustHaebaraError::Both& sum) const = 0;
};

template <class Model, Direction d>
class ModelTarget final : public BlockTarget {
public:
  explicit ModelTarget(const BlockView& view) : view_(view), target_(view_) {}
  int scratchSize() const override { return target_.scratchSize(); }
  // The sink runs in a local copy: its score then stays in a register, where through the
  // reference every term's store could alias it.
  void terms(double theta, double* scratch, TargetSink& sink) const override {
    TargetSink local = sink;
    target_.terms(theta, scratch, local);
    sink = local;
  }

private:
  BlockView view_;  // the model's curves may keep a reference to it
  typename Model::template Target<d> target_;
};

template <class Model, Direction d>
class ModelPlaced final : public BlockPlaced {
public:
  ModelPlaced(const BlockView& view, const Vector2& x) : view_(view), placed_(view_, x) {}
  int slotCount() const override { return placed_.slotCount(); }
  int pairSlotCount() const override { return placed_.pairSlotCount(); }
  void start(double theta0, double theta1, double* slots0, double* slots1) const override {
    const auto first = placed_.point(theta0);
    const auto second = placed_.point(theta1);
    for (int j = 0; j < placed_.items(); ++j) {
      placed_.exponentials(first, j, slots0);
      placed_.exponentials(second, j, slots1);
    }
  }
  void step(const PairStep& s, HaebaraError::Value& sum) const override { run(s, sum); }
  void step(const PairStep& s, HaebaraError::Both& sum) const override { run(s, sum); }
  void step(const PairStep& s, StockingLordError::Value& sum) const override { run(s, sum); }
  void step(const PairStep& s, StockingLordError::Both& sum) const override { run(s, sum); }
  void step(const PairStep& s, RobustHaebaraError::Value& sum) const override { run(s, sum); }
  void step(const PairStep& s, RobustHaebaraError::Both& sum) const override { run(s, sum); }

private:
  // The sum runs in a local copy, so that its lanes stay in registers over the items.
  template <class Sum>
  void run(const PairStep& s, Sum& sum) const {
    const auto first = placed_.point(s.theta0);
    const auto second = placed_.point(s.theta1);
    const auto pair = placed_.pair(first, second);
    placed_.template prepare<Sum::kDerivatives>(pair, s.current[0], s.current[1], s.pairSlots);
    const auto nextFirst = s.more ? placed_.point(s.next0) : first;
    const auto nextSecond = s.more ? placed_.point(s.next1) : second;
    Sum local = sum;
    const PairSlots both{s.current[0], s.current[1], s.pairSlots};
    const int items = placed_.items();
    for (int j = 0; j < items; ++j) {
      if (s.more) {
        placed_.exponentials(nextFirst, j, s.next[0]);
        placed_.exponentials(nextSecond, j, s.next[1]);
      }
      if constexpr (Sum::kDerivatives) {
        placed_.derivatives(pair, j, both, local);
      } else {
        placed_.values(pair, j, both, local);
      }
      if constexpr (Sum::kPerItem) local.endItem();
    }
    sum = local;
  }

  BlockView view_;
  typename Model::template Placed<d> placed_;
};

// The entry points of one model's curves, generated from them.
struct ModelCriterion {
  long long (*termsPerPoint)(const BlockView&);
  std::unique_ptr<BlockTarget> (*target[2])(const BlockView&);
  std::unique_ptr<BlockPlaced> (*placed[2])(const BlockView&, const Vector2&);
};

template <class Model, Direction d>
std::unique_ptr<BlockTarget> makeTarget(const BlockView& view) {
  return std::make_unique<ModelTarget<Model, d>>(view);
}

template <class Model, Direction d>
std::unique_ptr<BlockPlaced> makePlaced(const BlockView& view, const Vector2& x) {
  return std::make_unique<ModelPlaced<Model, d>>(view, x);
}

template <class Model>
constexpr ModelCriterion generateCriterion() {
  return ModelCriterion{&Model::termsPerPoint,
                        {&makeTarget<Model, Direction::NewToOld>, &makeTarget<Model, Direction::OldToNew>},
                        {&makePlaced<Model, Direction::NewToOld>, &makePlaced<Model, Direction::OldToNew>}};
}

// Each model file exports its curves; modelCriterion selects by model.
extern const ModelCriterion kDichotomousCriterion;
extern const ModelCriterion kGradedCriterion;
extern const ModelCriterion kPartialCreditCriterion;
extern const ModelCriterion kNominalCriterion;
extern const ModelCriterion kMultipleChoiceCriterion;

// The model's curves, or null for ModelKind::None.
const ModelCriterion* modelCriterion(ModelKind model);

// The Haebara terms of one grid point over every block, in block order.
long long termsPerPoint(const LinkingProblem& problem);

// Every block's target curves of direction d, in block order.
class ProblemTargets {
public:
  ProblemTargets(const LinkingProblem& problem, Direction d);
  int scratchSize() const { return scratch_; }
  // The targets of one grid point into terms (termsPerPoint doubles).
  PointTargets compute(double theta, double* scratch, double* terms) const {
    TargetSink sink{terms, 0.0};
    for (const auto& target : targets_) target->terms(theta, scratch, sink);
    return PointTargets{terms, sink.score};
  }

private:
  std::vector<std::unique_ptr<BlockTarget>> targets_;
  int scratch_ = 0;
};

// Scratch memory of the calling thread, kept from call to call and grown as needed,
// so that a call on a large problem does not map and unmap pages for every range of
// points it runs. A thread runs one range at a time.
struct Workspace {
  std::vector<double> doubles;
  std::vector<Lanes> lanes;
};

inline Workspace& threadWorkspace(std::size_t doubles, std::size_t lanes) {
  Workspace& workspace = threadOwn<Workspace>();
  if (workspace.doubles.size() < doubles) workspace.doubles.resize(doubles);
  if (workspace.lanes.size() < lanes) workspace.lanes.resize(lanes);
  return workspace;
}

// One direction of one call: every block's placed curves, and the targets either
// kept for the run or computed at each point (the points beyond the kept ones, or all).
template <Direction d>
class DirectionCall {
public:
  DirectionCall(const LinkingProblem& problem, const Vector2& x, const HeldTargets* held,
                const Loss& loss)
      : grid_(gridOf<d>(problem)), held_(held), loss_(loss), termsPerPoint_(termsPerPoint(problem)) {
    const std::vector<ItemBlock>& blocks = problem.newForm.blocks;
    placed_.reserve(blocks.size());
    slotOffsets_.reserve(blocks.size() + 1);
    pairSlotOffsets_.reserve(blocks.size() + 1);
    slotOffsets_.push_back(0);
    pairSlotOffsets_.push_back(0);
    for (const ItemBlock& block : blocks) {
      const ModelCriterion* criterion = modelCriterion(block.model);
      placed_.push_back(criterion->placed[static_cast<int>(d)](blockView(problem, block), x));
      slotOffsets_.push_back(slotOffsets_.back() +
                             static_cast<std::size_t>(placed_.back()->slotCount()));
      pairSlotOffsets_.push_back(pairSlotOffsets_.back() +
                                 static_cast<std::size_t>(placed_.back()->pairSlotCount()));
    }
    if (held_ == nullptr || held_->keptPoints < grid_.count) target_.emplace(problem, d);
  }

  const AbilityGrid& grid() const { return grid_; }
  // Terms the curves of the whole grid hold: the measure of a call's work.
  double work() const {
    return static_cast<double>(grid_.count) * static_cast<double>(termsPerPoint_);
  }

  // For the points i of [begin, end) in order, two at a time: the targets of i,
  // every block's items' terms into a Sum (their derivatives too when it is a Both),
  // then store(i, result(w_i, outcome of i)). A last point without a partner runs in
  // both lanes and is stored once.
  template <class Sum, class Result, class Store>
  void runPoints(int begin, int end, Result&& result, Store&& store) const {
    if (begin >= end) return;
    const std::size_t slots = slotOffsets_.back();
    // Terms are computed for points whose terms are read but not kept: the kept
    // scores serve Stocking-Lord at every point.
    const bool computes =
        held_ == nullptr || (Sum::kReadsTerms && end > held_->keptPoints);
    const std::size_t terms = computes ? static_cast<std::size_t>(termsPerPoint_) : 0;
    const std::size_t targetScratch = computes ? static_cast<std::size_t>(target_->scratchSize()) : 0;
    // The current pair's two points, then the next pair's, the targets of both and the
    // targets' scratch; every slot is written before it is read.
    Workspace& workspace = threadWorkspace(4 * slots + 2 * terms + targetScratch,
                                           pairSlotOffsets_.back());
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
      return target_->compute(thetaOf(i), scratch,
                              targetTerms + static_cast<std::size_t>(lane) * terms);
    };
    const std::size_t blocks = placed_.size();
    for (std::size_t b = 0; b < blocks; ++b) {
      placed_[b]->start(thetaOf(begin), thetaOf(partner(begin)), current[0] + slotOffsets_[b],
                        current[1] + slotOffsets_[b]);
    }
    for (int i = begin; i < end; i += 2) {
      const int i1 = partner(i);
      const PointTargets targets0 = targetsOf(i, 0);
      const PointTargets targets1 = i1 == i ? targets0 : targetsOf(i1, 1);
      Sum sum = makeSum<Sum>(targets0, targets1);
      const bool more = i + 2 < end;
      PairStep step{thetaOf(i), thetaOf(i1), more,
                    more ? thetaOf(i + 2) : 0.0, more ? thetaOf(partner(i + 2)) : 0.0,
                    {nullptr, nullptr}, {nullptr, nullptr}, nullptr};
      for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t offset = slotOffsets_[b];
        step.current[0] = current[0] + offset;
        step.current[1] = current[1] + offset;
        step.next[0] = next[0] + offset;
        step.next[1] = next[1] + offset;
        step.pairSlots = pairSlots + pairSlotOffsets_[b];
        placed_[b]->step(step, sum);
      }
      store(i, result(static_cast<double>(grid_.weight[i]), sum.outcome(0)));
      if (i1 != i) store(i1, result(static_cast<double>(grid_.weight[i1]), sum.outcome(1)));
      std::swap(current[0], next[0]);
      std::swap(current[1], next[1]);
    }
  }

private:
  template <class Sum>
  Sum makeSum(const PointTargets& first, const PointTargets& second) const {
    if constexpr (Sum::kPerItem) {
      return Sum(first, second, loss_);
    } else {
      return Sum(first, second);
    }
  }

  const AbilityGrid& grid_;
  const HeldTargets* held_;
  const Loss& loss_;
  long long termsPerPoint_;
  std::vector<std::unique_ptr<BlockPlaced>> placed_;
  std::vector<std::size_t> slotOffsets_;      // each block's first slot, then the total
  std::vector<std::size_t> pairSlotOffsets_;
  std::optional<ProblemTargets> target_;
};

template <Direction d>
const HeldTargets* heldTargets(const LinkingProblem& problem, const CriterionResources& resources) {
  if (resources.targets == nullptr || !resources.targets->isFor(problem)) return nullptr;
  return resources.targets->held(d);
}

// add(result of point i) for every grid point in grid order: the results are kept per
// point, computed serially or, when the call is large enough, with the points split
// over threads, and added in grid order after.
template <class Sum, Direction d, class Result, class Add>
void sumOverGrid(const DirectionCall<d>& call, ThreadPool* threads, Result&& result, Add&& add) {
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
template <class Error, Direction d>
double directionValue(const LinkingProblem& problem, const Vector2& x, const Loss& loss,
                      const CriterionResources& resources) {
  const DirectionCall<d> call(problem, x, heldTargets<d>(problem, resources), loss);
  double sum = 0.0;
  sumOverGrid<typename Error::Value>(
      call, resources.threads,
      [&loss](double w, double error) {
        if constexpr (Error::kPointLoss) return w * loss.of(error).value;
        return w * error;
      },
      [&sum](double term) { sum += term; });
  return sum;
}

// f as above and G = sum_i (w_i * scale_i) * u_i, from one pass over the grid.
template <class Error, Direction d>
ValueAndGradient directionBoth(const LinkingProblem& problem, const Vector2& x, const Loss& loss,
                               const CriterionResources& resources) {
  struct Terms {
    double value;
    double slope;
    double intercept;
  };
  const DirectionCall<d> call(problem, x, heldTargets<d>(problem, resources), loss);
  double sum = 0.0;
  double sumA = 0.0;
  double sumB = 0.0;
  sumOverGrid<typename Error::Both>(
      call, resources.threads,
      [&loss](double w, const PointBoth& point) {
        if constexpr (Error::kPointLoss) {
          // d rho(r^2) = rho'(r^2) * 2 r dr: the scale r becomes rho'(r^2) * r.
          const Loss::Part part = loss.of(point.error);
          const double scaled = w * (part.derivative * point.scale);
          return Terms{w * part.value, scaled * point.uA, scaled * point.uB};
        }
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
template <class Error>
double frameValue(const LinkingProblem& problem, const Frame& frame, const Vector2& x,
                  const Loss& loss, const CriterionResources& resources) {
  constexpr Direction kNewToOld = Direction::NewToOld;
  constexpr Direction kOldToNew = Direction::OldToNew;
  if (frame.newToOld && frame.oldToNew) {
    const double f1 = directionValue<Error, kNewToOld>(problem, x, loss, resources);
    const double f2 = directionValue<Error, kOldToNew>(problem, x, loss, resources);
    return frame.newToOldFactor * f1 + frame.oldToNewFactor * f2;
  }
  if (frame.newToOld) {
    return frame.newToOldFactor * directionValue<Error, kNewToOld>(problem, x, loss, resources);
  }
  if (frame.oldToNew) {
    return frame.oldToNewFactor * directionValue<Error, kOldToNew>(problem, x, loss, resources);
  }
  return 0.0;
}

// F as above and g = -2 (s1 / d1) G1 - 2 (s2 / d2) G2.
template <class Error>
ValueAndGradient frameBoth(const LinkingProblem& problem, const Frame& frame, const Vector2& x,
                           const Loss& loss, const CriterionResources& resources) {
  constexpr Direction kNewToOld = Direction::NewToOld;
  constexpr Direction kOldToNew = Direction::OldToNew;
  if (frame.newToOld && frame.oldToNew) {
    const ValueAndGradient f1 = directionBoth<Error, kNewToOld>(problem, x, loss, resources);
    const ValueAndGradient f2 = directionBoth<Error, kOldToNew>(problem, x, loss, resources);
    const Vector2& g1 = f1.gradient;
    const Vector2& g2 = f2.gradient;
    return ValueAndGradient{
        frame.newToOldFactor * f1.value + frame.oldToNewFactor * f2.value,
        Vector2{-2.0 * frame.newToOldFactor * g1[0] - 2.0 * frame.oldToNewFactor * g2[0],
                -2.0 * frame.newToOldFactor * g1[1] - 2.0 * frame.oldToNewFactor * g2[1]}};
  }
  if (frame.newToOld) {
    const ValueAndGradient f1 = directionBoth<Error, kNewToOld>(problem, x, loss, resources);
    return ValueAndGradient{frame.newToOldFactor * f1.value,
                            Vector2{-2.0 * frame.newToOldFactor * f1.gradient[0],
                                    -2.0 * frame.newToOldFactor * f1.gradient[1]}};
  }
  if (frame.oldToNew) {
    const ValueAndGradient f2 = directionBoth<Error, kOldToNew>(problem, x, loss, resources);
    return ValueAndGradient{frame.oldToNewFactor * f2.value,
                            Vector2{-2.0 * frame.oldToNewFactor * f2.gradient[0],
                                    -2.0 * frame.oldToNewFactor * f2.gradient[1]}};
  }
  return ValueAndGradient{};
}

// The expected score of one direction at every point of its grid and the target
// curves of its first keptPoints points, in the layout HeldTargets describes; each
// point writes only its own slots, so the points may be split over threads.
void fillTargets(const LinkingProblem& problem, Direction direction, int keptPoints,
                 HeldTargets& held, ThreadPool* threads);


}  // namespace varnik::criteria
