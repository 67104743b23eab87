// Option EQ as a stage of the run: the forms to equate built from what was read, the
// tables at each named method's constants, and with JK their errors from the replicates.
#pragma once

#include <string>
#include <vector>

#include "core/equating_results.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "core/run_results.h"
#include "equating/scored_form.h"

namespace varnik {

class ThreadPool;

// The forms EQ equates: with ID blocks every item of both files (wholeNew's newForm,
// wholeOld's oldForm; items not linked take the weights CW gives items it does not name),
// otherwise the linked items of the problem. Each item keeps its model; NR categories
// score 0 ... K - 1 in their order, GR and PC categories their CW weights (default k).
struct EquatedForms {
  ScoredForm newForm;
  ScoredForm oldForm;
  bool whole = false;
};
EquatedForms equatedForms(const LinkingProblem& problem, const LinkingProblem& wholeNew,
                          const LinkingProblem& wholeOld, const EquatingOptions& options);

struct EquatingInputs {
  const LinkingProblem& problem;
  const EquatedForms& forms;
  const EquatingOptions& options;
  const RunResults& results;  // the final solutions and, with JK, the replicates
};

// Every table EQ asks for; a method without a usable solution is listed in notApplied.
EquatingResults runEquating(const EquatingInputs& inputs, ThreadPool& threads);

// The method EQ takes without one named: Stocking-Lord where the model has it, else Haebara.
LinkingMethod defaultEquatingMethod(ModelKind model);

}  // namespace varnik
