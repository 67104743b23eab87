// Where a characteristic-curve replicate of the jackknife begins. Linked from scratch,
// a replicate starts at the first solutions' start point and costs a whole
// minimization (15 to 25 passes over its items). Started from the full run's solution
// with a Newton step for the items it leaves out, it costs one pass (Haebara) to four
// (Stocking-Lord), and the
// minimizer's own stopping test at the new point decides whether it is done there or
// goes on from it: either way it ends at a minimum of its own criterion.
#pragma once

#include <vector>

#include "core/linking_problem.h"
#include "criteria/criterion.h"
#include "numerics/minimizer.h"
#include "numerics/vector2.h"

namespace varnik {

// Forms with at least this many common items have their replicates started from the
// full run's solution, unless the run asks for replicates from scratch (option JF):
// below it a whole jackknife takes a fraction of a second from scratch, and its
// outputs keep every digit they had. (From scratch, the flat criteria of small forms
// let a replicate stop up to a few 1e-4 from its minimum, so the two ways can differ
// in the listing's digits there.)
constexpr int kNewtonStartItems = 100;

// The upper triangle of a symmetric 2 x 2 matrix.
struct Symmetric2 {
  double aa = 0.0;
  double ab = 0.0;
  double bb = 0.0;
};

// What every replicate of one method draws on: the full run's solution and the full
// criterion's derivatives there, formed once.
class NewtonStart {
public:
  // full is the method's solution with every item; resources serve the calls on the
  // full problem (kept curves, threads) and change no bit.
  NewtonStart(const LinkingProblem& problem, const CriterionOptions& options, Method method,
              const Vector2& full, const CriterionResources& resources = {});

  const Vector2& full() const { return full_; }

  // The Newton step of the criterion without `items` (replicate: the problem without
  // them) from the full solution, and the Hessian it used, in the replicate criterion's
  // own scale. Haebara sums over items, so the replicate's gradient and Hessian at the
  // full solution are the full ones less those of the items alone, which cost one item
  // each. Stocking-Lord squares sums over items, which do not split: its replicate's
  // gradient there is computed (one pass), its Hessian taken as the full one. The point
  // is the full solution itself when no step can be formed (a Hessian not positive
  // definite, a value not finite).
  struct Step {
    Vector2 point;
    Symmetric2 hessian;
  };
  // replicateResources serve the calls on the replicate.
  Step step(const std::vector<int>& items, const LinkingProblem& replicate,
            const CriterionResources& replicateResources = {}) const;

private:
  const LinkingProblem& problem_;
  CriterionOptions options_;
  Method method_;
  Vector2 full_;
  // Haebara (whose sums over items hold for any loss): per direction (New to Old, Old to
  // New) whether it is summed, the factor of its unstandardized sum in a criterion proportional to the method's, and that sum's
  // gradient and Hessian at the full solution. Stocking-Lord: the Hessian of the method's
  // criterion in hessian_[0].
  bool used_[2] = {false, false};
  double factor_[2] = {0.0, 0.0};
  Vector2 gradient_[2] = {};
  Symmetric2 hessian_[2] = {};
};

// The Hessian of a function of (A, B) at x by forward differences of its gradient g(x),
// steps sqrt(eps) x max(|x_i|, 1), the two cross entries averaged.
template <class GradientAt>
Symmetric2 differenceHessian(const GradientAt& gradientAt, const Vector2& x, const Vector2& g);

// x - H^-1 g, or x when H is not positive definite or the point is not finite.
Vector2 newtonPoint(const Vector2& x, const Vector2& g, const Symmetric2& h);

// Newton steps with a Hessian held fixed after the first: at most this many points are
// evaluated before the minimizer takes over.
constexpr int kNewtonPoints = 4;

// A replicate's minimization from its Newton point: the value and gradient there, and
// the replicate is done (no iteration, code 1) when the gradient passes the minimizer's
// stopping test with options' tolerance. Otherwise a further step with the same
// Hessian from the gradient just computed, at most kNewtonPoints points in all (each
// step cuts the gradient by about the Hessian's relative error, one part in the number
// of items); then the minimizer goes on from the lowest point reached.
MinimizerResult minimizeFromNewtonPoint(const Objective& objective, const NewtonStart::Step& step,
                                        const MinimizerOptions& options);

template <class GradientAt>
Symmetric2 differenceHessian(const GradientAt& gradientAt, const Vector2& x, const Vector2& g) {
  constexpr double kStep = 1.4901161193847656e-08;  // 2^-26, sqrt of the machine epsilon
  Vector2 columns[2];
  for (int j = 0; j < 2; ++j) {
    Vector2 moved = x;
    const double sign = x[j] >= 0.0 ? 1.0 : -1.0;
    moved[j] = x[j] + sign * (x[j] * sign > 1.0 ? x[j] * sign : 1.0) * kStep;
    const double step = moved[j] - x[j];  // the step actually taken
    const Vector2 gm = gradientAt(moved);
    columns[j] = Vector2{(gm[0] - g[0]) / step, (gm[1] - g[1]) / step};
  }
  return Symmetric2{columns[0][0], (columns[1][0] + columns[0][1]) * 0.5, columns[1][1]};
}

}  // namespace varnik
