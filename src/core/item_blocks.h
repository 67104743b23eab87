// How a form's blocks lay their items out in its arrays, the facts of a problem
// that follow from its blocks, and a problem cut down by one item.
#pragma once

#include <cstddef>
#include <vector>

#include "core/linking_problem.h"
#include "core/model_facts.h"

namespace varnik {

// Entries of one item's row: its model's row stride at its widest item.
inline std::size_t blockStride(const ItemBlock& block) {
  return rowStride(block.model, block.maxCategories);
}

// Entries one item of the block takes in each of a form's arrays.
struct ItemEntries {
  std::size_t a;
  std::size_t b;
  std::size_t c;
};
ItemEntries itemEntries(const ItemBlock& block);

// Gives the blocks, in order, offsets one after another in each array.
void packBlocks(std::vector<ItemBlock>& blocks);

// The blocks of a problem whose items are all of its model: one block of every item.
std::vector<ItemBlock> singleModelBlocks(const LinkingProblem& problem);

// The blocks of a mixed form: each run of consecutive items of one model (models[j],
// categories[j] for item j, 0 for DR) one block, as wide as its widest item, packed.
std::vector<ItemBlock> blocksOfRuns(const std::vector<ModelKind>& models,
                                    const std::vector<int>& categories);

// The facts of the run: its model's, or for a mixed run those its blocks' models give.
ModelFacts problemFacts(const LinkingProblem& problem);

// Where item j's row starts in b (and in the category weights, which follow b).
std::size_t bRowStart(const LinkingProblem& problem, int item);

// The block that holds item j.
const ItemBlock& blockOfItem(const LinkingProblem& problem, int item);

// The blocks both forms share.
inline const std::vector<ItemBlock>& blocksOf(const LinkingProblem& problem) {
  return problem.newForm.blocks;
}

// Stocking-Lord is defined when the problem has items and every block's model defines it.
bool stockingLordDefined(const LinkingProblem& problem);

// The problem without item `item` (numbered from 0), or with that item alone: every
// per-item array (identifiers too) sliced by its block's row layout, a block left
// without items dropped; grids, D and maxCategories stay.
LinkingProblem withoutItem(const LinkingProblem& problem, int item);
LinkingProblem withItemAlone(const LinkingProblem& problem, int item);
// Without every item of `items`.
LinkingProblem withoutItems(const LinkingProblem& problem, const std::vector<int>& items);

}  // namespace varnik
