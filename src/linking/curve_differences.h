// Option CD: the curves of the two forms compared after each method's transformation,
// and the guide's rules of thumb for the criteria applied to the run.
//
// Conventions (peers differ): the comparison runs from New to Old only, over the Old
// grid with its weights, whatever SY says, so that every method is measured on the same
// abilities. An item's difference is the root of the weighted mean, over the grid points
// and the item's curves (DR: the curve of a correct answer; the other models: every
// category's curve, as the Haebara criterion compares them), of the squared difference
// of the Old Form's curve and the transformed New Form's. The test characteristic
// curves' difference is the root of the weighted mean squared difference of the expected
// test scores (with the category weights of CW), defined where Stocking-Lord is.
#pragma once

#include <string>

#include "core/linking_problem.h"
#include "core/run_results.h"
#include "criteria/criterion.h"
#include "platform/platform.h"

namespace varnik {

class ThreadPool;

// Root mean square differences in probability that the guide calls worth a look and a
// misfit of the forms, for the Haebara criterion per direction.
constexpr double kHaebaraLookAt = 0.05;
constexpr double kHaebaraMisfit = 0.1;
// The Stocking-Lord difference in score points worth a look, as a fraction of the
// largest possible score.
constexpr double kStockingLordLookAt = 0.01;
// The Haebara and Stocking-Lord scales' largest gap over abilities -2 ... 2 worth a look.
constexpr double kMethodGapLookAt = 0.1;
// The items a note names.
constexpr int kNamedItems = 3;

// Every figure of option CD for the final summary's solutions in results; the notes
// only where the criteria are standardized and no grid weight is negative, since
// the rules of thumb mean nothing otherwise. Items are split over the threads; each
// figure has the bits of a serial run.
CurveDifferences computeCurveDifferences(const LinkingProblem& problem,
                                         const CriteriaOptions& criteria,
                                         const RunResults& results,
                                         const CriterionResources& resources);

// The listing's section, after the final summary.
void listCurveDifferences(const LinkingProblem& problem, const CurveDifferences& differences,
                          TextOutput& listing);

// The label of item j (from 0) in the listing: its identifier with ID blocks, #0001 otherwise.
std::string itemLabel(const LinkingProblem& problem, int item);

}  // namespace varnik
