/*
 * Lays out the items of a linking problem as consecutive blocks of one model each, with parameters
 * in flat a, b and c arrays, and cuts smaller problems out of a larger one. The entries per item
 * and the item counts fix the offsets, which packBlocks sums up; row lookups and slices then read
 * those offsets. A changed item count or block list therefore needs packBlocks again before
 * anything indexes the arrays. Items are numbered from 0 throughout.
 */
#include "core/item_blocks.h"

#include <algorithm>

namespace varnik {

// A model without a third parameter takes 0 entries of c, so its block leaves the c offset of the
// next block where it was.
ItemEntries itemEntries(const ItemBlock& block) {
  const ModelFacts& facts = modelFacts(block.model);
  const std::size_t stride = blockStride(block);
  return ItemEntries{facts.slopesPerCategory ? stride : 1, stride,
                     facts.hasThirdParameter ? stride : 0};
}

// Each block starts where the items before it end. With 4 items of 1 b entry and then 2 items of
// 3, the b offsets are 0 and 4, and a third block would start at 4 + 2 * 3 = 10.
void packBlocks(std::vector<ItemBlock>& blocks) {
  std::size_t a = 0;
  std::size_t b = 0;
  std::size_t c = 0;
  for (ItemBlock& block : blocks) {
    block.aOffset = a;
    block.bOffset = b;
    block.cOffset = c;
    const ItemEntries entries = itemEntries(block);
    const std::size_t items = static_cast<std::size_t>(block.itemCount);
    a += items * entries.a;
    b += items * entries.b;
    c += items * entries.c;
  }
}

std::vector<ItemBlock> singleModelBlocks(const LinkingProblem& problem) {
  if (problem.model == ModelKind::None) return {};
  ItemBlock block;
  block.model = problem.model;
  block.itemCount = problem.itemCount;
  block.maxCategories = problem.maxCategories;
  return {block};
}

// Only neighbours of the same model share a block: models X X Y X give three blocks with first
// items 0, 2 and 3. categories needs an entry for every entry of models.
std::vector<ItemBlock> blocksOfRuns(const std::vector<ModelKind>& models,
                                    const std::vector<int>& categories) {
  std::vector<ItemBlock> blocks;
  for (std::size_t j = 0; j < models.size(); ++j) {
    if (blocks.empty() || blocks.back().model != models[j]) {
      ItemBlock block;
      block.model = models[j];
      block.firstItem = static_cast<int>(j);
      block.maxCategories = 1;
      blocks.push_back(block);
    }
    ItemBlock& block = blocks.back();
    ++block.itemCount;
    block.maxCategories = std::max(block.maxCategories, categories[j]);
  }
  packBlocks(blocks);
  return blocks;
}

ModelFacts problemFacts(const LinkingProblem& problem) {
  if (problem.model != ModelKind::MX) return modelFacts(problem.model);
  std::vector<ModelKind> models;
  for (const ItemBlock& block : blocksOf(problem)) models.push_back(block.model);
  return mixedFacts(models);
}

// Needs blocks in order of firstItem and an item not before the first block, or the step back from
// the search result leaves the list. With first items 0, 2 and 3, item 2 finds the block at 3 and
// steps back to the one at 2.
const ItemBlock& blockOfItem(const LinkingProblem& problem, int item) {
  const std::vector<ItemBlock>& blocks = blocksOf(problem);
  // The last block whose first item is not past the item.
  auto after = std::upper_bound(blocks.begin(), blocks.end(), item,
                                [](int j, const ItemBlock& block) { return j < block.firstItem; });
  return *(after - 1);
}

std::size_t bRowStart(const LinkingProblem& problem, int item) {
  const ItemBlock& block = blockOfItem(problem, item);
  return block.bOffset + static_cast<std::size_t>(item - block.firstItem) * blockStride(block);
}

// The test for an empty list is needed because all_of holds for no blocks.
bool stockingLordDefined(const LinkingProblem& problem) {
  const std::vector<ItemBlock>& blocks = blocksOf(problem);
  return !blocks.empty() && std::all_of(blocks.begin(), blocks.end(), [](const ItemBlock& block) {
    return modelFacts(block.model).hasStockingLord;
  });
}

namespace {

// The entries [offset + index * per, + per) of values appended to out.
void appendEntries(const std::vector<float>& values, std::size_t offset, std::size_t per,
                   std::size_t index, std::vector<float>& out) {
  // Lets the caller pass arrays the problem does not have, such as absent category weights.
  if (per == 0 || values.empty()) return;
  const auto first = values.begin() + static_cast<std::ptrdiff_t>(offset + index * per);
  out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(per));
}

LinkingProblem sliceProblem(const LinkingProblem& problem, const std::vector<bool>& keep) {
  LinkingProblem sliced;
  sliced.model = problem.model;
  sliced.itemCount = static_cast<int>(std::count(keep.begin(), keep.end(), true));
  sliced.maxCategories = problem.maxCategories;
  sliced.categoryCount.reserve(static_cast<std::size_t>(sliced.itemCount));
  const Form* forms[] = {&problem.newForm, &problem.oldForm};
  Form* slicedForms[] = {&sliced.newForm, &sliced.oldForm};
  for (int f = 0; f < 2; ++f) slicedForms[f]->layoutLC = forms[f]->layoutLC;
  std::vector<ItemBlock> blocks;
  for (const ItemBlock& block : blocksOf(problem)) {
    // The copy keeps maxCategories even when the widest item is dropped, since rows are copied at
    // their old width.
    ItemBlock kept = block;
    // categoryCount has one entry per item kept so far, so its size is the new number of the next
    // one.
    kept.firstItem = static_cast<int>(sliced.categoryCount.size());
    kept.itemCount = 0;
    const ItemEntries entries = itemEntries(block);
    for (int i = 0; i < block.itemCount; ++i) {
      const int j = block.firstItem + i;
      if (!keep[static_cast<std::size_t>(j)]) continue;
      const std::size_t at = static_cast<std::size_t>(i);
      sliced.categoryCount.push_back(problem.categoryCount[static_cast<std::size_t>(j)]);
      for (int f = 0; f < 2; ++f) {
        if (!forms[f]->identifiers.empty()) {
          slicedForms[f]->identifiers.push_back(forms[f]->identifiers[static_cast<std::size_t>(j)]);
        }
        appendEntries(forms[f]->a, block.aOffset, entries.a, at, slicedForms[f]->a);
        appendEntries(forms[f]->b, block.bOffset, entries.b, at, slicedForms[f]->b);
        appendEntries(forms[f]->c, block.cOffset, entries.c, at, slicedForms[f]->c);
      }
      // Category weights are laid out like b, so they share its offset and entries.
      appendEntries(problem.categoryWeights, block.bOffset, entries.b, at, sliced.categoryWeights);
      ++kept.itemCount;
    }
    if (kept.itemCount > 0) blocks.push_back(kept);
  }
  // A problem of no items keeps its one block, as read.
  if (blocks.empty() && !blocksOf(problem).empty()) {
    blocks.push_back(blocksOf(problem).front());
    blocks.back().itemCount = 0;
  }
  // Until here the blocks carry the offsets of the full problem, which no longer fit the shortened
  // arrays.
  packBlocks(blocks);
  sliced.newForm.blocks = blocks;
  sliced.oldForm.blocks = blocks;
  sliced.newGrid = problem.newGrid;
  sliced.oldGrid = problem.oldGrid;
  sliced.scaleConstant = problem.scaleConstant;
  return sliced;
}

// The mask of the items `items` (numbered from 0), set or, when `set` is false, cleared.
std::vector<bool> itemMask(const LinkingProblem& problem, const std::vector<int>& items, bool set) {
  // Repeated items do no harm, but each must lie in 0 ... itemCount - 1. Of 4 items, clearing item
  // 1 gives true, false, true, true.
  std::vector<bool> mask(static_cast<std::size_t>(problem.itemCount), !set);
  for (int item : items) mask[static_cast<std::size_t>(item)] = set;
  return mask;
}

}  // namespace

LinkingProblem withoutItem(const LinkingProblem& problem, int item) {
  return withoutItems(problem, {item});
}

LinkingProblem withoutItems(const LinkingProblem& problem, const std::vector<int>& items) {
  return sliceProblem(problem, itemMask(problem, items, false));
}

LinkingProblem withItemAlone(const LinkingProblem& problem, int item) {
  return sliceProblem(problem, itemMask(problem, {item}, true));
}

}  // namespace varnik
