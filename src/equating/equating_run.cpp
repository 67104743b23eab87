#include "equating/equating_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <unordered_map>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/run_error.h"
#include "equating/score_equating.h"
#include "linking/jackknife.h"
#include "linking/transformed_parameters.h"
#include "numerics/thread_pool.h"

namespace varnik {

namespace {

// The most rows a table may have, and the farthest raw score from 0.
constexpr int kMostRawScores = 100000;
constexpr double kFarthestRawScore = 1e9;

// Where item i of a block keeps its values in the form's arrays (and its category weights,
// which follow b's layout).
struct ItemPlace {
  ModelKind model;
  std::size_t a, b, c;
};

ItemPlace placeOf(const ItemBlock& block, int i) {
  const ItemEntries entries = itemEntries(block);
  const std::size_t at = static_cast<std::size_t>(i);
  return ItemPlace{block.model, block.aOffset + at * entries.a, block.bOffset + at * entries.b,
                   block.cOffset + at * entries.c};
}

// An item as equating sees it, by its own block's model; weights: its category weights
// (GR and PC), or null for the scores 0 ... K - 1.
ScoredItem scoredItem(const Form& form, const ItemPlace& place, int categories,
                      const float* weights) {
  const ModelKind model = place.model;
  // The reader refuses EQ for an MC run; an MC item among others is refused here.
  if (model != ModelKind::DR && model != ModelKind::GR && model != ModelKind::PC &&
      model != ModelKind::NR) {
    failDataReading(kEquatingMcText);
  }
  ScoredItem scored;
  scored.model = model;
  if (model == ModelKind::DR) {
    scored.categories = 2;
    scored.slopes = {form.a[place.a]};
    scored.locations = {form.b[place.b]};
    scored.asymptote = form.c[place.c];
    scored.scores = {0.0, 1.0};
    return scored;
  }
  const int K = categories;
  scored.categories = K;
  if (model == ModelKind::NR) {
    for (int k = 0; k < K; ++k) {
      scored.slopes.push_back(form.a[place.a + static_cast<std::size_t>(k)]);
      scored.locations.push_back(form.b[place.b + static_cast<std::size_t>(k)]);
    }
  } else {
    // GR boundaries and PC steps sit in columns 1 ... K - 1 in either layout.
    scored.slopes = {form.a[place.a]};
    for (int k = 1; k < K; ++k) scored.locations.push_back(form.b[place.b + static_cast<std::size_t>(k)]);
  }
  for (int k = 0; k < K; ++k) {
    scored.scores.push_back(weights != nullptr ? static_cast<double>(weights[k]) : k);
  }
  return scored;
}

// The category weights of item i of a block of the problem, or null where its model has none.
const float* weightsOf(const LinkingProblem& problem, const ItemBlock& block, int i) {
  if (!modelFacts(block.model).hasCategoryWeights || problem.categoryWeights.empty()) return nullptr;
  return problem.categoryWeights.data() + placeOf(block, i).b;
}

// Every item of a form, block by block. weightsFor(block, i, j) gives item j's weights.
template <class WeightsFor>
ScoredForm scoredForm(const LinkingProblem& problem, const Form& form, WeightsFor&& weightsFor) {
  ScoredForm scored;
  scored.scaleConstant = problem.scaleConstant;
  scored.items.reserve(static_cast<std::size_t>(problem.itemCount));
  for (const ItemBlock& block : form.blocks) {
    for (int i = 0; i < block.itemCount; ++i) {
      const int j = block.firstItem + i;
      scored.items.push_back(scoredItem(form, placeOf(block, i),
                                        problem.categoryCount[static_cast<std::size_t>(j)],
                                        weightsFor(block, i, j)));
    }
  }
  return scored;
}

}  // namespace

LinkingMethod defaultEquatingMethod(ModelKind model) {
  return modelFacts(model).hasStockingLord ? LinkingMethod::StockingLord : LinkingMethod::Haebara;
}

EquatedForms equatedForms(const LinkingProblem& problem, const LinkingProblem& wholeNew,
                          const LinkingProblem& wholeOld, const EquatingOptions& options) {
  EquatedForms forms;
  if (wholeNew.itemCount == 0 || wholeOld.itemCount == 0) {
    auto linkedWeights = [&](const ItemBlock& block, int i, int) { return weightsOf(problem, block, i); };
    forms.newForm = scoredForm(problem, problem.newForm, linkedWeights);
    forms.oldForm = scoredForm(problem, problem.oldForm, linkedWeights);
    return forms;
  }
  forms.whole = true;
  // A linked item keeps its weights; find it by its identifier.
  std::unordered_map<std::string, const float*> linked;
  for (const ItemBlock& block : problem.newForm.blocks) {
    for (int i = 0; i < block.itemCount; ++i) {
      const std::size_t j = static_cast<std::size_t>(block.firstItem + i);
      if (j < problem.newForm.identifiers.size()) {
        linked.emplace(problem.newForm.identifiers[j], weightsOf(problem, block, i));
      }
    }
  }
  // An item CW does not number takes the weights CW gives such items, column by column;
  // columns beyond those keep their default k.
  std::vector<float> other(static_cast<std::size_t>(std::max(wholeNew.maxCategories, wholeOld.maxCategories)));
  for (std::size_t k = 0; k < other.size(); ++k) {
    other[k] = k < options.otherItemWeights.size() ? options.otherItemWeights[k] : static_cast<float>(k);
  }
  auto byIdentifier = [&](const Form& whole) {
    return [&](const ItemBlock& block, int, int j) -> const float* {
      if (!modelFacts(block.model).hasCategoryWeights) return nullptr;
      auto found = linked.find(whole.identifiers[static_cast<std::size_t>(j)]);
      return found != linked.end() ? found->second : other.data();
    };
  };
  forms.newForm = scoredForm(wholeNew, wholeNew.newForm, byIdentifier(wholeNew.newForm));
  forms.oldForm = scoredForm(wholeOld, wholeOld.oldForm, byIdentifier(wholeOld.oldForm));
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

// A table has a row per raw score, and the observed-score recursion an entry per raw
// score for every item at every point: category weights with a range too wide for that
// end the run here rather than in hours or out of memory.
void requireTableSize(const ScoreLimits& raw, const char* form) {
  if (raw.upper - raw.lower <= kMostRawScores && std::fabs(raw.lower) <= kFarthestRawScore &&
      std::fabs(raw.upper) <= kFarthestRawScore) {
    return;
  }
  char text[400];
  std::snprintf(text, sizeof text,
                "\nEQ gives a row for each raw score, but the %s Form's raw scores run from %g to %g,"
                "\nmore than %d rows. Give category weights (CW) of a smaller range, or leave out EQ.\n",
                form, raw.lower, raw.upper, kMostRawScores);
  failRun(text);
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
  requireTableSize(newRaw, "New");
  requireTableSize(oldRaw, "Old");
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
        finalSolution(stockingLordDefined(inputs.problem), inputs.results, which);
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
