// Throughput of the characteristic-curve criteria and of the local-minima search
// on a 60-item graded-response form with 5 categories and 41-point grids.
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVARNIK_BENCHMARK=ON -DVARNIK_TESTS=OFF
//   cmake --build build-bench -j4 && ./build-bench/varnik_benchmark
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "criteria/criterion.h"
#include "linking/curve_solutions.h"
#include "linking/jackknife.h"
#include "linking/moment_methods.h"
#include "linking/local_minima.h"
#include "numerics/quadrature.h"
#include "numerics/thread_pool.h"
#include "platform/thread_count.h"

namespace varnik {
namespace {

constexpr int kItems = 60;
constexpr int kCategories = 5;
constexpr int kGridPoints = 41;
// The Old Form is the New Form placed on the Old scale by these values.
constexpr double kTrueSlope = 1.1;
constexpr double kTrueIntercept = -0.3;

// 41 points from -4 to 4 in steps of 0.2 with normal weights (as ND 41 PN 0 1 4).
AbilityGrid normalGrid41() {
  AbilityGrid grid;
  grid.count = kGridPoints;
  grid.theta.resize(kGridPoints);
  grid.weight.resize(kGridPoints);
  normalGrid(grid.theta.data(), grid.weight.data(), kGridPoints, 0.0f, 1.0f, 4.0f);
  return grid;
}

// The records a search reads, as the reader would leave them.
struct GradedRun {
  LinkingProblem problem;
  CriteriaOptions criteria;
  RunOptions options;
  RunResults results;
  IoContext io;
  RandomSource random;
};

// Deterministic parameters: slopes 0.6 to 1.8, four ordered boundaries per item spread
// around a location.
std::unique_ptr<GradedRun> makeGradedRun() {
  auto run = std::make_unique<GradedRun>();
  GradedRun& s = *run;
  s.problem.model = ModelKind::GR;
  s.problem.itemCount = kItems;
  s.problem.maxCategories = kCategories;
  s.problem.categoryCount.assign(kItems, kCategories);
  s.problem.newForm.a.resize(kItems);
  s.problem.oldForm.a.resize(kItems);
  s.problem.newForm.b.assign(kItems * kCategories, 0.0f);
  s.problem.oldForm.b.assign(kItems * kCategories, 0.0f);
  s.problem.categoryWeights.resize(kItems * kCategories);
  for (int j = 0; j < kItems; ++j) {
    const double slope = 0.6 + 1.2 * ((j * 37) % kItems) / (kItems - 1.0);
    const double location = -2.0 + 4.0 * ((j * 23) % kItems) / (kItems - 1.0);
    s.problem.newForm.a[j] = static_cast<float>(slope);
    s.problem.oldForm.a[j] = static_cast<float>(slope / kTrueSlope);
    for (int k = 1; k < kCategories; ++k) {
      const double boundary = location + 0.6 * (k - 2.5);
      s.problem.newForm.b[j * kCategories + k] = static_cast<float>(boundary);
      s.problem.oldForm.b[j * kCategories + k] =
          static_cast<float>(kTrueSlope * boundary + kTrueIntercept);
    }
    for (int k = 0; k < kCategories; ++k) {
      s.problem.categoryWeights[j * kCategories + k] = static_cast<float>(k);
    }
  }
  s.problem.newGrid = normalGrid41();
  s.problem.oldGrid = normalGrid41();
  return run;
}

const Vector2 kPoint{1.05, -0.2};

const CriterionOptions& optionsOf(const GradedRun& run, Method method) {
  return run.criteria.of(method);
}

void criterionValueBenchmark(benchmark::State& state, Method method) {
  auto run = makeGradedRun();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        criterionValue(run->problem, optionsOf(*run, method), method, kPoint));
  }
  state.SetItemsProcessed(state.iterations());
}

void criterionGradientBenchmark(benchmark::State& state, Method method) {
  auto run = makeGradedRun();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        criterionGradient(run->problem, optionsOf(*run, method), method, kPoint));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(criterionValueBenchmark, HaebaraValue, Method::Haebara);
BENCHMARK_CAPTURE(criterionGradientBenchmark, HaebaraGradient, Method::Haebara);
BENCHMARK_CAPTURE(criterionValueBenchmark, StockingLordValue, Method::StockingLord);
BENCHMARK_CAPTURE(criterionGradientBenchmark, StockingLordGradient, Method::StockingLord);

// One whole search of 1000 start points (Haebara and Stocking-Lord from each),
// without history rows, from the same seed every time, on a pool of range(0)
// threads built once outside the timed loop. Wall-clock time, since the work is
// done on all threads, and the CPU time of all threads together; "speed-up" is the
// one-thread time over this one.
double oneThreadSearchSeconds = 0.0;

void localMinimaSearch1000(benchmark::State& state) {
  auto run = makeGradedRun();
  StringOutput console;
  run->io.console = &console;
  SearchOptions& search = run->options.search;
  search.centreSlope = 1.0;
  search.centreIntercept = 0.0;
  search.count = 1000;
  search.radius = 0.5;
  search.tolerance = 0.001;
  search.history = HistoryMode::None;
  StringOutput firstListing;
  run->io.listingFile = &firstListing;
  run->results.first =
      findFirstSolutions(run->problem, run->criteria, run->options,
                         run->results.moments, firstListing, run->io.warnings);
  ThreadPool threads(static_cast<int>(state.range(0)));
  double seconds = 0.0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    StringOutput listing;
    run->io.listingFile = &listing;
    run->random = RandomSource{RandomStream(), -20240611};
    run->results.search =
        runLocalMinimaSearch(run->problem, run->criteria, run->options,
                             run->results, run->io, run->random, threads);
    benchmark::DoNotOptimize(run->results.search);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  const double perSearch = seconds / static_cast<double>(state.iterations());
  if (state.range(0) == 1) oneThreadSearchSeconds = perSearch;
  if (oneThreadSearchSeconds > 0.0) state.counters["speed-up"] = oneThreadSearchSeconds / perSearch;
  state.counters["threads"] = static_cast<double>(threads.threadCount());
  state.SetItemsProcessed(state.iterations() * 1000);
}

// 1, 2, 4 and 8 threads and all this process may use.
void searchThreadCounts(benchmark::internal::Benchmark* benchmark) {
  const int all = availableCores();
  for (int count : {1, 2, 4, 8}) {
    if (count < all) benchmark->Arg(count);
  }
  benchmark->Arg(all);
}

BENCHMARK(localMinimaSearch1000)
    ->Apply(searchThreadCounts)
    ->ArgName("threads")
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// One run's computation on the form (moments, plug-in values, first solutions), then
// option JK on range(0) threads. "bound" is the target of the jackknife's time, 1.5 x
// one run's time x items / threads, and "of bound" the measured time over it.
double oneRunSeconds = 0.0;

void fullRun(benchmark::State& state) {
  auto run = makeGradedRun();
  double seconds = 0.0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    StringOutput listing;
    run->results.moments = computeMomentSolutions(run->problem, run->options.momentCategorySelection,
                                                  listing, run->io.warnings);
    listMomentSolutions(run->problem, run->criteria, run->results.moments, listing, run->io.warnings);
    run->results.first = findFirstSolutions(run->problem, run->criteria, run->options,
                                            run->results.moments, listing, run->io.warnings);
    benchmark::DoNotOptimize(run->results.first);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  oneRunSeconds = seconds / static_cast<double>(state.iterations());
}

void jackknife(benchmark::State& state) {
  auto run = makeGradedRun();
  StringOutput firstListing;
  run->results.moments = computeMomentSolutions(run->problem, run->options.momentCategorySelection,
                                                firstListing, run->io.warnings);
  run->results.first = findFirstSolutions(run->problem, run->criteria, run->options,
                                          run->results.moments, firstListing, run->io.warnings);
  ThreadPool threads(static_cast<int>(state.range(0)));
  const JackknifeInputs inputs{run->problem, run->options.momentCategorySelection, run->criteria,
                               Vector2{run->options.startSlope, run->options.startIntercept},
                               run->options.maxIterations};
  double seconds = 0.0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const JackknifeResults results = runJackknife(inputs, run->results, threads);
    StringOutput listing;
    listJackknife(results, false, listing);
    benchmark::DoNotOptimize(listing.text());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  const double perJackknife = seconds / static_cast<double>(state.iterations());
  state.counters["threads"] = static_cast<double>(threads.threadCount());
  if (oneRunSeconds > 0.0) {
    const double bound = 1.5 * oneRunSeconds * kItems / threads.threadCount();
    state.counters["bound_ms"] = 1000.0 * bound;
    state.counters["of_bound"] = perJackknife / bound;
  }
}

BENCHMARK(fullRun)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(jackknife)
    ->Apply(searchThreadCounts)
    ->ArgName("threads")
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnik

BENCHMARK_MAIN();
