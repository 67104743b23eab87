// Nominal-response model: Haebara criterion (code 40). Every category has its
// own slope and intercept; no scaling constant, no category weights.
#include "criteria/framework.h"
#include "criteria/linear_exponents.h"
#include "criteria/softmax.h"

namespace varnik {

namespace {

using criteria::HaebaraError;
using criteria::LinearExponents;
using criteria::Placement;

// Target and transformed sets of one item at one grid point, categories 0 ... K - 1.
class NominalItem {
public:
  NominalItem(int count, double theta, const LinearExponents& target, const LinearExponents& transformed)
      : count_(count), theta_(theta), target_(target), transformed_(transformed) {}

  int count() const { return count_; }
  void restart() {}
  void advance(int k) {
    double unused;
    targetExponent_ = target_.exponent(k, theta_, unused);
    transformedExponent_ = transformed_.exponent(k, theta_, multiplier_);
  }
  double target() const { return targetExponent_; }
  double transformed() const { return transformedExponent_; }
  double multiplier() const { return multiplier_; }
  double weight() const { return 1.0; }

private:
  int count_;
  double theta_;
  LinearExponents target_;
  LinearExponents transformed_;
  double targetExponent_ = 0.0;
  double transformedExponent_ = 0.0;
  double multiplier_ = 0.0;
};

// Old grid: Old target against the New set on the Old scale, dP/dB = -P (alpha_k - mean alpha),
// dP/dA = theta* dP/dB. New grid: New target against the Old set on the New scale,
// dP/dB = P (a_k - mean a), dP/dA = theta dP/dB.
class NominalCurves {
public:
  NominalCurves(const RunSettings& settings, const Vector2& x, bool oldGrid)
      : settings_(settings),
        target_(oldGrid ? settings.problem.oldForm : settings.problem.newForm),
        source_(oldGrid ? settings.problem.newForm : settings.problem.oldForm),
        oldGrid_(oldGrid),
        A_(x[0]),
        B_(x[1]) {}

  template <class Sink>
  void values(double theta, Sink&& sink) const {
    for (int j = 0; j < settings_.problem.itemCount; ++j) {
      NominalItem item = makeItem(j, theta);
      criteria::softmaxValues(item, sink);
    }
  }

  template <class Sink>
  void derivatives(double theta, Sink&& sink) const {
    const double factor = oldGrid_ ? (theta - B_) / A_ : theta;  // theta* once per grid point
    for (int j = 0; j < settings_.problem.itemCount; ++j) {
      NominalItem item = makeItem(j, theta);
      criteria::softmaxDerivatives(item, oldGrid_, factor, sink);
    }
  }

private:
  NominalItem makeItem(int j, double theta) const {
    const int row = j * settings_.problem.maxCategories;
    const LinearExponents target(&target_.a[row], &target_.b[row], Placement::AsStored, A_, B_);
    const LinearExponents transformed(&source_.a[row], &source_.b[row],
                                      oldGrid_ ? Placement::NewToOld : Placement::OldToNew, A_, B_);
    return NominalItem(settings_.problem.categoryCount[j], theta, target, transformed);
  }

  const RunSettings& settings_;
  const FormParameters& target_;
  const FormParameters& source_;
  bool oldGrid_;
  double A_;
  double B_;
};

}  // namespace

double nrHaebaraValue(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::haebaraFrame(settings, criteria::categoryTermCount(settings));
  return criteria::frameValue<HaebaraError>(settings, frame, NominalCurves(settings, x, true),
                                            NominalCurves(settings, x, false));
}

Vector2 nrHaebaraGradient(const RunSettings& settings, const Vector2& x) {
  const criteria::Frame frame = criteria::haebaraFrame(settings, criteria::categoryTermCount(settings));
  return criteria::frameGradient<HaebaraError>(settings, frame, NominalCurves(settings, x, true),
                                               NominalCurves(settings, x, false));
}

}  // namespace varnik
