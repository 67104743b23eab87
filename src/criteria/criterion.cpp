/*
 * Routes each request for a criterion to the framework template that sums it. An entry point first
 * checks that the blocks have curves and define the method, then forms the frame from the symmetry
 * and standardization options and the loss from its power. The method, and whether the power is 2,
 * pick one of four error types. The mapping from model to curves also lives here, and the
 * framework consults it block by block.
 */
#include "criteria/criterion.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "criteria/framework.h"

namespace varnik {

namespace criteria {

// The one place where the models join the framework.
const ModelCriterion* modelCriterion(ModelKind model) {
  switch (model) {
    case ModelKind::DR: return &kDichotomousCriterion;
    case ModelKind::GR: return &kGradedCriterion;
    case ModelKind::PC: return &kPartialCreditCriterion;
    case ModelKind::NR: return &kNominalCriterion;
    case ModelKind::MC: return &kMultipleChoiceCriterion;
    // These kinds give null. The framework dereferences the pointer untested, so defined() has to
    // rule them out before any sum starts.
    case ModelKind::None:
    case ModelKind::MX: break;
  }
  return nullptr;
}

}  // namespace criteria

namespace {

// Whether every block has its model's curves and defines the method; a caller asking
// for another is a programmer's mistake.
bool defined(const LinkingProblem& problem, Method method) {
  const std::vector<ItemBlock>& blocks = blocksOf(problem);
  // all_of is true for an empty range, so a problem without blocks needs its own test.
  const bool curves = !blocks.empty() && std::all_of(blocks.begin(), blocks.end(), [](const ItemBlock& block) {
    return criteria::modelCriterion(block.model) != nullptr;
  });
  const bool ok = curves && (method == Method::Haebara || stockingLordDefined(problem));
  // Where asserts are compiled out, the callers still get false and return NaN, or a term count of
  // 0.
  assert(ok);
  return ok;
}

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

criteria::Frame frameOf(const LinkingProblem& problem, const CriterionOptions& options,
                        Method method) {
  // Used only when standardizing: 20 dichotomous items give 20 for Haebara, while Stocking-Lord
  // has one squared difference per point and takes 1.
  const double terms =
      method == Method::Haebara ? static_cast<double>(criteria::termsPerPoint(problem)) : 1.0;
  return criteria::makeFrame(problem, options, terms);
}

}  // namespace

double criterionValue(const LinkingProblem& problem, const CriterionOptions& options, Method method,
                      const Vector2& x, const CriterionResources& resources) {
  if (!defined(problem, method)) return kUndefined;
  const criteria::Frame frame = frameOf(problem, options, method);
  const criteria::Loss loss(options.lossPower);
  // p = 2 takes the square's own sums, so that a run without LP computes as it always did.
  const bool robust = options.lossPower != 2.0;
  if (method == Method::Haebara) {
    if (robust) return criteria::frameValue<criteria::RobustHaebaraError>(problem, frame, x, loss, resources);
    return criteria::frameValue<criteria::HaebaraError>(problem, frame, x, loss, resources);
  }
  if (robust) return criteria::frameValue<criteria::RobustStockingLordError>(problem, frame, x, loss, resources);
  return criteria::frameValue<criteria::StockingLordError>(problem, frame, x, loss, resources);
}

Vector2 criterionGradient(const LinkingProblem& problem, const CriterionOptions& options,
                          Method method, const Vector2& x, const CriterionResources& resources) {
  // Costs a full combined pass; a caller that needs the value too should ask for both at once.
  return criterionValueAndGradient(problem, options, method, x, resources).gradient;
}

long long haebaraTermCount(const LinkingProblem& problem) {
  return defined(problem, Method::Haebara) ? criteria::termsPerPoint(problem) : 0;
}

ValueAndGradient criterionValueAndGradient(const LinkingProblem& problem,
                                           const CriterionOptions& options, Method method,
                                           const Vector2& x, const CriterionResources& resources) {
  if (!defined(problem, method)) {
    return ValueAndGradient{kUndefined, Vector2{kUndefined, kUndefined}};
  }
  const criteria::Frame frame = frameOf(problem, options, method);
  const criteria::Loss loss(options.lossPower);
  // Must match the test in criterionValue: at p = 2 the robust loss (e + eps) - eps equals e only
  // up to rounding, so a different choice here would break the bit-for-bit agreement.
  const bool robust = options.lossPower != 2.0;
  if (method == Method::Haebara) {
    if (robust) return criteria::frameBoth<criteria::RobustHaebaraError>(problem, frame, x, loss, resources);
    return criteria::frameBoth<criteria::HaebaraError>(problem, frame, x, loss, resources);
  }
  if (robust) return criteria::frameBoth<criteria::RobustStockingLordError>(problem, frame, x, loss, resources);
  return criteria::frameBoth<criteria::StockingLordError>(problem, frame, x, loss, resources);
}

}  // namespace varnik
