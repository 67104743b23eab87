#include "support/problem_builder.h"

#include <algorithm>
#include <cassert>

#include "core/io_context.h"
#include "core/model_facts.h"
#include "core/run_options.h"
#include "input/model_section.h"

namespace varnik::testing {

LinkingProblem makeProblem(ModelKind model, int itemCount,
                           const std::vector<int>& categoryCounts) {
  LinkingProblem problem;
  problem.model = model;
  problem.itemCount = itemCount;
  // What the model section leaves: a count per item, zero unless NC gives one.
  problem.categoryCount.assign(static_cast<std::size_t>(itemCount), 0);
  if (modelFacts(model).readsCategoryCounts) {
    assert(categoryCounts.size() == static_cast<std::size_t>(itemCount));
    problem.categoryCount = categoryCounts;
    problem.maxCategories = *std::max_element(categoryCounts.begin(), categoryCounts.end());
  }
  // The store as the reader leaves it once the items are read: forms of full size,
  // default category weights.
  const std::size_t limit = IoContext{}.allocationLimit;
  allocateItemStore(problem, limit);
  padForm(problem, problem.newForm);
  padForm(problem, problem.oldForm);
  RunOptions options;
  allocateCategoryOptions(problem, options, limit);
  return problem;
}

}  // namespace varnik::testing
