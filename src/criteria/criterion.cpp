/*
 * Routes each criterion call to the functions of the problem's model. criterionValue and
 * criterionValueAndGradient look the model up through definedCriterion, which also checks that the
 * method applies, and turn a null answer into NaN; criterionGradient relies on the combined call.
 * No state is kept between calls.
 */
#include "criteria/criterion.h"

#include <cassert>
#include <limits>

#include "core/model_facts.h"
#include "criteria/framework.h"

namespace varnik {

namespace {

// The one place where the models join the framework.
const criteria::ModelCriterion* modelCriterion(ModelKind model) {
  switch (model) {
    case ModelKind::DR: return &criteria::kDichotomousCriterion;
    case ModelKind::GR: return &criteria::kGradedCriterion;
    case ModelKind::PC: return &criteria::kPartialCreditCriterion;
    case ModelKind::NR: return &criteria::kNominalCriterion;
    case ModelKind::MC: return &criteria::kMultipleChoiceCriterion;
    case ModelKind::None: break;
  }
  return nullptr;
}

// The model's criteria when the method is defined for it; a caller asking for
// another is a programmer's mistake.
const criteria::ModelCriterion* definedCriterion(ModelKind model, Method method) {
  const criteria::ModelCriterion* criterion = modelCriterion(model);
  // The null test comes first, so modelFacts is not asked about a model without criteria. Haebara
  // needs only an entry; Stocking-Lord also needs hasStockingLord.
  const bool defined = criterion != nullptr &&
                       (method == Method::Haebara || modelFacts(model).hasStockingLord);
  assert(defined);
  // With NDEBUG the assert is gone, and the null reaches the callers.
  return defined ? criterion : nullptr;
}

// NaN cannot pass for a result, whereas 0 would read as a perfect match of the curves.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double criterionValue(const LinkingProblem& problem, const CriterionOptions& options, Method method,
                      const Vector2& x) {
  const criteria::ModelCriterion* criterion = definedCriterion(problem.model, method);
  if (criterion == nullptr) return kUndefined;
  return criterion->value(problem, options, method, x);
}

Vector2 criterionGradient(const LinkingProblem& problem, const CriterionOptions& options,
                          Method method, const Vector2& x) {
  // The value is computed too and dropped, so a caller that needs both saves a pass by using the
  // combined call itself.
  return criterionValueAndGradient(problem, options, method, x).gradient;
}

ValueAndGradient criterionValueAndGradient(const LinkingProblem& problem,
                                           const CriterionOptions& options, Method method,
                                           const Vector2& x) {
  const criteria::ModelCriterion* criterion = definedCriterion(problem.model, method);
  if (criterion == nullptr) {
    return ValueAndGradient{kUndefined, Vector2{kUndefined, kUndefined}};
  }
  return criterion->valueAndGradient(problem, options, method, x);
}

}  // namespace varnik
