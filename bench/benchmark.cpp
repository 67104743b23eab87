// Cost of the characteristic-curve criteria against the exponentials they cannot
// avoid, of whole runs on large graded-response problems, and of the local-minima
// search and the jackknife on all threads.
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVARNIK_BENCHMARK=ON -DVARNIK_TESTS=OFF
//   cmake --build build-bench -j4 && ./build-bench/varnik_benchmark
//   ./build-bench/varnik_benchmark --write_whole_runs=DIR   writes the whole runs' control files
//   (and the jackknife's) for timing the program itself
//
// Criteria: each model's forms (60 items, 5 categories, MC 4 observed categories and
// category 0, 41-point grids), the run's default options (Haebara both directions,
// Stocking-Lord New to Old), the target curves kept as in a run, one thread. Beside
// each, a bare loop of exactly the exponentials the call must make (one per placed
// curve: item, boundary or category, per point of each direction in use) with the
// same arguments, compiled with the same flags; the table at the end gives each
// call's time over that loop's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/item_blocks.h"
#include "criteria/criterion.h"
#include "criteria/target_curves.h"
#include "driver/program.h"
#include "driver/run_settings.h"
#include "linking/curve_solutions.h"
#include "linking/html_report.h"
#include "linking/jackknife.h"
#include "linking/local_minima.h"
#include "linking/moment_methods.h"
#include "numerics/quadrature.h"
#include "numerics/thread_pool.h"
#include "platform/memory_file_system.h"
#include "platform/thread_count.h"

namespace varnik {
namespace {

constexpr int kItems = 60;
constexpr int kCategories = 5;
constexpr int kGridPoints = 41;
// The Old Form is the New Form placed on the Old scale by these values.
constexpr double kTrueSlope = 1.1;
constexpr double kTrueIntercept = -0.3;
// Where the criteria are evaluated.
const Vector2 kPoint{1.05, -0.2};

// count points from -4 to 4 with normal weights (as ND count PN 0 1 4).
AbilityGrid normalGridOf(int count) {
  AbilityGrid grid;
  grid.count = count;
  grid.theta.resize(static_cast<std::size_t>(count));
  grid.weight.resize(static_cast<std::size_t>(count));
  normalGrid(grid.theta.data(), grid.weight.data(), count, 0.0f, 1.0f, 4.0f);
  return grid;
}

// Deterministic spreads over the items: slopes 0.6 to 1.8, locations -2 to 2.
double slopeOf(int j) { return 0.6 + 1.2 * ((j * 37) % kItems) / (kItems - 1.0); }
double locationOf(int j) { return -2.0 + 4.0 * ((j * 23) % kItems) / (kItems - 1.0); }

// A problem as the reader would leave it; the Old Form is the New Form placed by
// (kTrueSlope, kTrueIntercept), and unless exact then moved a little, so that no
// criterion has an exact zero.
LinkingProblem makeProblem(ModelKind model, bool exact = false) {
  LinkingProblem p;
  p.model = model;
  p.itemCount = kItems;
  const bool dichotomous = model == ModelKind::DR;
  p.maxCategories = dichotomous ? 1 : model == ModelKind::MC ? kCategories - 1 : kCategories;
  p.categoryCount.assign(kItems, dichotomous ? 0 : p.maxCategories);
  const int stride = model == ModelKind::MC ? p.maxCategories + 1 : p.maxCategories;
  const std::size_t entries = static_cast<std::size_t>(kItems) * stride;
  const bool slopePerCategory = model == ModelKind::NR || model == ModelKind::MC;
  for (Form* form : {&p.newForm, &p.oldForm}) {
    form->a.assign(slopePerCategory ? entries : kItems, 0.0f);
    form->b.assign(dichotomous ? kItems : entries, 0.0f);
    if (dichotomous || model == ModelKind::MC) form->c.assign(dichotomous ? kItems : entries, 0.0f);
  }
  for (int j = 0; j < kItems; ++j) {
    const double slope = slopeOf(j);
    const double location = locationOf(j);
    const double moved = exact ? 0.0 : 0.05 * ((j % 5) - 2);
    switch (model) {
      case ModelKind::DR:
        p.newForm.a[j] = static_cast<float>(slope);
        p.newForm.b[j] = static_cast<float>(location);
        p.newForm.c[j] = p.oldForm.c[j] = static_cast<float>(0.05 + 0.15 * (j % 4) / 3.0);
        p.oldForm.a[j] = static_cast<float>(slope / kTrueSlope);
        p.oldForm.b[j] = static_cast<float>(kTrueSlope * location + kTrueIntercept + moved);
        break;
      case ModelKind::GR:
      case ModelKind::PC:
        p.newForm.a[j] = static_cast<float>(slope);
        p.oldForm.a[j] = static_cast<float>(slope / kTrueSlope);
        for (int k = 1; k < kCategories; ++k) {
          // GR: ordered boundaries; PC: steps around the location.
          const double b = location + (model == ModelKind::GR ? 0.6 : 0.4) * (k - 2.5);
          p.newForm.b[j * stride + k] = static_cast<float>(b);
          p.oldForm.b[j * stride + k] =
              static_cast<float>(kTrueSlope * b + kTrueIntercept + moved);
        }
        break;
      default:
        for (int h = 0; h < stride; ++h) {
          const double a = slope * (h - 0.5 * (stride - 1)) / stride;
          const double b = location * a + 0.3 * ((h * 7 + j) % 5 - 2);
          const std::size_t at = static_cast<std::size_t>(j) * stride + h;
          p.newForm.a[at] = static_cast<float>(a);
          p.newForm.b[at] = static_cast<float>(b);
          p.oldForm.a[at] = static_cast<float>(a / kTrueSlope);
          p.oldForm.b[at] = static_cast<float>(b - kTrueIntercept * a / kTrueSlope + moved);
          if (model == ModelKind::MC && h > 0) {
            p.newForm.c[at] = p.oldForm.c[at] = static_cast<float>(1.0 / p.maxCategories);
          }
        }
        break;
    }
  }
  if (model == ModelKind::GR || model == ModelKind::PC) {
    p.categoryWeights.resize(entries);
    for (std::size_t at = 0; at < entries; ++at) {
      p.categoryWeights[at] = static_cast<float>(at % static_cast<std::size_t>(stride));
    }
  }
  p.newGrid = normalGridOf(kGridPoints);
  p.oldGrid = normalGridOf(kGridPoints);
  p.newForm.blocks = singleModelBlocks(p);
  p.oldForm.blocks = p.newForm.blocks;
  return p;
}

// The mixed problem: the DR problem's 60 items, then the first kMixedGraded items of the
// GR problem, a block each.
constexpr int kMixedGraded = 20;

LinkingProblem gradedPart() {
  LinkingProblem p = makeProblem(ModelKind::GR);
  p.itemCount = kMixedGraded;
  return p;
}

LinkingProblem makeMixedProblem() {
  const LinkingProblem dr = makeProblem(ModelKind::DR);
  const LinkingProblem gr = gradedPart();
  LinkingProblem p = dr;
  p.model = ModelKind::MX;
  p.itemCount = dr.itemCount + gr.itemCount;
  p.maxCategories = gr.maxCategories;
  p.categoryCount.insert(p.categoryCount.end(), gr.categoryCount.begin(),
                         gr.categoryCount.begin() + gr.itemCount);
  const std::size_t rows = static_cast<std::size_t>(gr.itemCount) * static_cast<std::size_t>(gr.maxCategories);
  for (Form* form : {&p.newForm, &p.oldForm}) {
    const Form& from = form == &p.newForm ? gr.newForm : gr.oldForm;
    form->a.insert(form->a.end(), from.a.begin(), from.a.begin() + gr.itemCount);
    form->b.insert(form->b.end(), from.b.begin(), from.b.begin() + static_cast<std::ptrdiff_t>(rows));
  }
  // The DR items' rows in b carry no weights.
  p.categoryWeights.assign(dr.newForm.b.size(), 0.0f);
  p.categoryWeights.insert(p.categoryWeights.end(), gr.categoryWeights.begin(),
                           gr.categoryWeights.begin() + static_cast<std::ptrdiff_t>(rows));
  std::vector<ItemBlock> blocks = {dr.newForm.blocks.at(0), gr.newForm.blocks.at(0)};
  blocks[1].firstItem = dr.itemCount;
  blocks[1].itemCount = gr.itemCount;
  packBlocks(blocks);
  p.newForm.blocks = blocks;
  p.oldForm.blocks = blocks;
  return p;
}

// The arguments of the exponentials a call of the method makes at x: the placed curves
// of each direction in use, per grid point, in the order the criteria take them.
std::vector<double> exponentArguments(const LinkingProblem& p, Method method, const Vector2& x) {
  if (p.model == ModelKind::MX) {
    // The mixed problem's parts, one after the other: the same exponentials.
    std::vector<double> z = exponentArguments(makeProblem(ModelKind::DR), method, x);
    const std::vector<double> graded = exponentArguments(gradedPart(), method, x);
    z.insert(z.end(), graded.begin(), graded.end());
    return z;
  }
  const double A = x[0];
  const double B = x[1];
  const double D = p.scaleConstant;
  const int stride = p.model == ModelKind::MC ? p.maxCategories + 1 : p.maxCategories;
  std::vector<double> z;
  for (bool newToOld : {true, false}) {
    if (!newToOld && method == Method::StockingLord) continue;
    const AbilityGrid& grid = newToOld ? p.oldGrid : p.newGrid;
    const Form& form = newToOld ? p.newForm : p.oldForm;
    for (int i = 0; i < grid.count; ++i) {
      const double theta = grid.theta[i];
      for (int j = 0; j < p.itemCount; ++j) {
        const int row = j * stride;
        switch (p.model) {
          case ModelKind::DR:
          case ModelKind::GR: {
            const double a = form.a[j];
            const double negDSlope = newToOld ? -D * (a / A) : -D * (A * a);
            const int boundaries = p.model == ModelKind::DR ? 1 : p.categoryCount[j] - 1;
            for (int k = 0; k < boundaries; ++k) {
              const double b = p.model == ModelKind::DR ? form.b[j] : form.b[row + k + 1];
              const double location = newToOld ? A * b + B : (b - B) / A;
              z.push_back(negDSlope * (theta - location));
            }
            break;
          }
          case ModelKind::PC: {
            const double a = form.a[j];
            const double u = newToOld ? theta - B : A * theta + B;
            double stepSum = 0.0;
            for (int k = 0; k < p.categoryCount[j]; ++k) {
              if (k > 0) stepSum += form.b[row + k];
              const double m = (k + 1) * D * a;
              z.push_back((newToOld ? m / A : m) * u - D * a * stepSum);
            }
            break;
          }
          default: {
            const int count = p.categoryCount[j] + (p.model == ModelKind::MC ? 1 : 0);
            for (int h = 0; h < count; ++h) {
              const double ah = form.a[row + h];
              const double bh = form.b[row + h];
              z.push_back(newToOld ? ah / A * theta + (bh - B * (ah / A))
                                   : A * ah * theta + (B * ah + bh));
            }
            break;
          }
        }
      }
    }
  }
  return z;
}

enum class Call { Value, Gradient, Both, ValueComputedTargets, Exponentials };

const char* modelName(ModelKind model) {
  switch (model) {
    case ModelKind::DR: return "DR";
    case ModelKind::GR: return "GR";
    case ModelKind::PC: return "PC";
    case ModelKind::NR: return "NR";
    case ModelKind::MC: return "MC";
    case ModelKind::MX: return "MX";
    case ModelKind::None: break;
  }
  return "none";
}

void criterionCall(benchmark::State& state, ModelKind model, Method method, Call call) {
  const LinkingProblem problem = model == ModelKind::MX ? makeMixedProblem() : makeProblem(model);
  const TargetCurves targets(problem);
  // The run's default options of the method.
  const CriterionOptions options = CriteriaOptions{}.of(method);
  const CriterionResources kept{&targets, nullptr};
  const std::vector<double> arguments = exponentArguments(problem, method, kPoint);
  for (auto _ : state) {
    switch (call) {
      case Call::Value:
        benchmark::DoNotOptimize(criterionValue(problem, options, method, kPoint, kept));
        break;
      case Call::Gradient:
        benchmark::DoNotOptimize(criterionGradient(problem, options, method, kPoint, kept));
        break;
      case Call::Both:
        benchmark::DoNotOptimize(
            criterionValueAndGradient(problem, options, method, kPoint, kept));
        break;
      case Call::ValueComputedTargets:
        benchmark::DoNotOptimize(criterionValue(problem, options, method, kPoint));
        break;
      case Call::Exponentials: {
        double sum = 0.0;
        for (double z : arguments) sum += std::exp(z);
        benchmark::DoNotOptimize(sum);
        break;
      }
    }
  }
  state.counters["exp"] = static_cast<double>(arguments.size());
}

const char* callName(Call call) {
  switch (call) {
    case Call::Value: return "value";
    case Call::Gradient: return "gradient";
    case Call::Both: return "value+gradient";
    case Call::ValueComputedTargets: return "value, targets per call";
    case Call::Exponentials: return "bare exp loop";
  }
  return "";
}

std::string criterionBenchmarkName(ModelKind model, Method method, Call call) {
  return std::string("criterion/") + modelName(model) + "/" +
         (method == Method::Haebara ? "Haebara" : "StockingLord") + "/" + callName(call);
}

// The least time of the repetitions: on a shared machine the run least disturbed
// by other work.
double smallest(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

void registerCriterionBenchmarks() {
  const struct {
    ModelKind model;
    Method method;
  } criteria[] = {{ModelKind::DR, Method::Haebara}, {ModelKind::DR, Method::StockingLord},
                  {ModelKind::GR, Method::Haebara}, {ModelKind::GR, Method::StockingLord},
                  {ModelKind::PC, Method::Haebara}, {ModelKind::PC, Method::StockingLord},
                  {ModelKind::NR, Method::Haebara}, {ModelKind::MC, Method::Haebara},
                  {ModelKind::MX, Method::Haebara}, {ModelKind::MX, Method::StockingLord}};
  for (const auto& c : criteria) {
    for (Call call : {Call::Exponentials, Call::Value, Call::Gradient, Call::Both,
                      Call::ValueComputedTargets}) {
      benchmark::RegisterBenchmark(criterionBenchmarkName(c.model, c.method, call).c_str(),
                                   criterionCall, c.model, c.method, call)
          ->ComputeStatistics("min", smallest)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

// ---- Whole runs ----

// A control file of a GR problem with items items of 5 categories and points-point
// normal grids for both forms: parameters as in makeProblem, no search.
std::string wholeRunControlFile(int items, int points) {
  std::string text = "/* GR " + std::to_string(items) + " items x " + std::to_string(points) +
                     " grid points */\nMO GR\nNI " + std::to_string(items) + "\nNC AL 5\n";
  char line[160];
  for (int form = 0; form < 2; ++form) {
    text += form == 0 ? "NE IS DI\n" : "OL IS DI\n";
    for (int j = 0; j < items; ++j) {
      const double slope = 0.6 + 1.2 * ((j * 37) % items) / (items - 1.0);
      const double location = -2.0 + 4.0 * ((j * 23) % items) / (items - 1.0);
      const double a = form == 0 ? slope : slope / kTrueSlope;
      std::snprintf(line, sizeof line, "%.5f", a);
      text += line;
      for (int k = 1; k < kCategories; ++k) {
        const double b = location + 0.6 * (k - 2.5);
        const double placed = form == 0 ? b : kTrueSlope * b + kTrueIntercept + 0.01 * (j % 3);
        std::snprintf(line, sizeof line, " %.5f", placed);
        text += line;
      }
      text += "\n";
    }
  }
  text += "ND " + std::to_string(points) + " PN 0.0 1.0 4.0\n";
  text += "OD " + std::to_string(points) + " PN 0.0 1.0 4.0\n";
  text += "BY\n";
  return text;
}

long long fixedClock() { return 1700000000LL; }

// One whole run in memory, on range(2) threads (0: all this process may use).
void wholeRun(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const int points = static_cast<int>(state.range(1));
  const std::string control = wholeRunControlFile(items, points);
  const int threads = state.range(2) == 0 ? availableCores() : static_cast<int>(state.range(2));
  const std::string threadText = std::to_string(threads);
  for (auto _ : state) {
    MemoryFileSystem files;
    files.add("run.inp", control);
    StringOutput console;
    StringInput noInput("");
    Platform platform{console, noInput, files, &fixedClock};
    platform.threadSetting = threadText.c_str();
    benchmark::DoNotOptimize(runProgram({"run.inp", "run.out"}, platform));
  }
  state.counters["threads"] = threads;
}

// A whole run with JK on all threads: replicates from the full solutions, or with
// range(2) = 1 from the start point (option JF; about 17 minutes at 2000 x 1000 on an
// idle 15-core machine).
void wholeJackknife(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const int points = static_cast<int>(state.range(1));
  std::string control = wholeRunControlFile(items, points);
  control.insert(control.rfind("BY\n"), state.range(2) == 1 ? "JK\nJF\n" : "JK\n");
  const std::string threadText = std::to_string(availableCores());
  for (auto _ : state) {
    MemoryFileSystem files;
    files.add("run.inp", control);
    StringOutput console;
    StringInput noInput("");
    Platform platform{console, noInput, files, &fixedClock};
    platform.threadSetting = threadText.c_str();
    benchmark::DoNotOptimize(runProgram({"run.inp", "run.out"}, platform));
  }
}

BENCHMARK(wholeJackknife)
    ->ArgNames({"items", "points", "fromScratch"})
    ->Args({500, 41, 0})
    ->Args({500, 41, 1})
    ->Args({2000, 41, 0})
    ->Args({2000, 1000, 0})
    ->Args({2000, 1000, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(wholeRun)
    ->ArgNames({"items", "points", "threads"})
    ->Args({100, 1000, 1})
    ->Args({100, 1000, 0})
    ->Args({500, 1000, 1})
    ->Args({500, 1000, 0})
    ->Args({2000, 1000, 1})
    ->Args({2000, 1000, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- The search and the jackknife ----

// The records of a run on the 60-item GR form placed exactly (makeProblem), with the
// run's default options, as the reader would leave them, and the results of its one link.
struct GradedRun : RunSettings {
  RunResults results;
};

std::unique_ptr<GradedRun> makeGradedRun() {
  auto run = std::make_unique<GradedRun>();
  run->problem = makeProblem(ModelKind::GR, true);
  return run;
}

// One whole search of 1000 start points (Haebara and Stocking-Lord from each) on the
// form above, without history rows, from the same seed every time, on a pool of range(0)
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
  // The target curves kept, as a run keeps them.
  const TargetCurves targets(run->problem);
  run->results.first =
      findFirstSolutions(run->problem, run->criteria, run->options, run->results.moments,
                         firstListing, run->io.warnings, CriterionResources{&targets, nullptr});
  ThreadPool threads(static_cast<int>(state.range(0)));
  double seconds = 0.0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    StringOutput listing;
    run->io.listingFile = &listing;
    run->random = RandomSource{RandomStream(), -20240611};
    run->results.search =
        runLocalMinimaSearch(run->problem, run->criteria, run->options, run->results, run->io,
                             run->random, threads, nullptr, &targets);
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

// Reading ID files of range(0) common items with EX leaving out all but one of them and
// IG grouping range(1) of them one by one: the reader's lookups, not the linking of the
// one item left, make the time. Each EX and IG word costs one lookup.
void identifiedReading(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const int groups = static_cast<int>(state.range(1));
  std::string parameters;
  for (int j = 0; j < items; ++j) {
    parameters += "I" + std::to_string(j) + " 1 " + std::to_string((j % 7) * 0.1) + " 0.2\n";
  }
  std::string control = "MO DR NI 1 NE ID new.par OL ID old.par\n";
  for (int g = 0; g < groups; ++g) {
    control += "IG G" + std::to_string(g) + " I" + std::to_string(g + 1) + " /\n";
  }
  control += "EX";
  for (int j = 1; j < items; ++j) control += " I" + std::to_string(j);
  control += " /\nBY\n";
  for (auto _ : state) {
    MemoryFileSystem files;
    files.add("run.inp", control);
    files.add("new.par", parameters);
    files.add("old.par", parameters);
    StringOutput console;
    StringInput noInput("");
    Platform platform{console, noInput, files, &fixedClock};
    platform.threadSetting = "1";
    if (runProgram({"run.inp", "run.out"}, platform) != 0) state.SkipWithError("run failed");
  }
}

BENCHMARK(identifiedReading)
    ->ArgNames({"items", "groups"})
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Args({100000, 0})
    ->Args({100000, 20000})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(fullRun)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(jackknife)
    ->Apply(searchThreadCounts)
    ->ArgName("threads")
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// ---- The HTML report ----

// The 60-item GR form repeated to items items, on the 41-point grids.
LinkingProblem repeatedGradedProblem(int items) {
  const LinkingProblem base = makeProblem(ModelKind::GR);
  LinkingProblem p = base;
  p.itemCount = items;
  p.categoryCount.assign(static_cast<std::size_t>(items), base.maxCategories);
  const std::size_t stride = static_cast<std::size_t>(base.maxCategories);
  for (Form* form : {&p.newForm, &p.oldForm}) {
    const Form& from = form == &p.newForm ? base.newForm : base.oldForm;
    form->a.clear();
    form->b.clear();
    for (int j = 0; j < items; ++j) {
      const std::size_t source = static_cast<std::size_t>(j % kItems);
      form->a.push_back(from.a[source]);
      form->b.insert(form->b.end(), from.b.begin() + source * stride,
                     from.b.begin() + (source + 1) * stride);
    }
  }
  p.categoryWeights.clear();
  for (int j = 0; j < items; ++j) {
    p.categoryWeights.insert(p.categoryWeights.end(), base.categoryWeights.begin(),
                             base.categoryWeights.begin() + stride);
  }
  p.newForm.blocks = singleModelBlocks(p);
  p.oldForm.blocks = p.newForm.blocks;
  return p;
}

// Option HR's page of a 2000-item GR run with JK on range(0) threads: the records are those of
// such a run (solutions near the true ones, one replicate per item and method, a few
// flagged), so that only the page is timed; "MB" is its size.
void htmlReport2000(benchmark::State& state) {
  const int items = 2000;
  const LinkingProblem problem = repeatedGradedProblem(items);
  RunOptions options;
  options.given.htmlReport = true;
  const CriteriaOptions criteria;
  RunResults results;
  results.moments.meanMean = LinkingSolution{1.09, -0.29};
  results.moments.meanSigma = LinkingSolution{1.11, -0.31};
  results.first.haebara.slope = results.first.stockingLord.slope = kTrueSlope;
  results.first.haebara.intercept = results.first.stockingLord.intercept = kTrueIntercept;
  JackknifeResults jackknife;
  jackknife.itemCount = items;
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    MethodJackknife& method = jackknife.methods[static_cast<std::size_t>(m)];
    method.defined = true;
    method.full = LinkingSolution{kTrueSlope, kTrueIntercept};
    for (int j = 0; j < items; ++j) {
      Replicate replicate;
      replicate.status = Replicate::Status::Used;
      replicate.solution = LinkingSolution{kTrueSlope + 1e-4 * ((j * 7) % 11 - 5),
                                           kTrueIntercept + 1e-4 * ((j * 5) % 13 - 6)};
      method.replicates.push_back(replicate);
      method.flags.push_back(j % 500 == 0);
    }
    method.used = items;
  }
  results.jackknife = std::move(jackknife);
  ThreadPool threads(static_cast<int>(state.range(0)));
  const TargetCurves targets(problem, TargetCurves::kDefaultBudget, &threads);
  const CriterionResources resources{&targets, &threads};
  IoContext io;
  io.controlFileName = "gr_2000_jk.inp";
  io.listingFileName = "gr_2000_jk.inp.out";
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string page =
        htmlReportText(RunRecordsView{problem, options, criteria, results, 1, resources}, io);
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["threads"] = static_cast<double>(threads.threadCount());
}

BENCHMARK(htmlReport2000)
    ->Apply(searchThreadCounts)
    ->ArgName("threads")
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// ---- Ratios ----

// Prints as the console reporter does, and keeps each criterion call's time per
// iteration, for the table of ratios to the bare exponential loops.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "min") {
        times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
  }

  void printRatios() const {
    std::printf("\nCriterion calls over the bare loop of their exponentials (same arguments):\n");
    std::printf("%-26s %10s %10s %10s %16s\n", "criterion", "value", "gradient",
                "value+grad", "value, per call");
    for (const auto& entry : times_) {
      const std::string& name = entry.first;
      const std::string suffix = "/bare exp loop";
      if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      const std::string stem = name.substr(0, name.size() - suffix.size());
      const double bare = entry.second;
      const auto ratio = [&](const char* call) {
        const auto found = times_.find(stem + "/" + call);
        return found == times_.end() || bare <= 0.0 ? 0.0 : found->second / bare;
      };
      std::printf("%-26s %10.2f %10.2f %10.2f %16.2f\n", stem.substr(10).c_str(), ratio("value"),
                  ratio("gradient"), ratio("value+gradient"), ratio("value, targets per call"));
    }
    printMixedExpectation();
  }

  // The mixed problem's ratio expected from its parts: the DR and GR ratios weighted by
  // the exponentials each part makes (60 DR items, 20 GR items of 4 boundaries).
  void printMixedExpectation() const {
    const double drShare = 60.0 / (60.0 + 20.0 * (kCategories - 1));
    for (const char* method : {"Haebara", "StockingLord"}) {
      const auto ratioOf = [&](const char* model, const char* call) {
        const std::string stem = std::string("criterion/") + model + "/" + method;
        const auto bare = times_.find(stem + "/bare exp loop");
        const auto found = times_.find(stem + "/" + call);
        if (bare == times_.end() || found == times_.end() || bare->second <= 0.0) return 0.0;
        return found->second / bare->second;
      };
      if (ratioOf("MX", "value") == 0.0) continue;
      std::printf("%-26s", ("MX/" + std::string(method) + " from DR, GR").c_str());
      for (const char* call : {"value", "gradient", "value+gradient", "value, targets per call"}) {
        const double expected = drShare * ratioOf("DR", call) + (1.0 - drShare) * ratioOf("GR", call);
        std::printf(std::string(call).size() > 15 ? " %16.2f" : " %10.2f", expected);
      }
      std::printf("\n");
    }
  }

private:
  std::map<std::string, double> times_;
};

// Writes the whole runs' control files into dir, for runs of the program itself.
// gr_Nx1000.inp for 100 to 5000 items, and for the jackknife gr_Nx41_jk.inp and
// gr_Nx1000_jk.inp (option JK) for 250 to 2000 items.
bool writeWholeRuns(const std::string& dir) {
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream out(dir + "/" + name);
    out << text;
    if (!out) return false;
    std::printf("%s/%s\n", dir.c_str(), name.c_str());
    return true;
  };
  for (int items : {100, 500, 1000, 2000, 5000}) {
    if (!write("gr_" + std::to_string(items) + "x1000.inp", wholeRunControlFile(items, 1000))) {
      return false;
    }
  }
  for (int items : {250, 500, 1000, 2000}) {
    for (int points : {41, 1000}) {
      std::string text = wholeRunControlFile(items, points);
      text.insert(text.rfind("BY\n"), "JK\n");
      const std::string name =
          "gr_" + std::to_string(items) + "x" + std::to_string(points) + "_jk.inp";
      if (!write(name, text)) return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace varnik

int main(int argc, char** argv) {
  const char* kWrite = "--write_whole_runs=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kWrite, std::strlen(kWrite)) == 0) {
      return varnik::writeWholeRuns(argv[i] + std::strlen(kWrite)) ? 0 : 1;
    }
  }
  varnik::registerCriterionBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  varnik::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
