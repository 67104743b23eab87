// Graded-response model: category probabilities are differences of neighbouring
// boundary curves P*_k = 1 / (1 + exp(-D a (theta - b_k))), with P*_0 = 1 and
// P*_K = 0; each boundary is evaluated once per item, point and set. New to Old
// places the New item by slope a / A and boundaries A b + B; Old to New places the
// Old item by slope A a and boundaries (b - B) / A.
#include <cmath>
#include <vector>

#include "criteria/framework.h"

namespace varnik::criteria {

namespace {

// Saturates to 0 or 1 for exponents beyond the double range. negDSlope = -D * slope.
double boundaryCurve(double negDSlope, double theta, double location) {
  return 1.0 / (1.0 + std::exp(negDSlope * (theta - location)));
}

// Category k - 1 = previous boundary - current boundary, k = 1 ... K, in category order.
template <class Boundary, class Sink>
void categories(int K, const float* weights, Boundary&& boundary, Sink&& sink) {
  double previous = 1.0;
  for (int k = 1; k <= K; ++k) {
    const double current = k < K ? boundary(k) : 0.0;
    sink(previous - current, static_cast<double>(weights[k - 1]));
    previous = current;
  }
}

// P*_0 = 1 and P*_K = 0 in both lanes.
const Lanes kOne{1.0, 1.0};
const Lanes kZero{0.0, 0.0};

struct GradedModel : PolytomousModel {
  template <Direction d>
  class Target {
  public:
    explicit Target(const BlockView& block)
        : block_(block), form_(targetFormOf<d>(block)), D_(block.scaleConstant) {}
    int scratchSize() const { return 0; }

    template <class Sink>
    void terms(double theta, double*, Sink&& sink) const {
      const int stride = strideOf(block_);
      for (int j = 0; j < block_.itemCount; ++j) {
        const int row = j * stride;
        const double negDSlope = -D_ * form_.a[j];
        const float* b = form_.b + row;
        categories(block_.categoryCount[j], block_.categoryWeights + row,
                   [&](int k) { return boundaryCurve(negDSlope, theta, b[k]); }, sink);
      }
    }

  private:
    const BlockView& block_;
    const BlockArrays& form_;
    double D_;
  };

  // Per item, once per call: -D times the placed slope and the slope the derivatives
  // carry; per boundary, flat over the items, the placed boundary. One exponential per
  // boundary. A point's factor carries D: -theta* D (New to Old, theta* = (theta - B) / A)
  // or theta D (Old to New).
  template <Direction d>
  class Placed : public PlacedBase {
  public:
    Placed(const BlockView& block, const Vector2& x)
        : PlacedBase(x),
          weights_(block.categoryWeights, block.categoryWeights + block.weightCount),
          stride_(strideOf(block)),
          D_(block.scaleConstant) {
      const BlockArrays& form = placedFormOf<d>(block);
      items_.resize(static_cast<std::size_t>(block.itemCount));
      const std::size_t boundaries = static_cast<std::size_t>(categoryTermCount(block));
      location_.reserve(boundaries);
      for (int j = 0; j < block.itemCount; ++j) {
        Item& item = items_[j];
        const int row = j * stride_;
        const double stored = form.a[j];
        const double slope = d == Direction::NewToOld ? stored / A_ : stored;
        item.categories = block.categoryCount[j];
        item.firstBoundary = static_cast<int>(location_.size());
        item.negDSlope = d == Direction::NewToOld ? -D_ * slope : -D_ * (A_ * stored);
        item.derivativeSlope = slope;
        // Column 0 of the boundaries is not read.
        for (int k = 1; k < item.categories; ++k) {
          location_.push_back(d == Direction::NewToOld ? A_ * form.b[row + k] + B_
                                                       : (form.b[row + k] - B_) / A_);
        }
      }
      boundaries_ = static_cast<int>(location_.size());
    }

    Point point(double theta) const {
      return Point{theta, d == Direction::NewToOld ? -((theta - B_) / A_) * D_ : theta * D_};
    }
    int items() const { return static_cast<int>(items_.size()); }
    int slotCount() const { return boundaries_; }
    int pairSlotCount() const { return 0; }

    void exponentials(const Point& point, int j, double* slots) const {
      const Item& item = items_[j];
      double* E = slots + item.firstBoundary;
      const double* location = location_.data() + item.firstBoundary;
      for (int b = 0; b < item.categories - 1; ++b) {
        E[b] = std::exp(item.negDSlope * (point.theta - location[b]));
      }
    }

    template <bool kDerivatives>
    void prepare(const Pair&, const double*, const double*, Lanes*) const {}

    // Category k - 1 takes the differences of boundaries k - 1 and k, P* = 1 / (1 + E),
    // with P*_0 = 1 and P*_K = 0. The boundaries are formed item by item, beside the
    // next points' exponentials.
    template <class Sink>
    void values(const Pair&, int j, const PairSlots& slots, Sink&& sink) const {
      const Item& item = items_[j];
      const int count = item.categories - 1;  // boundaries
      if (count < 0) return;
      const int first = item.firstBoundary;
      const double* weights = weights_.data() + j * stride_;
      Lanes previous = kOne;
      for (int k = 0; k < count; ++k) {
        const Lanes current = 1.0 / (1.0 + slots.at(first + k));
        sink(previous - current, weights[k]);
        previous = current;
      }
      sink(previous - kZero, weights[count]);
    }

    // New to Old: dP*/dA = -theta* D alpha P* (1 - P*), dP*/dB = -D alpha P* (1 - P*);
    // Old to New: dP*/dA = theta D a P* (1 - P*), dP*/dB = D a P* (1 - P*); the
    // derivatives of P*_0 and P*_K are 0.
    template <class Sink>
    void derivatives(const Pair& pair, int j, const PairSlots& slots, Sink&& sink) const {
      const Item& item = items_[j];
      const int count = item.categories - 1;  // boundaries
      if (count < 0) return;
      const int first = item.firstBoundary;
      const double* weights = weights_.data() + j * stride_;
      // Every boundary of an item carries the item's slope, so the first products of
      // its derivatives are formed once per item.
      const Lanes factorA = pair.factor * item.derivativeSlope;
      const double factorB = (d == Direction::NewToOld ? -D_ : D_) * item.derivativeSlope;
      Lanes previous = kOne;
      Lanes previousA = kZero;
      Lanes previousB = kZero;
      for (int k = 0; k < count; ++k) {
        const Lanes current = 1.0 / (1.0 + slots.at(first + k));
        const Lanes currentA = factorA * current * (1.0 - current);
        const Lanes currentB = factorB * current * (1.0 - current);
        sink(previous - current, weights[k], previousA - currentA,
             previousB - currentB);
        previous = current;
        previousA = currentA;
        previousB = currentB;
      }
      sink(previous - kZero, weights[count], previousA - kZero,
           previousB - kZero);
    }

  private:
    struct Item {
      int categories;
      int firstBoundary;
      double negDSlope;
      double derivativeSlope;  // a / A for New to Old, the stored a for Old to New
    };

    std::vector<double> weights_;  // the category weights, read as doubles once per call
    int stride_;
    double D_;
    int boundaries_ = 0;
    std::vector<Item> items_;
    std::vector<double> location_;
  };
};

}  // namespace

const ModelCriterion kGradedCriterion = generateCriterion<GradedModel>();

}  // namespace varnik::criteria
