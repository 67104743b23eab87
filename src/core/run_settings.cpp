#include "core/run_settings.h"

#include <limits>
#include <new>

#include "core/run_error.h"

namespace varnik {

namespace {

[[noreturn]] void failMemory() {
  failRun(kNoMemoryText);
}

template <typename T>
std::vector<T> allocateChecked(const RunSettings& settings, std::size_t count) {
  if (count > settings.allocationLimit / sizeof(T)) failMemory();
  try {
    return std::vector<T>(count, T(0));
  } catch (const std::bad_alloc&) {
    failMemory();
  }
}

void buildDefaultGrid(const RunSettings& settings, AbilityGrid& grid) {
  grid.count = 25;
  grid.theta = allocateFloats(settings, 25);
  grid.weight = allocateFloats(settings, 25);
  for (int i = 0; i < 25; ++i) {
    grid.theta[i] = static_cast<float>(i * 0.25 - 3.0);
    grid.weight[i] = 1.0f;
  }
}

}  // namespace

std::vector<int> allocateInts(const RunSettings& settings, std::size_t count) {
  return allocateChecked<int>(settings, count);
}

std::vector<float> allocateFloats(const RunSettings& settings, std::size_t count) {
  return allocateChecked<float>(settings, count);
}

std::size_t checkedProduct(std::size_t count1, std::size_t count2) {
  if (count1 != 0 && count2 > std::numeric_limits<std::size_t>::max() / count1) failMemory();
  return count1 * count2;
}

std::size_t checkedSum(std::size_t count1, std::size_t count2) {
  if (count2 > std::numeric_limits<std::size_t>::max() - count1) failMemory();
  return count1 + count2;
}

void requireStorage(const RunSettings& settings, std::size_t count) {
  static_assert(sizeof(float) == sizeof(int), "one element size for both kinds");
  if (count > settings.allocationLimit / sizeof(float)) failMemory();
}

void setDefaultSettings(RunSettings& settings) {
  settings.problem.itemCount = 0;
  settings.problem.maxCategories = 0;
  settings.problem.newLayoutLC = false;
  settings.problem.oldLayoutLC = false;
  settings.problem.scaleConstant = 1.7f;
  settings.identified = IdentifiedItems{};
  settings.options = RunOptions{};
  settings.results = RunResults{};
  settings.haebaraOptions = CriterionOptions{Symmetry::Both, true};
  settings.stockingLordOptions = CriterionOptions{Symmetry::NewToOld, true};
}

void setDefaultAbilityGrids(RunSettings& settings) {
  if (!settings.options.given.newGrid) buildDefaultGrid(settings, settings.problem.newGrid);
  if (!settings.options.given.oldGrid) buildDefaultGrid(settings, settings.problem.oldGrid);
}

}  // namespace varnik
