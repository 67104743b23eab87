/*
 * Gives a jackknife replicate a start close to its own minimum by a Newton step from the full
 * run's solution, then finishes it from there. The constructor differentiates the full criterion
 * once at that solution. NewtonStart::step adapts those derivatives to the items left out and
 * passes a point and a Hessian to minimizeFromNewtonPoint, which hands over to the general
 * minimizer unless the gradient is already small enough. NewtonStart keeps a reference to the
 * problem, which must outlive it, and step changes no member, so one object serves many
 * replicates.
 */
#include "linking/replicate_start.h"

#include <cmath>
#include <cstdio>

#include "linking/jackknife.h"

namespace varnik {

namespace {

// The options of direction d's unstandardized sum alone, with the method's loss.
CriterionOptions directionAlone(const CriterionOptions& options, int d) {
  CriterionOptions alone = options;
  alone.symmetry = d == 0 ? Symmetry::NewToOld : Symmetry::OldToNew;
  // Without standardization the sum has no divisor, so single items' derivatives can be subtracted
  // from it exactly as they stand.
  alone.standardize = false;
  return alone;
}

bool finitePoint(const Vector2& x) { return std::isfinite(x[0]) && std::isfinite(x[1]); }

}  // namespace

NewtonStart::NewtonStart(const LinkingProblem& problem, const CriterionOptions& options,
                         Method method, const Vector2& full, const CriterionResources& resources)
    : problem_(problem), options_(options), method_(method), full_(full) {
  // Stocking-Lord needs hessian_[0] alone; used_ and factor_ keep their initial values, which step
  // does not read for this method.
  if (method == Method::StockingLord) {
    const auto gradientAt = [&](const Vector2& x) {
      return criterionGradient(problem, options, method, x, resources);
    };
    hessian_[0] = differenceHessian(gradientAt, full, gradientAt(full));
    return;
  }
  // F = s1 / (T W_old) * f1 + s2 / (T W_new) * f2 with f1, f2 sums over items and T the
  // terms of one point: (T times) F is factor_[0] * f1 + factor_[1] * f2, and a replicate's
  // criterion is proportional to the same sums over its own items.
  used_[0] = options.symmetry != Symmetry::OldToNew;
  used_[1] = options.symmetry != Symmetry::NewToOld;
  factor_[0] = options.standardize ? 1.0 / weightSum(problem.oldGrid) : 1.0;
  factor_[1] = options.standardize ? 1.0 / weightSum(problem.newGrid) : 1.0;
  for (int d = 0; d < 2; ++d) {
    if (!used_[d]) continue;
    const CriterionOptions alone = directionAlone(options, d);
    const auto gradientAt = [&](const Vector2& x) {
      return criterionGradient(problem, alone, Method::Haebara, x, resources);
    };
    gradient_[d] = gradientAt(full);
    hessian_[d] = differenceHessian(gradientAt, full, gradient_[d]);
  }
}

NewtonStart::Step NewtonStart::step(const std::vector<int>& items, const LinkingProblem& replicate,
                                    const CriterionResources& replicateResources) const {
  if (method_ == Method::StockingLord) {
    if (!finitePoint(full_)) return Step{full_, hessian_[0]};
    const Vector2 g = criterionGradient(replicate, options_, method_, full_, replicateResources);
    return Step{newtonPoint(full_, g, hessian_[0]), hessian_[0]};
  }
  Vector2 g{0.0, 0.0};
  Symmetric2 h;
  // A full solution that is not finite skips the loop, so h stays zero and newtonPoint returns
  // full_ unmoved.
  for (int d = 0; d < 2 && finitePoint(full_); ++d) {
    if (!used_[d]) continue;
    Vector2 gd = gradient_[d];
    Symmetric2 hd = hessian_[d];
    const CriterionOptions direction = directionAlone(options_, d);
    // Items index the full problem, not the replicate. Each may appear once only, since a repeated
    // item would be subtracted twice.
    for (int item : items) {
      const LinkingProblem alone = withItemAlone(problem_, item);
      const auto gradientAt = [&](const Vector2& x) {
        return criterionGradient(alone, direction, Method::Haebara, x);
      };
      const Vector2 gj = gradientAt(full_);
      const Symmetric2 hj = differenceHessian(gradientAt, full_, gj);
      gd = Vector2{gd[0] - gj[0], gd[1] - gj[1]};
      hd = Symmetric2{hd.aa - hj.aa, hd.ab - hj.ab, hd.bb - hj.bb};
    }
    g = Vector2{g[0] + factor_[d] * gd[0], g[1] + factor_[d] * gd[1]};
    h = Symmetric2{h.aa + factor_[d] * hd.aa, h.ab + factor_[d] * hd.ab, h.bb + factor_[d] * hd.bb};
  }
  // A factor common to g and h cancels in the step, so the point can be formed before the scaling
  // below.
  const Vector2 point = newtonPoint(full_, g, h);
  // Standardized, the replicate's criterion divides these sums by its terms per point.
  if (options_.standardize) {
    const double terms = static_cast<double>(haebaraTermCount(replicate));
    // Later steps pair this Hessian with gradients of the replicate's own criterion. Left unscaled
    // with 200 terms, it would make those steps 200 times too short.
    h = Symmetric2{h.aa / terms, h.ab / terms, h.bb / terms};
  }
  return Step{point, h};
}

Vector2 newtonPoint(const Vector2& x, const Vector2& g, const Symmetric2& h) {
  const double determinant = h.aa * h.bb - h.ab * h.ab;
  // Written as negated comparisons so that a NaN also returns x. For h = (2, 0, 4), g = (2, 4) and
  // x = (1, 0) the determinant is 8 and the point becomes (0, -1).
  if (!(h.aa > 0.0) || !(determinant > 0.0) || !finitePoint(g)) return x;
  const Vector2 moved{x[0] - (h.bb * g[0] - h.ab * g[1]) / determinant,
                      x[1] - (h.aa * g[1] - h.ab * g[0]) / determinant};
  return finitePoint(moved) ? moved : x;
}

MinimizerResult minimizeFromNewtonPoint(const Objective& objective, const NewtonStart::Step& step,
                                        const MinimizerOptions& options) {
  Vector2 x = step.point;
  if (options.maxIterations > 0) {
    Vector2 lowest = x;
    double lowestValue = 0.0;
    for (int k = 0; k < kNewtonPoints; ++k) {
      const ValueAndGradient at = objective.valueAndGradient(x);
      // At the first point this leaves lowest at the Newton point itself; later it falls back to
      // the best earlier one.
      if (!std::isfinite(at.value)) break;
      if (relativeGradient(at.gradient, x, at.value) <= options.gradientTolerance) {
        MinimizerResult result;
        result.x = x;
        result.value = at.value;
        result.gradient = at.gradient;
        result.iterations = 0;
        result.termination = Termination::GradientSmall;
        return result;
      }
      // The first point is taken unconditionally, because the initial lowestValue of 0 is not a
      // criterion value.
      if (k == 0 || at.value < lowestValue) {
        lowest = x;
        lowestValue = at.value;
      }
      const Vector2 next = newtonPoint(x, at.gradient, step.hessian);
      // An unmoved point means no step could be formed or it was too small to register; evaluating
      // again would only repeat the result.
      if (next == x) break;
      x = next;
    }
    x = lowest;
  }
  return minimizeCriterion(objective, x, options);
}

}  // namespace varnik
