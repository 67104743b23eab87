// Dichotomous three-parameter logistic model: the keyed-response curve
// P = c + (1 - c) / (1 + exp(-D a (theta - b))), one term per item. New to Old
// places the New item by slope a / A and difficulty A b + B; Old to New places
// the Old item by slope A a and difficulty (b - B) / A; the asymptote stays.
#include <cmath>
#include <vector>

#include "criteria/framework.h"

namespace varnik::criteria {

namespace {

// An exponent beyond the double range makes exp 0 or infinity and the curve 1
// or c, never NaN. negDSlope = -D * slope.
double keyedCurve(double negDSlope, double theta, double location, double c, double oneMinusC) {
  return c + oneMinusC / (1.0 + std::exp(negDSlope * (theta - location)));
}

// q(P, c) = (P - c)(1 - P) / (1 - c). With c exactly 1 the curve is flat at 1,
// so its derivative factor is 0 (the formula would give 0/0).
Lanes derivativeFactor(Lanes P, double c, double oneMinusC) {
  if (c == 1.0) return Lanes{0.0, 0.0};
  return (P - c) * (1.0 - P) / oneMinusC;
}

struct DichotomousModel {
  static long long termsPerPoint(const BlockView& block) { return block.itemCount; }

  template <Direction d>
  class Target {
  public:
    explicit Target(const BlockView& block)
        : form_(targetFormOf<d>(block)), items_(block.itemCount), D_(block.scaleConstant) {}
    int scratchSize() const { return 0; }

    template <class Sink>
    void terms(double theta, double*, Sink&& sink) const {
      for (int j = 0; j < items_; ++j) {
        const double c = form_.c[j];
        sink(keyedCurve(-D_ * form_.a[j], theta, form_.b[j], c, 1.0 - c), 1.0);
      }
    }

  private:
    const BlockArrays& form_;
    int items_;
    double D_;
  };

  // Per item, once per call: -D times the placed slope, the placed difficulty, the
  // asymptote c with 1 - c, and the slope factor of the derivatives (-D a / A for New
  // to Old, D a for Old to New). One exponential per item.
  template <Direction d>
  class Placed : public PlacedBase {
  public:
    Placed(const BlockView& block, const Vector2& x) : PlacedBase(x) {
      const BlockArrays& form = placedFormOf<d>(block);
      const double D = block.scaleConstant;
      items_.resize(static_cast<std::size_t>(block.itemCount));
      for (int j = 0; j < block.itemCount; ++j) {
        Item& item = items_[j];
        item.c = form.c[j];
        item.oneMinusC = 1.0 - item.c;
        if (d == Direction::NewToOld) {
          const double alpha = form.a[j] / A_;
          item.negDSlope = -D * alpha;
          item.location = A_ * form.b[j] + B_;
          item.derivativeSlope = item.negDSlope;
        } else {
          item.negDSlope = -D * (A_ * form.a[j]);
          item.location = (form.b[j] - B_) / A_;
          item.derivativeSlope = D * form.a[j];
        }
      }
    }

    Point point(double theta) const { return abilityPoint<d>(theta); }
    int items() const { return static_cast<int>(items_.size()); }
    int slotCount() const { return items(); }
    int pairSlotCount() const { return 0; }

    void exponentials(const Point& point, int j, double* slots) const {
      const Item& item = items_[j];
      slots[j] = std::exp(item.negDSlope * (point.theta - item.location));
    }

    template <bool kDerivatives>
    void prepare(const Pair&, const double*, const double*, Lanes*) const {}

    template <class Sink>
    void values(const Pair&, int j, const PairSlots& slots, Sink&& sink) const {
      sink(curve(items_[j], slots.at(j)), 1.0);
    }

    // New to Old: dP/dA = -D alpha theta* q, dP/dB = -D alpha q;
    // Old to New: dP/dA = D a theta q, dP/dB = D a q.
    template <class Sink>
    void derivatives(const Pair& pair, int j, const PairSlots& slots, Sink&& sink) const {
      const Item& item = items_[j];
      const Lanes P = curve(item, slots.at(j));
      const Lanes q = derivativeFactor(P, item.c, item.oneMinusC);
      sink(P, 1.0, item.derivativeSlope * pair.factor * q, item.derivativeSlope * q);
    }

  private:
    struct Item {
      double negDSlope;
      double location;
      double c;
      double oneMinusC;
      double derivativeSlope;
    };

    // P = c + (1 - c) / (1 + E).
    static Lanes curve(const Item& item, Lanes E) { return item.c + item.oneMinusC / (1.0 + E); }

    std::vector<Item> items_;
  };
};

}  // namespace

const ModelCriterion kDichotomousCriterion = generateCriterion<DichotomousModel>();

}  // namespace varnik::criteria
