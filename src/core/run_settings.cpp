/*
 * Sets a run's starting values in two steps: setDefaultSettings resets the record, then
 * setDefaultAbilityGrids fills each grid that the options do not mark as given. The reset replaces
 * the options, those marks included, so it must come before any options are read.
 */
#include "core/run_settings.h"

#include "core/checked_allocation.h"

namespace varnik {

namespace {

void buildDefaultGrid(const RunSettings& settings, AbilityGrid& grid) {
  grid.count = 25;
  grid.theta = allocateFloats(settings.io.allocationLimit, 25);
  grid.weight = allocateFloats(settings.io.allocationLimit, 25);
  for (int i = 0; i < 25; ++i) {
    // Multiples of 0.25 are exact in float: i = 0 gives -3, i = 12 gives 0, i = 24 gives 3.
    grid.theta[i] = static_cast<float>(i * 0.25 - 3.0);
    grid.weight[i] = 1.0f;
  }
}

}  // namespace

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
