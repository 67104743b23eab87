#include "input/model_section.h"

#include <string>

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

// NC BL m, then m blocks / ( K N ) item-list; later blocks overwrite earlier ones.
void readCategoryBlocks(InputReader& reader, LinkingProblem& problem) {
  TextOutput& listing = reader.echo();
  int blocks = readInteger(reader, "the number of blocks (NC BL)");
  listing.print(" %d", blocks);
  for (int block = 1; block <= blocks; ++block) {
    listing.print("\n %c ", readDelimiter(reader, '/'));
    listing.print("%c ", readDelimiter(reader, '('));
    int categories = readInteger(reader, "the number of categories of " + blockText(block));
    listing.print("%d", categories);
    requireCategories(categories, blockText(block));
    if (categories > problem.maxCategories) problem.maxCategories = categories;
    std::string itemsWord;
    int items =
        readLeadingInteger(reader, "the number of items of " + blockText(block), itemsWord);
    listing.print(" %s", itemsWord.c_str());
    listing.print(" %c", readDelimiter(reader, ')'));
    if (items >= 1) {
      std::vector<int> list;
      readItemList(reader, list, items);
      for (int item : list) {
        if (item > problem.itemCount) {
          failDataReading("Item " + std::to_string(item) + " of " + blockText(block) +
                          " is above the number of items, " + std::to_string(problem.itemCount) +
                          ".");
        }
        problem.categoryCount[item - 1] = categories;
      }
    } else if (items == 0) {
      for (int& count : problem.categoryCount) {
        if (count == 0) count = categories;
      }
    }
  }
  for (int j = 0; j < problem.itemCount; ++j) {
    if (problem.categoryCount[j] == 0) {
      failDataReading("Item " + std::to_string(j + 1) +
                      " has no number of categories: no block of NC BL names it.");
    }
  }
}

}  // namespace

void readModelSection(InputReader& reader, LinkingProblem& problem) {
  TextOutput& listing = reader.echo();
  listing.put("\n\nTHE FOLLOWINGS WERE READ FROM THE INPUT FILE: ");
  listing.print("\n< %s >", reader.io().controlFileName.c_str());
  listing.put("\n\n");
  readHeading(reader);

  std::string keyword = readKeyword(reader);
  expectKeyword(keyword, "MO");
  listing.print("\n%s ", keyword.c_str());
  std::string name = readKeyword(reader);
  const ModelKind model = modelFromKeyword(name);
  if (model == ModelKind::None) failDataReading("Check the keyword for the MODEL (DR, GR, PC, NR, MC)");
  listing.print("%s", name.c_str());
  problem.model = model;

  keyword = readKeyword(reader);
  expectKeyword(keyword, "NI");
  listing.print("\n%s ", keyword.c_str());
  problem.itemCount = readInteger(reader, "the number of items (NI)");
  listing.print("%d", problem.itemCount);
  if (problem.itemCount < 1) {
    failDataReading("The number of items after NI must be at least 1, but it is " +
                    std::to_string(problem.itemCount) + ".");
  }
  problem.categoryCount = allocateInts(reader.allocationLimit(), static_cast<std::size_t>(problem.itemCount));
  if (!modelFacts(problem.model).readsCategoryCounts) return;

  keyword = readKeyword(reader);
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
    for (int& count : problem.categoryCount) count = categories;
  } else {
    readCategoryBlocks(reader, problem);
  }
}

void allocateItemStore(LinkingProblem& problem, RunOptions& options, std::size_t allocationLimit) {
  if (problem.model == ModelKind::None) return;
  const ModelFacts& facts = modelFacts(problem.model);
  if (!facts.readsCategoryCounts) problem.maxCategories = 1;
  const std::size_t n = static_cast<std::size_t>(problem.itemCount);
  const std::size_t rowSize = checkedProduct(n, rowStride(problem.model, problem.maxCategories));
  const std::size_t slopeSize = facts.slopesPerCategory ? rowSize : n;
  const std::size_t thirdSize = facts.hasThirdParameter ? rowSize : 0;
  const std::size_t weightSize = facts.hasCategoryWeights ? rowSize : 0;
  // Each array may fit the allocation limit while the store as a whole (with the
  // category counts) does not; refuse it before any of it is filled.
  const std::size_t formSize = checkedSum(checkedSum(slopeSize, rowSize), thirdSize);
  requireStorage(allocationLimit, checkedSum(checkedSum(n, checkedProduct(formSize, 2)), weightSize));
  for (FormParameters* form : {&problem.newForm, &problem.oldForm}) {
    form->a = allocateFloats(allocationLimit, slopeSize);
    form->b = allocateFloats(allocationLimit, rowSize);
    if (facts.hasThirdParameter) form->c = allocateFloats(allocationLimit, thirdSize);
  }
  if (facts.hasCategoryWeights) {
    // Default weight of category k is k.
    const std::size_t columns = static_cast<std::size_t>(problem.maxCategories);
    problem.categoryWeights = allocateFloats(allocationLimit, weightSize);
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
