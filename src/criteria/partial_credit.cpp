// Partial-credit model: Haebara (code 30) and Stocking-Lord (code 35) criteria.
// Category k has the exponent z_k = m_k * u - D * a * S_k, with the slope
// multiplier m_k = (k + 1) * D * a (divided by A for the New-to-Old set), the
// step sum S_k = b_1 + ... + b_k carried along the categories, and u the
// ability as the set sees it.
#include "criteria/framework.h"
#include "criteria/softmax.h"

namespace varnik {

namespace {

using criteria::HaebaraError;
using criteria::StockingLordError;

class StepExponents {
public:
  // divisor: A for the New-to-Old set, else 1 (an exact division).
  StepExponents(double D, double slope, double divisor, double ability, const float* steps)
      : D_(D), slope_(slope), divisor_(divisor), ability_(ability), steps_(steps) {}

  void restart() { stepSum_ = 0.0; }
  void advance(int k) {
    if (k > 0) stepSum_ += steps_[k];
    multiplier_ = (k + 1) * D_ * slope_ / divisor_;
    exponent_ = multiplier_ * ability_ - D_ * slope_ * stepSum_;
  }
  double exponent() const { return exponent_; }
  double multiplier() const { return multiplier_; }

private:
  double D_;
  double slope_;
  double divisor_;
  double ability_;
  const float* steps_;  // row of b; column 0 is not read
  double stepSum_ = 0.0;
  double multiplier_ = 0.0;
  double exponent_ = 0.0;
};

// Target and transformed sets of one item at one grid point.
class PartialCreditItem {
public:
  PartialCreditItem(int count, const StepExponents& target, const StepExponents& transformed,
                    const float* weights)
      : count_(count), target_(target), transformed_(transformed), weights_(weights) {}

  int count() const { return count_; }
  void restart() {
    target_.restart();
    transformed_.restart();
  }
  void advance(int k) {
    k_ = k;
    target_.advance(k);
    transformed_.advance(k);
  }
  double target() const { return target_.exponent(); }
  double transformed() const { return transformed_.exponent(); }
  double multiplier() const { return transformed_.multiplier(); }
  double weight() const { return weights_[k_]; }

private:
  int count_;
  StepExponents target_;
  StepExponents transformed_;
  const float* weights_;
  int k_ = 0;
};

// Old grid: Old target (u = theta) against the New set on the Old scale
// (m_k / A, u = theta - B); dz/dB = -m_k, dz/dA = -m_k theta*.
// New grid: New target against the Old set on the New scale (u = A theta + B);
// dz/dB = m_k, dz/dA = m_k theta.
class PartialCreditCurves {
public:
  PartialCreditCurves(const RunSettings& settings, const Vector2& x, bool oldGrid)
      : settings_(settings),
        target_(oldGrid ? settings.problem.oldForm : settings.problem.newForm),
        source_(oldGrid ? settings.problem.newForm : settings.problem.oldForm),
        oldGrid_(oldGrid),
        D_(settings.problem.scaleConstant),
        A_(x[0]),
        B_(x[1]) {}

  template <class Sink>
  void values(double theta, Sink&& sink) const {
    const double ability = transformedAbility(theta);
    for (int j = 0; j < settings_.problem.itemCount; ++j) {
      PartialCreditItem item = makeItem(j, theta, ability);
      criteria::softmaxValues(item, sink);
    }
  }

  template <class Sink>
  void derivatives(double theta, Sink&& sink) const {
    const double ability = transformedAbility(theta);
    const double factor = oldGrid_ ? (theta - B_) / A_ : theta;  // theta* once per grid point
    for (int j = 0; j < settings_.problem.itemCount; ++j) {
      PartialCreditItem item = makeItem(j, theta, ability);
      criteria::softmaxDerivatives(item, oldGrid_, factor, sink);
    }
  }

private:
  double transformedAbility(double theta) const { return oldGrid_ ? theta - B_ : A_ * theta + B_; }

  PartialCreditItem makeItem(int j, double theta, double ability) const {
    const int row = j * settings_.problem.maxCategories;
    const StepExponents target(D_, target_.a[j], 1.0, theta, &target_.b[row]);
    const StepExponents transformed(D_, source_.a[j], oldGrid_ ? A_ : 1.0, ability, &source_.b[row]);
    return PartialCreditItem(settings_.problem.categoryCount[j], target, transformed,
                             settings_.problem.categoryWeights.data() + row);
  }

  const RunSettings& settings_;
  const FormParameters& target_;
  const FormParameters& source_;
  bool oldGrid_;
  double D_;
  double A_;
  double B_;
};

}  // namespace

double pcHaebaraValue(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::haebaraFrame(settings, criteria::categoryTermCount(settings));
  return criteria::frameValue<HaebaraError>(settings, frame, PartialCreditCurves(settings, x, true),
                                            PartialCreditCurves(settings, x, false));
}

Vector2 pcHaebaraGradient(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::haebaraFrame(settings, criteria::categoryTermCount(settings));
  return criteria::frameGradient<HaebaraError>(settings, frame, PartialCreditCurves(settings, x, true),
                                               PartialCreditCurves(settings, x, false));
}

double pcStockingLordValue(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::stockingLordFrame(settings);
  return criteria::frameValue<StockingLordError>(settings, frame, PartialCreditCurves(settings, x, true),
                                                 PartialCreditCurves(settings, x, false));
}

Vector2 pcStockingLordGradient(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::stockingLordFrame(settings);
  return criteria::frameGradient<StockingLordError>(settings, frame,
                                                    PartialCreditCurves(settings, x, true),
                                                    PartialCreditCurves(settings, x, false));
}

}  // namespace varnik
