/*
 * Checks that a problem whose items are cut into two blocks gives bit for bit the results of the
 * same items in one block, and that taking items out slices the blocks correctly. A helper lays
 * the one-block problem out again as two blocks, copying the item rows and category weights to the
 * new widths. The parameterized tests then run both layouts through the criteria, the moment
 * methods and the first solutions, for each of the five models. The last test starts from the
 * split layout and removes items until a block is empty.
 */
#include "core/item_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "criteria/criterion.h"
#include "criteria/criterion_builder.h"
#include "criteria/target_curves.h"
#include "linking/curve_solutions.h"
#include "linking/moment_methods.h"
#include "platform/platform.h"

namespace varnik::testing {
namespace {

// The same items in two blocks of the problem's model, items [0, k) and [k, n), each
// laid out by its own widest item: the second block's offsets, and both blocks' row
// strides where the items' category counts differ, are not those of the one block.
LinkingProblem splitInTwo(const LinkingProblem& one, int k) {
  // Row j of the source is found at j times the row width, without an offset, so `one` must hold a
  // single block that starts at item 0. With k between 1 and itemCount - 1 neither half is empty.
  const ItemBlock& whole = one.newForm.blocks.at(0);
  std::vector<ItemBlock> blocks(2, whole);
  blocks[0].itemCount = k;
  blocks[1].firstItem = k;
  blocks[1].itemCount = one.itemCount - k;
  for (ItemBlock& block : blocks) {
    block.maxCategories = 1;
    for (int i = 0; i < block.itemCount; ++i) {
      block.maxCategories = std::max(block.maxCategories, one.categoryCount[block.firstItem + i]);
    }
  }
  // Item counts and widths have to be final here, because the offsets follow from them. The loops
  // below append rows in this same block order, which is what makes the data land at those
  // offsets.
  packBlocks(blocks);
  const ItemEntries from = itemEntries(whole);
  // Item j's first `width` entries of its row of `per` entries, at the end of out.
  const auto copyRow = [](const std::vector<float>& values, std::size_t per, int j,
                          std::size_t width, std::vector<float>& out) {
    // An array the model leaves empty stays empty; stepping an iterator into it would be
    // undefined.
    if (values.empty()) return;
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(j * per);
    out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(width));
  };
  LinkingProblem two = one;
  for (Form* form : {&two.newForm, &two.oldForm}) {
    const Form& source = form == &two.newForm ? one.newForm : one.oldForm;
    // `two` began as a copy of `one`, so the old rows must go before the new ones are appended.
    form->a.clear();
    form->b.clear();
    form->c.clear();
    for (const ItemBlock& block : blocks) {
      const ItemEntries to = itemEntries(block);
      for (int i = 0; i < block.itemCount; ++i) {
        const int j = block.firstItem + i;
        // A narrower block takes only the front of each row. With GR items of 2, 3 and 4
        // categories split at k = 1, b shrinks from 3 rows of 4, 12 entries, to one row of 2 and
        // two rows of 4, 10 entries.
        copyRow(source.a, from.a, j, to.a, form->a);
        copyRow(source.b, from.b, j, to.b, form->b);
        copyRow(source.c, from.c, j, to.c, form->c);
      }
    }
    form->blocks = blocks;
  }
  two.categoryWeights.clear();
  for (const ItemBlock& block : blocks) {
    for (int i = 0; i < block.itemCount; ++i) {
      // Category weights share the row width of b, so they are cut the same way.
      copyRow(one.categoryWeights, from.b, block.firstItem + i, itemEntries(block).b,
              two.categoryWeights);
    }
  }
  return two;
}

bool sameVector(const Vector2& a, const Vector2& b) {
  return sameBits(a[0], b[0]) && sameBits(a[1], b[1]);
}

class TwoBlocksOfOneModel : public ::testing::TestWithParam<ModelKind> {};

INSTANTIATE_TEST_SUITE_P(EveryModel, TwoBlocksOfOneModel,
                         ::testing::Values(ModelKind::DR, ModelKind::GR, ModelKind::PC,
                                           ModelKind::NR, ModelKind::MC));

TEST_P(TwoBlocksOfOneModel, CriteriaMatchTheOneBlockBitForBit) {
  const CriterionSetup setup = sampleSetup(GetParam(), 11);
  const LinkingProblem& one = setup.problem;
  const LinkingProblem two = splitInTwo(one, 1);
  // Targets per call and targets kept for the run take different paths.
  const TargetCurves oneTargets(one);
  const TargetCurves twoTargets(two);
  // Without kept curves the comparisons with resources below could not be relied on to exercise
  // the second path.
  ASSERT_GT(oneTargets.bytes(), 0u);
  for (const Criterion& criterion : allCriteria()) {
    if (criterion.model != GetParam()) continue;
    const Method method = criterion.method;
    const CriterionOptions& options = setup.options(method);
    for (const Vector2& x : {Vector2{1.0, 0.0}, Vector2{1.15, -0.3}, Vector2{0.8, 0.45}}) {
      SCOPED_TRACE(criterionName(criterion) + " at " + std::to_string(x[0]) + ", " +
                   std::to_string(x[1]));
      const ValueAndGradient expected = criterionValueAndGradient(one, options, method, x);
      EXPECT_TRUE(sameBits(criterionValue(two, options, method, x), expected.value));
      EXPECT_TRUE(sameVector(criterionGradient(two, options, method, x), expected.gradient));
      const ValueAndGradient split = criterionValueAndGradient(two, options, method, x);
      EXPECT_TRUE(sameBits(split.value, expected.value));
      EXPECT_TRUE(sameVector(split.gradient, expected.gradient));
      const ValueAndGradient kept =
          criterionValueAndGradient(two, options, method, x, CriterionResources{&twoTargets});
      const ValueAndGradient keptOne =
          criterionValueAndGradient(one, options, method, x, CriterionResources{&oneTargets});
      // Kept targets are compared with kept targets, not with `expected`: the claim is that the
      // layout changes no bit, not that the two paths agree with each other.
      EXPECT_TRUE(sameBits(kept.value, keptOne.value));
      EXPECT_TRUE(sameVector(kept.gradient, keptOne.gradient));
    }
  }
}

TEST_P(TwoBlocksOfOneModel, MomentAndFirstSolutionsMatchTheOneBlock) {
  const CriterionSetup setup = sampleSetup(GetParam(), 5);
  const LinkingProblem& one = setup.problem;
  const LinkingProblem two = splitInTwo(one, 1);
  // Every other category enters the moments of NR and MC.
  std::vector<int> selection(rowStride(one.model, one.maxCategories), 0);
  for (std::size_t k = 0; k < selection.size(); k += 2) selection[k] = 1;
  const CriteriaOptions criteria;
  const RunOptions options;
  struct Outcome {
    MomentSolutions moments;
    FirstSolutions first;
    StringOutput listing;
    WarningLog warnings;
  };
  Outcome outcomes[2];
  for (int b = 0; b < 2; ++b) {
    const LinkingProblem& problem = b == 0 ? one : two;
    Outcome& outcome = outcomes[b];
    // The moments come first because the first solutions take them as input; both stages append to
    // the same listing, so the text comparison covers both.
    outcome.moments = computeMomentSolutions(problem, selection, outcome.listing, outcome.warnings);
    outcome.first = findFirstSolutions(problem, criteria, options, outcome.moments, outcome.listing,
                                       outcome.warnings);
  }
  const Outcome& expected = outcomes[0];
  const Outcome& split = outcomes[1];
  // The listings hold every statistic and every solution, each printed in full.
  EXPECT_EQ(split.listing.text(), expected.listing.text());
  // Both solutions are optional, so they must be present before they are dereferenced below.
  ASSERT_TRUE(expected.moments.meanMean && expected.moments.meanSigma);
  ASSERT_TRUE(split.moments.meanMean && split.moments.meanSigma);
  EXPECT_TRUE(sameBits(split.moments.meanMean->slope, expected.moments.meanMean->slope));
  EXPECT_TRUE(sameBits(split.moments.meanMean->intercept, expected.moments.meanMean->intercept));
  EXPECT_TRUE(sameBits(split.moments.meanSigma->slope, expected.moments.meanSigma->slope));
  EXPECT_TRUE(sameBits(split.moments.meanSigma->intercept, expected.moments.meanSigma->intercept));
  const SolutionRecord* records[2][2] = {{&expected.first.haebara, &expected.first.stockingLord},
                                         {&split.first.haebara, &split.first.stockingLord}};
  for (int m = 0; m < 2; ++m) {
    const SolutionRecord& a = *records[0][m];
    const SolutionRecord& b = *records[1][m];
    EXPECT_TRUE(sameBits(b.slope, a.slope));
    EXPECT_TRUE(sameBits(b.intercept, a.intercept));
    EXPECT_TRUE(sameBits(b.criterionAtSolution, a.criterionAtSolution));
    // Equal iteration counts show that the minimizer needed the same number of steps, beyond
    // ending at the same point.
    EXPECT_EQ(b.iterations, a.iterations);
  }
}

// A block left without items goes; the others keep their layout, at new offsets.
TEST(ItemBlocks, LeavingOutAnItemSlicesItsBlockOnly) {
  const LinkingProblem two = splitInTwo(sampleSetup(ModelKind::GR, 3).problem, 1);
  // Item 0 is the first block's only item, so that block disappears and the second one moves down
  // to item 0.
  const LinkingProblem rest = withoutItem(two, 0);
  ASSERT_EQ(rest.newForm.blocks.size(), 1u);
  const ItemBlock& block = rest.newForm.blocks[0];
  EXPECT_EQ(block.firstItem, 0);
  EXPECT_EQ(block.itemCount, 2);
  EXPECT_EQ(block.maxCategories, 4);
  EXPECT_EQ(block.aOffset + block.bOffset, 0u);
  // The items of 3 and 4 categories, rows of 4, as the second block held them.
  EXPECT_EQ(rest.categoryCount, (std::vector<int>{3, 4}));
  // The first block's single row of b had 2 entries, so everything after them belongs to the
  // remaining block.
  EXPECT_EQ(rest.newForm.b, std::vector<float>(two.newForm.b.begin() + 2, two.newForm.b.end()));
  EXPECT_EQ(rest.categoryWeights,
            std::vector<float>(two.categoryWeights.begin() + 2, two.categoryWeights.end()));

  // Item 2 is the last row of the second block. It keeps that block's row width of 4, hence the
  // final 4 entries of b, while a has one entry per item.
  const LinkingProblem alone = withItemAlone(two, 2);
  ASSERT_EQ(alone.newForm.blocks.size(), 1u);
  EXPECT_EQ(alone.newForm.blocks[0].itemCount, 1);
  EXPECT_EQ(alone.newForm.b, std::vector<float>(two.newForm.b.end() - 4, two.newForm.b.end()));
  EXPECT_EQ(alone.oldForm.a, std::vector<float>{two.oldForm.a[2]});
}

}  // namespace
}  // namespace varnik::testing
