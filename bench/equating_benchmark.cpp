// Cost of option EQ's tables: a 100-item New Form and a 100-item Old Form, both populations on
// 1000-point grids, one thread. True score: every raw score's theta by Newton's method and
// the Old Form's true score there; observed score: four Lord-Wingersky recursions (each form
// in each population) and the equipercentile table.
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVARNIK_BENCHMARK=ON -DVARNIK_TESTS=OFF
//   cmake --build build-bench -j4 && ./build-bench/varnik_equating_benchmark
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "core/linking_problem.h"
#include "equating/score_equating.h"
#include "equating/scored_form.h"
#include "numerics/quadrature.h"

namespace varnik {
namespace {

constexpr int kItems = 100;
constexpr int kGridPoints = 1000;
const LinkingSolution kConstants{1.1, -0.3};

// Spread parameters, the same every run: slopes 0.6 ... 1.8, locations -2 ... 2.
double spread(int j, int period, double low, double high) {
  return low + (high - low) * static_cast<double>((j * 37) % period) / (period - 1);
}

ScoredForm formOf(ModelKind model, int categories, double shift) {
  ScoredForm form;
  form.scaleConstant = 1.7;
  for (int j = 0; j < kItems; ++j) {
    ScoredItem item;
    item.model = model;
    item.categories = model == ModelKind::DR ? 2 : categories;
    item.slopes = {spread(j, 13, 0.6, 1.8)};
    const double center = spread(j, 17, -2.0, 2.0) + shift;
    if (model == ModelKind::DR) {
      item.locations = {center};
      item.asymptote = spread(j, 7, 0.1, 0.25);
    } else {
      for (int k = 1; k < categories; ++k) {
        item.locations.push_back(center + 0.8 * (k - 0.5 * categories));
      }
    }
    for (int k = 0; k < item.categories; ++k) item.scores.push_back(k);
    form.items.push_back(item);
  }
  return form;
}

AbilityGrid gridOf(int count) {
  AbilityGrid grid;
  grid.count = count;
  grid.theta.resize(static_cast<std::size_t>(count));
  grid.weight.resize(static_cast<std::size_t>(count));
  normalGrid(grid.theta.data(), grid.weight.data(), count, 0.0f, 1.0f, 4.0f);
  return grid;
}

void trueScoreTable(benchmark::State& state, ModelKind model, int categories) {
  const ScoredForm newForm = formOf(model, categories, 0.0);
  const ScoredForm oldForm = formOf(model, categories, -0.2);
  for (auto _ : state) {
    const TrueScoreRoots roots = solveTrueScores(newForm);
    std::vector<TrueScoreRow> rows = equateTrueScores(roots, oldForm, kConstants);
    benchmark::DoNotOptimize(rows.data());
  }
}

void observedScoreTable(benchmark::State& state, ModelKind model, int categories) {
  const ScoredForm newForm = formOf(model, categories, 0.0);
  const ScoredForm oldForm = formOf(model, categories, -0.2);
  const AbilityGrid grid = gridOf(kGridPoints);
  for (auto _ : state) {
    ObservedScoreTable table = equateObservedScores(newForm, oldForm, grid, grid, kConstants, 0.5);
    benchmark::DoNotOptimize(table.equated.data());
  }
}

BENCHMARK_CAPTURE(trueScoreTable, DR_3PL, ModelKind::DR, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(trueScoreTable, GR_4_categories, ModelKind::GR, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(trueScoreTable, PC_4_categories, ModelKind::PC, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(observedScoreTable, DR_3PL, ModelKind::DR, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(observedScoreTable, GR_4_categories, ModelKind::GR, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(observedScoreTable, PC_4_categories, ModelKind::PC, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnik

BENCHMARK_MAIN();
