/*
 * Measures how far the two forms' curves stay apart after each linking method's transformation,
 * and lists the figures. The computation first collects the final solution of each method, then
 * fills one row per item by evaluating the Haebara criterion on a problem holding that item alone,
 * then one figure per method for the test curves. Notes are written last, because they rank the
 * items by the finished rows. NaN marks a figure that does not exist from the computation through
 * to the listing, where it is printed as a dash.
 */
#include "linking/curve_differences.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <vector>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/run_options.h"
#include "linking/jackknife.h"
#include "linking/transformed_parameters.h"
#include "numerics/thread_pool.h"

namespace varnik {

namespace {

// NaN fails every finiteness test and ordered comparison, so an undefined figure drops out of the
// ranking, triggers no note and prints as a dash.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();
// Indexed by LinkingMethod cast to an integer, so the order here must follow that enumeration. The
// listing prints the names in 13-character columns, which "Stocking-Lord" fills exactly.
constexpr const char* kMethodNames[kLinkingMethodCount] = {"Mean/Mean", "Mean/Sigma", "Haebara",
                                                           "Stocking-Lord"};

// The root of a weighted mean square; undefined where negative weights made it negative.
double rootOf(double meanSquare) {
  // The test is written so that a NaN mean square also takes the undefined branch.
  return meanSquare >= 0.0 ? std::sqrt(meanSquare) : kUndefined;
}

bool hasNegativeWeight(const AbilityGrid& grid) {
  for (int i = 0; i < grid.count; ++i) {
    if (grid.weight[static_cast<std::size_t>(i)] < 0.0f) return true;
  }
  return false;
}

// The expected test score's largest value: each item's largest category weight (items of
// a model without weights: 1).
double largestScore(const LinkingProblem& problem) {
  // For example, two unweighted items and one item with category weights 0, 1, 2 give 1 + 1 + 2 =
  // 4.
  double score = 0.0;
  for (const ItemBlock& block : blocksOf(problem)) {
    // All three conditions must hold before the weights are read: the model has category counts,
    // it does not have a slope per category, and the run has weights at all.
    const bool weighted = modelFacts(block.model).readsCategoryCounts &&
                          !modelFacts(block.model).slopesPerCategory &&
                          !problem.categoryWeights.empty();
    // Category weights are laid out like the b parameters, so the block's b offset and stride also
    // locate an item's row of weights.
    const std::size_t stride = itemEntries(block).b;
    for (int i = 0; i < block.itemCount; ++i) {
      if (!weighted) {
        score += 1.0;
        continue;
      }
      const std::size_t row = block.bOffset + static_cast<std::size_t>(i) * stride;
      const int j = block.firstItem + i;
      // Starting from the first weight instead of 0 keeps the result right when all of an item's
      // weights are negative.
      float largest = problem.categoryWeights[row];
      for (int c = 1; c < problem.categoryCount[static_cast<std::size_t>(j)]; ++c) {
        largest = std::max(largest, problem.categoryWeights[row + c]);
      }
      score += largest;
    }
  }
  return score;
}

// " The items that differ most there: #0003 (0.2101), ...": the largest differences of
// the method, ties in item order.
std::string namedItems(const LinkingProblem& problem, const CurveDifferences& differences,
                       LinkingMethod method) {
  const std::size_t m = static_cast<std::size_t>(method);
  std::vector<int> order;
  for (int j = 0; j < problem.itemCount; ++j) {
    // Undefined values must be left out before sorting: a NaN would break the strict ordering that
    // the comparison has to provide.
    if (std::isfinite(differences.items[static_cast<std::size_t>(j)][m])) order.push_back(j);
  }
  std::stable_sort(order.begin(), order.end(), [&](int first, int second) {
    return differences.items[static_cast<std::size_t>(first)][m] >
           differences.items[static_cast<std::size_t>(second)][m];
  });
  if (order.empty()) return "";
  std::string text = " The items whose curves differ most there: ";
  const std::size_t shown = std::min<std::size_t>(order.size(), kNamedItems);
  for (std::size_t i = 0; i < shown; ++i) {
    char value[64];
    std::snprintf(value, sizeof value, " (%.4f)",
                  differences.items[static_cast<std::size_t>(order[i])][m]);
    text += (i == 0 ? "" : ", ") + itemLabel(problem, order[i]) + value;
  }
  return text + ".";
}

// The per-direction root mean square of a criterion value with SY's directions.
double perDirectionRoot(double value, const CriterionOptions& options) {
  // With both directions the value is halved before the root is taken: 0.0128 becomes 0.0064, a
  // root of 0.08, which lies between the two Haebara thresholds.
  return rootOf(options.symmetry == Symmetry::Both ? value / 2.0 : value);
}

// Needs the item rows of differences to be complete, since each note ends with the items that
// stand out in one method's column. The criteria are evaluated again here with the run's own
// options, unlike the figures in the table.
void addNotes(const LinkingProblem& problem, const CriteriaOptions& criteria,
              const std::array<std::optional<LinkingSolution>, kLinkingMethodCount>& solutions,
              const CriterionResources& resources, CurveDifferences& differences) {
  if (hasNegativeWeight(problem.oldGrid) || hasNegativeWeight(problem.newGrid)) return;
  const std::optional<LinkingSolution>& haebara =
      solutions[static_cast<std::size_t>(LinkingMethod::Haebara)];
  const std::optional<LinkingSolution>& stockingLord =
      solutions[static_cast<std::size_t>(LinkingMethod::StockingLord)];
  char text[400];
  if (haebara && criteria.haebara.standardize) {
    const double value = criterionValue(problem, criteria.haebara, Method::Haebara,
                                        Vector2{haebara->slope, haebara->intercept}, resources);
    const double root = perDirectionRoot(value, criteria.haebara);
    // An undefined root compares false and so gives no note.
    if (root > kHaebaraLookAt) {
      std::snprintf(text, sizeof text,
                    "The Haebara criterion at its solution, %.6g, is a root mean square difference"
                    " of %.4f between the curves, above %g: %s.",
                    value, root, root > kHaebaraMisfit ? kHaebaraMisfit : kHaebaraLookAt,
                    root > kHaebaraMisfit ? "the forms do not fit one transformation"
                                          : "look at the common items");
      differences.notes.push_back(text + namedItems(problem, differences, LinkingMethod::Haebara));
    }
  }
  if (stockingLord && criteria.stockingLord.standardize) {
    const double value =
        criterionValue(problem, criteria.stockingLord, Method::StockingLord,
                       Vector2{stockingLord->slope, stockingLord->intercept}, resources);
    const double root = perDirectionRoot(value, criteria.stockingLord);
    const double score = largestScore(problem);
    // The threshold grows with the test: a largest score of 40 puts it at 0.4 score points.
    if (root > kStockingLordLookAt * score) {
      std::snprintf(text, sizeof text,
                    "The Stocking-Lord criterion at its solution, %.6g, is a root mean square"
                    " difference of %.4f score points between the test characteristic curves,"
                    " above 1%% of the largest possible score %g: look at the items.",
                    value, root, score);
      differences.notes.push_back(text +
                                  namedItems(problem, differences, LinkingMethod::StockingLord));
    }
  }
  // This note compares the two solutions directly, so it needs both of them but no criterion
  // value. For slopes 1.00 and 1.03 and intercepts 0.10 and 0.05, the gap is 0.05 + 2 * 0.03 =
  // 0.11, just above the threshold.
  if (haebara && stockingLord) {
    // Over -2 ... 2 the two scales A theta + B differ most at an end.
    const double gap = std::fabs(haebara->intercept - stockingLord->intercept) +
                       2.0 * std::fabs(haebara->slope - stockingLord->slope);
    if (gap > kMethodGapLookAt) {
      std::snprintf(text, sizeof text,
                    "The Haebara and Stocking-Lord solutions differ by up to %.4f over the"
                    " abilities from -2 to 2, above %g: the items disagree in a way the test"
                    " score hides; try the linking without the items whose curves differ most.",
                    gap, kMethodGapLookAt);
      differences.notes.push_back(text + namedItems(problem, differences, LinkingMethod::Haebara));
    }
  }
}

// The format must take exactly one double, and blank must be as wide as its output, or the columns
// shift.
void putValue(TextOutput& listing, const char* format, const char* blank, double value) {
  if (std::isfinite(value)) {
    listing.print(format, value);
  } else {
    listing.put(blank);
  }
}

}  // namespace

std::string itemLabel(const LinkingProblem& problem, int item) {
  if (!problem.newForm.identifiers.empty()) {
    return problem.newForm.identifiers[static_cast<std::size_t>(item)];
  }
  // Numbers are padded to four digits but not cut: item 0 gives #0001 and item 12344 gives #12345.
  char label[16];
  std::snprintf(label, sizeof label, "#%04d", item + 1);
  return label;
}

CurveDifferences computeCurveDifferences(const LinkingProblem& problem,
                                         const CriteriaOptions& criteria,
                                         const RunResults& results,
                                         const CriterionResources& resources) {
  const bool stockingLord = stockingLordDefined(problem);
  std::array<std::optional<LinkingSolution>, kLinkingMethodCount> solutions;
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    // A method without a final solution stays empty here, and its whole column becomes undefined.
    solutions[static_cast<std::size_t>(m)] =
        finalSolution(stockingLordDefined(problem), results, static_cast<LinkingMethod>(m));
  }
  // Built afresh instead of copied from criteria, so the run's symmetry and loss power do not
  // enter the table.
  const CriterionOptions newToOld{Symmetry::NewToOld, true};
  CurveDifferences differences;
  // All rows exist before the tasks start. Each task writes only row j, so the tasks need no lock
  // and their order does not matter.
  differences.items.assign(static_cast<std::size_t>(problem.itemCount), {});
  auto itemTask = [&](int j) {
    const LinkingProblem alone = withItemAlone(problem, j);
    std::array<double, 4>& row = differences.items[static_cast<std::size_t>(j)];
    for (int m = 0; m < kLinkingMethodCount; ++m) {
      const std::optional<LinkingSolution>& solution = solutions[static_cast<std::size_t>(m)];
      // The resources are not passed on, because this call may already be running inside
      // parallelFor on the same pool.
      row[static_cast<std::size_t>(m)] =
          solution ? rootOf(criterionValue(alone, newToOld, Method::Haebara,
                                           Vector2{solution->slope, solution->intercept}))
                   : kUndefined;
    }
  };
  if (resources.threads != nullptr) {
    resources.threads->parallelFor(problem.itemCount, itemTask);
  } else {
    for (int j = 0; j < problem.itemCount; ++j) itemTask(j);
  }
  // Runs after the item tasks have finished, on the calling thread, so the criterion may use the
  // resources itself.
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const std::optional<LinkingSolution>& solution = solutions[static_cast<std::size_t>(m)];
    differences.testCurves[static_cast<std::size_t>(m)] =
        solution && stockingLord
            ? rootOf(criterionValue(problem, newToOld, Method::StockingLord,
                                    Vector2{solution->slope, solution->intercept}, resources))
            : kUndefined;
  }
  addNotes(problem, criteria, solutions, resources, differences);
  return differences;
}

void listCurveDifferences(const LinkingProblem& problem, const CurveDifferences& differences,
                          TextOutput& listing) {
  // Dropping to 3 columns leaves out Stocking-Lord only because it is the last method in the
  // enumeration.
  const int methods = stockingLordDefined(problem) ? 4 : 3;
  listing.put("\n\n===[Curve Differences by Methods]===\n");
  listing.put("\nWeighted root mean square differences between the Old Form's curves and the New");
  listing.put("\nForm's put on the Old scale by each method, over the Old Form's grid with its");
  listing.put("\nweights: for an item its curves (DR: of a correct answer; otherwise of every");
  listing.put("\ncategory), for TCC the expected test scores.\n");
  listing.put("\nItem          ");
  for (int m = 0; m < methods; ++m) listing.print(" %13s", kMethodNames[m]);
  for (int j = 0; j < problem.itemCount; ++j) {
    // The width is a minimum: a label longer than 14 characters is printed in full and pushes its
    // row to the right.
    listing.print("\n%-14s", itemLabel(problem, j).c_str());
    for (int m = 0; m < methods; ++m) {
      putValue(listing, " %13.6f", "             -",
               differences.items[static_cast<std::size_t>(j)][static_cast<std::size_t>(m)]);
    }
  }
  if (methods == 4) {
    listing.put("\nTCC           ");
    for (int m = 0; m < methods; ++m) {
      putValue(listing, " %13.6f", "             -",
               differences.testCurves[static_cast<std::size_t>(m)]);
    }
  }
  for (const std::string& note : differences.notes) listing.print("\n\nNote: %s", note.c_str());
}

}  // namespace varnik
