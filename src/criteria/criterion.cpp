#include "criteria/criterion.h"

#include <cassert>
#include <limits>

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
    case ModelKind::None: break;
  }
  return nullptr;
}

}  // namespace criteria

namespace {

// The model's criteria when the method is defined for it; a caller asking for
// another is a programmer's mistake.
const criteria::ModelCriterion* definedCriterion(ModelKind model, Method method) {
  const criteria::ModelCriterion* criterion = criteria::modelCriterion(model);
  const bool defined = criterion != nullptr &&
                       (method == Method::Haebara || modelFacts(model).hasStockingLord);
  assert(defined);
  return defined ? criterion : nullptr;
}

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double criterionValue(const LinkingProblem& problem, const CriterionOptions& options, Method method,
                      const Vector2& x, const CriterionResources& resources) {
  const criteria::ModelCriterion* criterion = definedCriterion(problem.model, method);
  if (criterion == nullptr) return kUndefined;
  return criterion->value(problem, options, method, x, resources);
}

Vector2 criterionGradient(const LinkingProblem& problem, const CriterionOptions& options,
                          Method method, const Vector2& x, const CriterionResources& resources) {
  return criterionValueAndGradient(problem, options, method, x, resources).gradient;
}

long long haebaraTermCount(const LinkingProblem& problem) {
  const criteria::ModelCriterion* criterion = definedCriterion(problem.model, Method::Haebara);
  return criterion == nullptr ? 0 : criterion->termsPerPoint(problem);
}

ValueAndGradient criterionValueAndGradient(const LinkingProblem& problem,
                                           const CriterionOptions& options, Method method,
                                           const Vector2& x, const CriterionResources& resources) {
  const criteria::ModelCriterion* criterion = definedCriterion(problem.model, method);
  if (criterion == nullptr) {
    return ValueAndGradient{kUndefined, Vector2{kUndefined, kUndefined}};
  }
  return criterion->valueAndGradient(problem, options, method, x, resources);
}

}  // namespace varnik
