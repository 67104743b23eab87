#include "equating/equating_run.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>

#include "core/model_facts.h"
#include "equating/score_equating.h"
#include "linking/jackknife.h"
#include "linking/transformed_parameters.h"
#include "numerics/thread_pool.h"

namespace varnik {

namespace {

ScoredItem scoredItem(const LinkingProblem& problem, const Form& form, int j,
                      const float* weights) {
  const ModelKind model = problem.model;
  const std::size_t item = static_cast<std::size_t>(j);
  const std::size_t row = item * rowStride(model, problem.maxCategories);
  ScoredItem scored;
  scored.model = model;
  if (model == ModelKind::DR) {
    scored.categories = 2;
    scored.slopes = {form.a[item]};
    scored.locations = {form.b[item]};
    scored.asymptote = form.c[item];
    scored.scores = {0.0, 1.0};
    return scored;
  }
  const int K = problem.categoryCount[item];
  scored.categories = K;
  if (model == ModelKind::NR) {
    for (int k = 0; k < K; ++k) {
      scored.slopes.push_back(form.a[row + static_cast<std::size_t>(k)]);
      scored.locations.push_back(form.b[row + static_cast<std::size_t>(k)]);
    }
  } else {
    // GR boundaries and PC steps sit in columns 1 ... K - 1 in either layout.
    scored.slopes = {form.a[item]};
    for (int k = 1; k < K; ++k) scored.locations.push_back(form.b[row + static_cast<std::size_t>(k)]);
  }
  for (int k = 0; k < K; ++k) {
    scored.scores.push_back(weights != nullptr ? static_cast<double>(weights[k]) : k);
  }
  return scored;
}

template <class WeightsOf>
ScoredForm scoredForm(const LinkingProblem& problem, const Form& form,
                      WeightsOf&& weightsOf) {
  ScoredForm scored;
  scored.scaleConstant = problem.scaleConstant;
  scored.items.reserve(static_cast<std::size_t>(problem.itemCount));
  for (int j = 0; j < problem.itemCount; ++j) {
    scored.items.push_back(scoredItem(problem, form, j, weightsOf(j)));
  }
  return scored;
}

}  // namespace

LinkingMethod defaultEquatingMethod(ModelKind model) {
  return modelFacts(model).hasStockingLord ? LinkingMethod::StockingLord : LinkingMethod::Haebara;
}

EquatedForms equatedForms(const LinkingProblem& problem, const LinkingProblem& wholeNew,
                          const LinkingProblem& wholeOld, const EquatingOptions& options) {
  const bool weighted = modelFacts(problem.model).hasCategoryWeights;
  const std::size_t columns = static_cast<std::size_t>(problem.maxCategories);
  auto linkedRow = [&](std::size_t j) -> const float* {
    return weighted ? problem.categoryWeights.data() + j * columns : nullptr;
  };
  EquatedForms forms;
  if (wholeNew.itemCount == 0 || wholeOld.itemCount == 0) {
    auto rows = [&](int j) { return linkedRow(static_cast<std::size_t>(j)); };
    forms.newForm = scoredForm(problem, problem.newForm, rows);
    forms.oldForm = scoredForm(problem, problem.oldForm, rows);
    return forms;
  }
  forms.whole = true;
  std::unordered_map<std::string, std::size_t> linked;
  for (std::size_t j = 0; j < problem.newForm.identifiers.size(); ++j) {
    linked.emplace(problem.newForm.identifiers[j], j);
  }
  // An item CW does not number takes the weights CW gives such items, column by column;
  // columns beyond those keep their default k.
  std::vector<float> other(static_cast<std::size_t>(std::max(wholeNew.maxCategories, wholeOld.maxCategories)));
  for (std::size_t k = 0; k < other.size(); ++k) {
    other[k] = k < options.otherItemWeights.size() ? options.otherItemWeights[k] : static_cast<float>(k);
  }
  auto byIdentifier = [&](const LinkingProblem& whole) {
    return [&](int j) -> const float* {
      if (!weighted) return nullptr;
      auto found = linked.find(whole.newForm.identifiers[static_cast<std::size_t>(j)]);
      return found != linked.end() ? linkedRow(found->second) : other.data();
    };
  };
  forms.newForm = scoredForm(wholeNew, wholeNew.newForm, byIdentifier(wholeNew));
  forms.oldForm = scoredForm(wholeOld, wholeOld.oldForm, byIdentifier(wholeOld));
  return forms;
}

namespace {

// A solution equating can use: finite constants with a slope other than 0.
bool usable(const LinkingSolution& solution) {
  return std::isfinite(solution.slope) && std::isfinite(solution.intercept) && solution.slope != 0.0;
}
bool usable(const std::optional<LinkingSolution>& solution) { return solution && usable(*solution); }

struct Tables {
  std::vector<TrueScoreRow> trueScores;
  std::optional<ObservedScoreTable> observed;
};

Tables tablesAt(const EquatingInputs& inputs, const TrueScoreRoots& roots,
                const LinkingSolution& constants) {
  Tables tables;
  const EquatingOptions& options = inputs.options;
  if (options.trueScore) tables.trueScores = equateTrueScores(roots, inputs.forms.oldForm, constants);
  if (options.observedScore) {
    tables.observed = equateObservedScores(inputs.forms.newForm, inputs.forms.oldForm,
                                           inputs.problem.newGrid, inputs.problem.oldGrid, constants,
                                           options.newPopulationWeight);
  }
  return tables;
}

std::vector<double> trueValues(const std::vector<TrueScoreRow>& rows) {
  std::vector<double> values;
  for (const TrueScoreRow& row : rows) values.push_back(row.equated);
  return values;
}

// The SE of each row over the replicates (replicate-major values).
std::vector<double> rowErrors(const std::vector<std::vector<double>>& replicates, std::size_t rows) {
  std::vector<double> errors(rows);
  std::vector<double> values(replicates.size());
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t i = 0; i < replicates.size(); ++i) values[i] = replicates[i][r];
    errors[r] = jackknifeStatistic(values).error;
  }
  return errors;
}

// Each used replicate of the method equated at its own constants, side by side on the
// threads (each into its own slot), then the SE of every row in replicate order.
void addJackknifeErrors(const EquatingInputs& inputs, const TrueScoreRoots& roots,
                        MethodEquating& method, ThreadPool& threads) {
  const MethodJackknife& jackknife =
      inputs.results.jackknife->methods[static_cast<std::size_t>(method.method)];
  std::vector<LinkingSolution> constants;
  for (const Replicate& replicate : jackknife.replicates) {
    if (replicate.status == Replicate::Status::Used && usable(replicate.solution)) {
      constants.push_back(replicate.solution);
    }
  }
  method.replicatesUsed = static_cast<int>(constants.size());
  std::vector<std::vector<double>> trueScores(constants.size()), observed(constants.size());
  threads.parallelFor(static_cast<int>(constants.size()), [&](int i) {
    const Tables tables = tablesAt(inputs, roots, constants[static_cast<std::size_t>(i)]);
    trueScores[static_cast<std::size_t>(i)] = trueValues(tables.trueScores);
    if (tables.observed) observed[static_cast<std::size_t>(i)] = tables.observed->equated;
  });
  if (inputs.options.trueScore) method.trueErrors = rowErrors(trueScores, method.trueScores.size());
  if (inputs.options.observedScore) {
    method.observedErrors = rowErrors(observed, method.observed->equated.size());
  }
}

}  // namespace

EquatingResults runEquating(const EquatingInputs& inputs, ThreadPool& threads) {
  const EquatingOptions& options = inputs.options;
  const EquatedForms& forms = inputs.forms;
  EquatingResults results;
  results.wholeForms = forms.whole;
  results.newItems = static_cast<int>(forms.newForm.items.size());
  results.oldItems = static_cast<int>(forms.oldForm.items.size());
  const ScoreLimits newRaw = rawScoreRange(forms.newForm);
  const ScoreLimits oldRaw = rawScoreRange(forms.oldForm);
  results.newLowest = static_cast<int>(std::ceil(newRaw.lower));
  results.newHighest = static_cast<int>(std::floor(newRaw.upper));
  results.oldLowest = static_cast<int>(std::ceil(oldRaw.lower));
  results.oldHighest = static_cast<int>(std::floor(oldRaw.upper));
  results.newLowerAsymptotes = lowerAsymptoteSum(forms.newForm);
  results.oldLowerAsymptotes = lowerAsymptoteSum(forms.oldForm);
  for (const ScoredForm* form : {&forms.newForm, &forms.oldForm}) {
    for (const ScoredItem& item : form->items) results.nominalItems |= item.model == ModelKind::NR;
  }
  results.synthetic1 = options.newPopulationWeight;
  results.synthetic2 = 1.0 - options.newPopulationWeight;

  // The thetas of the New Form's scores do not depend on the constants.
  const TrueScoreRoots roots = options.trueScore ? solveTrueScores(forms.newForm) : TrueScoreRoots{};
  for (LinkingMethod which : options.methods) {
    const std::optional<LinkingSolution> solution =
        finalSolution(inputs.problem.model, inputs.results, which);
    if (!usable(solution)) {
      results.notApplied.push_back(which);
      continue;
    }
    MethodEquating method;
    method.method = which;
    method.constants = *solution;
    Tables tables = tablesAt(inputs, roots, method.constants);
    method.trueScores = std::move(tables.trueScores);
    method.observed = std::move(tables.observed);
    if (method.observed) {
      const ObservedScoreTable& observed = *method.observed;
      const std::vector<double>& f = observed.newForm.synthetic;
      const std::vector<double>& g = observed.oldForm.synthetic;
      std::vector<double> newScores(f.size()), oldScores(g.size());
      for (std::size_t x = 0; x < f.size(); ++x) newScores[x] = observed.newForm.lowest + static_cast<double>(x);
      for (std::size_t y = 0; y < g.size(); ++y) oldScores[y] = observed.oldForm.lowest + static_cast<double>(y);
      method.newMoments = scoreMoments(newScores, f);
      method.observedMoments = scoreMoments(observed.equated, f);
      method.oldMoments = scoreMoments(oldScores, g);
      if (method.trueScores.size() == f.size()) {
        method.trueMoments = scoreMoments(trueValues(method.trueScores), f);
      }
    }
    if (inputs.results.jackknife) addJackknifeErrors(inputs, roots, method, threads);
    results.methods.push_back(std::move(method));
  }
  return results;
}

}  // namespace varnik
