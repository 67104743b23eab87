#include "input/model_section.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/checked_allocation.h"
#include "core/run_error.h"
#include "input/control_reader.h"

namespace varnik {

namespace {

std::string blockText(int block) { return "block " + std::to_string(block) + " (NC BL)"; }

void requireCategories(int categories, const std::string& where) {
  if (categories >= 1) return;
  failDataReading("The number of categories of " + where + " must be at least 1, but it is " +
                  std::to_string(categories) + ".");
}

// A block names no more items than there are: a larger N promises what no list can
// hold but by naming items twice.
[[noreturn]] void failBlockSize(const std::string& where, int items, int itemCount) {
  failDataReading("The number of items of " + where + " must be at most " +
                  std::to_string(itemCount) + ", the number of items, but it is " +
                  std::to_string(items) + ".");
}

// NC BL m, then m blocks / ( K N ) item-list; later blocks overwrite earlier ones, and
// the first block without a list (N = 0) gives its K to every item without one.
void readCategoryBlocks(InputReader& reader, LinkingProblem& problem) {
  // The limits are checked as each block is read, but whether every item has a count can be known
  // only after the last block. Until then gaps are allowed, since a later block may fill them.
  TextOutput& listing = reader.echo();
  const int itemCount = problem.itemCount;
  CategoryCounts& counts = reader.categoryCounts();
  int blocks = readInteger(reader, "the number of blocks (NC BL)");
  listing.print(" %d", blocks);
  // With m of 0 or less no block is read, and the check after the loop decides the outcome.
  for (int block = 1; block <= blocks; ++block) {
    listing.print("\n %c ", readDelimiter(reader, '/'));
    listing.print("%c ", readDelimiter(reader, '('));
    int categories = readInteger(reader, "the number of categories of " + blockText(block));
    listing.print("%d", categories);
    requireCategories(categories, blockText(block));
    // The largest K of any block sets the row width, even if later blocks overwrite it: K = 5 for
    // items 1 and 2, then K = 3 for the same items, leaves counts of 3 in rows sized for 5.
    if (categories > problem.maxCategories) problem.maxCategories = categories;
    std::string itemsWord;
    int items =
        readLeadingInteger(reader, "the number of items of " + blockText(block), itemsWord);
    // The echo shows the word handed back beside the number, not the number printed again.
    listing.print(" %s", itemsWord.c_str());
    listing.print(" %c", readDelimiter(reader, ')'));
    if (items > itemCount) failBlockSize(blockText(block), items, itemCount);
    if (items >= 1) {
      const std::vector<NumberRange> list = readItemRanges(reader, items);
      // All ranges are checked before the first is assigned. The message names the first item
      // beyond the limit: with 10 items, a range 8 to 12 reports item 11, and a range 15 to 20
      // reports item 15.
      for (const NumberRange& range : list) {
        if (range.last > itemCount) {
          failDataReading("Item " + std::to_string(std::max(range.first, itemCount + 1)) + " of " +
                          blockText(block) + " is above the number of items, " +
                          std::to_string(itemCount) + ".");
        }
      }
      for (const NumberRange& range : list) counts.assign(range.first, range.last, categories);
    } else if (items == 0) {
      counts.assignRest(categories);
    }
  }
  // 0 means that every item up to itemCount has a count; otherwise this is the number of an item
  // without one.
  const int missing = counts.firstUncounted(itemCount);
  if (missing != 0) {
    failDataReading("Item " + std::to_string(missing) +
                    " has no number of categories: no block of NC BL names it.");
  }
}

}  // namespace

void readModelSection(InputReader& reader, LinkingProblem& problem) {
  TextOutput& listing = reader.echo();
  listing.put("\n\nTHE FOLLOWINGS WERE READ FROM THE INPUT FILE: ");
  listing.print("\n< %s >", reader.io().controlFileName.c_str());
  listing.put("\n\n");
  const int openHeadingLine = readHeading(reader);

  std::string keyword = readKeyword(reader);
  try {
    expectKeyword(keyword, "MO");
  } catch (const RunError& error) {
    // A heading without its "*/" swallows MO and all after it: the missing keyword is
    // only the symptom.
    if (openHeadingLine == 0) throw;
    throw RunError{error.consoleText + "\nThe heading opened with /* on line " +
                   std::to_string(openHeadingLine) +
                   " has no closing */, so the rest of the file was read as the heading."};
  }
  listing.print("\n%s ", keyword.c_str());
  std::string name = readKeyword(reader);
  const ModelKind model = name == "MX" ? ModelKind::MX : modelFromKeyword(name);
  if (model == ModelKind::None) failDataReading("Check the keyword for the MODEL (DR, GR, PC, NR, MC)");
  listing.print("%s", name.c_str());
  problem.model = model;

  std::string word;
  readWord(reader, word);
  keyword = checkedKeywordOf(reader, word);
  if (keyword == "FM") {
    // Several forms named by identifier: each link's items are its forms' common items,
    // and each item's categories come from its file.
    reader.identified().formsRun = true;
    reader.unreadWord(word);
    return;
  }
  expectKeyword(keyword, "NI");
  listing.print("\n%s ", keyword.c_str());
  problem.itemCount = readInteger(reader, "the number of items (NI)");
  listing.print("%d", problem.itemCount);
  if (problem.itemCount < 1) {
    failDataReading("The number of items after NI must be at least 1, but it is " +
                    std::to_string(problem.itemCount) + ".");
  }
  // The smallest store NI asks for must fit before anything else is read.
  requireStorage(reader.allocationLimit(), itemStoreSize(problem, 1));
  const bool mixed = problem.model == ModelKind::MX;
  if (!modelFacts(problem.model).readsCategoryCounts && !mixed) return;

  keyword = readKeyword(reader);
  // A mixed run's lines give the categories; an NC there is a check of them.
  if (mixed && keyword != "NC") {
    reader.unreadWord(keyword);
    return;
  }
  if (mixed) reader.identified().categoriesGiven = true;
  expectKeyword(keyword, "NC");
  listing.print("\n%s", keyword.c_str());
  std::string layout = readKeyword(reader);
  if (layout != "AL" && layout != "BL") failDataReading("Check the keyword under the NC (AL or BL)");
  listing.print(" %s", layout.c_str());
  if (layout == "AL") {
    int categories = readInteger(reader, "the number of categories (NC AL)");
    listing.print(" %d", categories);
    requireCategories(categories, "NC AL");
    problem.maxCategories = categories;
    reader.categoryCounts().assignRest(categories);
  } else {
    readCategoryBlocks(reader, problem);
  }
}

// Counts entries, not bytes, for both forms together with the counts, weights and selection. With
// 10 items, stride 4, slopes per category and no third parameter, a row array has 40 entries, a
// form 80, and the store 10 + 2 x 80 = 170 before weights and selection. Keep new terms inside the
// checked helpers: a wrapped total would look small and pass requireStorage.
std::size_t itemStoreSize(const LinkingProblem& problem, int maxCategories) {
  const ModelFacts& facts = modelFacts(problem.model);
  const std::size_t n = static_cast<std::size_t>(problem.itemCount);
  const std::size_t stride = rowStride(problem.model, maxCategories);
  const std::size_t rowSize = checkedProduct(n, stride);
  const std::size_t slopeSize = facts.slopesPerCategory ? rowSize : n;
  const std::size_t thirdSize = facts.hasThirdParameter ? rowSize : 0;
  // The weights, and the marks of the items CW BL names.
  const std::size_t weightSize = facts.hasCategoryWeights ? checkedSum(rowSize, n) : 0;
  const std::size_t selectionSize = facts.hasMomentSelection ? stride : 0;
  const std::size_t formSize = checkedSum(checkedSum(slopeSize, rowSize), thirdSize);
  return checkedSum(checkedSum(checkedSum(n, checkedProduct(formSize, 2)), weightSize), selectionSize);
}

namespace {

// Entries of each array of one form.
struct FormSizes {
  std::size_t a, b, c;
};

// Shared by reserving and padding, so both must see the same maxCategories; if it grew in between,
// the arrays would outgrow their reserved room and move.
FormSizes formSizes(const LinkingProblem& problem) {
  const ModelFacts& facts = modelFacts(problem.model);
  const std::size_t n = static_cast<std::size_t>(problem.itemCount);
  const std::size_t rowSize = checkedProduct(n, rowStride(problem.model, problem.maxCategories));
  return FormSizes{facts.slopesPerCategory ? rowSize : n, rowSize, facts.hasThirdParameter ? rowSize : 0};
}

}  // namespace

void padForm(const LinkingProblem& problem, Form& form) {
  form.blocks = singleModelBlocks(problem);
  const FormSizes sizes = formSizes(problem);
  form.a.resize(sizes.a);
  form.b.resize(sizes.b);
  form.c.resize(sizes.c);
}

void allocateItemStore(LinkingProblem& problem, std::size_t allocationLimit) {
  if (problem.model == ModelKind::None) return;
  const ModelFacts& facts = modelFacts(problem.model);
  if (!facts.readsCategoryCounts) problem.maxCategories = 1;
  // Each array may fit the allocation limit while the store as a whole does not;
  // refuse it before any of it is taken.
  requireStorage(allocationLimit, itemStoreSize(problem, problem.maxCategories));
  // Room only: the entries are added as the values are read.
  reserveInts(allocationLimit, problem.categoryCount, static_cast<std::size_t>(problem.itemCount));
  const FormSizes sizes = formSizes(problem);
  for (Form* form : {&problem.newForm, &problem.oldForm}) {
    reserveFloats(allocationLimit, form->a, sizes.a);
    reserveFloats(allocationLimit, form->b, sizes.b);
    reserveFloats(allocationLimit, form->c, sizes.c);
  }
}

namespace {

// A mixed run's weights follow the forms' b layout, k for category k of the GR and PC
// items (0 elsewhere); its selection numbers the NR and MC categories together, from 0
// when an MC item is there and from 1 otherwise, category 1 alone selected.
void allocateMixedCategoryOptions(LinkingProblem& problem, RunOptions& options,
                                  std::size_t allocationLimit) {
  const ModelFacts facts = problemFacts(problem);
  if (facts.hasCategoryWeights) {
    problem.categoryWeights = allocateFloats(allocationLimit, problem.newForm.b.size());
    for (const ItemBlock& block : blocksOf(problem)) {
      if (!modelFacts(block.model).hasCategoryWeights) continue;
      const std::size_t stride = blockStride(block);
      for (std::size_t i = 0; i < static_cast<std::size_t>(block.itemCount); ++i) {
        for (std::size_t k = 0; k < stride; ++k) {
          problem.categoryWeights[block.bOffset + i * stride + k] = static_cast<float>(k);
        }
      }
    }
  }
  if (facts.hasMomentSelection) {
    int highest = 0;
    for (const ItemBlock& block : blocksOf(problem)) {
      if (modelFacts(block.model).hasMomentSelection) highest = std::max(highest, block.maxCategories);
    }
    const int lowest = 1 - facts.leadingColumns;
    options.momentCategorySelection =
        allocateInts(allocationLimit, static_cast<std::size_t>(highest - lowest + 1));
    options.momentCategorySelection[static_cast<std::size_t>(1 - lowest)] = 1;
  }
}

}  // namespace

void allocateCategoryOptions(LinkingProblem& problem, RunOptions& options, std::size_t allocationLimit) {
  if (problem.model == ModelKind::MX) {
    allocateMixedCategoryOptions(problem, options, allocationLimit);
    return;
  }
  const ModelFacts& facts = modelFacts(problem.model);
  const std::size_t n = static_cast<std::size_t>(problem.itemCount);
  if (facts.hasCategoryWeights) {
    // Default weight of category k is k.
    const std::size_t columns = static_cast<std::size_t>(problem.maxCategories);
    problem.categoryWeights = allocateFloats(allocationLimit, checkedProduct(n, columns));
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t k = 0; k < columns; ++k) problem.categoryWeights[j * columns + k] = static_cast<float>(k);
    }
  }
  if (facts.hasMomentSelection) {
    // Category 1 alone enters the moments unless MM says otherwise.
    const std::size_t entries = rowStride(problem.model, problem.maxCategories);
    options.momentCategorySelection = allocateInts(allocationLimit, entries);
    options.momentCategorySelection[static_cast<std::size_t>(1 - firstSelectableCategory(problem.model))] = 1;
  }
}

}  // namespace varnik
