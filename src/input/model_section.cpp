#include "input/model_section.h"

#include <string>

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
void readCategoryBlocks(RunSettings& settings) {
  TextOutput& listing = *settings.listingFile;
  int blocks = readInteger(settings, "the number of blocks (NC BL)");
  listing.print(" %d", blocks);
  for (int block = 1; block <= blocks; ++block) {
    listing.print("\n %c ", readDelimiter(settings, '/'));
    listing.print("%c ", readDelimiter(settings, '('));
    int categories = readInteger(settings, "the number of categories of " + blockText(block));
    listing.print("%d", categories);
    requireCategories(categories, blockText(block));
    if (categories > settings.problem.maxCategories) settings.problem.maxCategories = categories;
    std::string itemsWord;
    int items =
        readLeadingInteger(settings, "the number of items of " + blockText(block), itemsWord);
    listing.print(" %s", itemsWord.c_str());
    listing.print(" %c", readDelimiter(settings, ')'));
    if (items >= 1) {
      std::vector<int> list;
      readItemList(settings, list, items);
      for (int item : list) {
        if (item > settings.problem.itemCount) {
          failDataReading("Item " + std::to_string(item) + " of " + blockText(block) +
                          " is above the number of items, " + std::to_string(settings.problem.itemCount) +
                          ".");
        }
        settings.problem.categoryCount[item - 1] = categories;
      }
    } else if (items == 0) {
      for (int& count : settings.problem.categoryCount) {
        if (count == 0) count = categories;
      }
    }
  }
  for (int j = 0; j < settings.problem.itemCount; ++j) {
    if (settings.problem.categoryCount[j] == 0) {
      failDataReading("Item " + std::to_string(j + 1) +
                      " has no number of categories: no block of NC BL names it.");
    }
  }
}

}  // namespace

void readModelSection(RunSettings& settings) {
  TextOutput& listing = *settings.listingFile;
  listing.put("\n\nTHE FOLLOWINGS WERE READ FROM THE INPUT FILE: ");
  listing.print("\n< %s >", settings.controlFileName.c_str());
  listing.put("\n\n");
  readHeading(settings);

  std::string keyword = readKeyword(settings);
  expectKeyword(keyword, "MO");
  listing.print("\n%s ", keyword.c_str());
  static constexpr const char* kModelNames[] = {"DR", "GR", "PC", "NR", "MC"};
  std::string name = readKeyword(settings);
  int model = 0;
  for (int i = 0; i < 5; ++i) {
    if (name == kModelNames[i]) model = i + 1;
  }
  if (model == 0) failDataReading("Check the keyword for the MODEL (DR, GR, PC, NR, MC)");
  listing.print("%s", name.c_str());
  settings.problem.model = static_cast<ModelKind>(model);

  keyword = readKeyword(settings);
  expectKeyword(keyword, "NI");
  listing.print("\n%s ", keyword.c_str());
  settings.problem.itemCount = readInteger(settings, "the number of items (NI)");
  listing.print("%d", settings.problem.itemCount);
  if (settings.problem.itemCount < 1) {
    failDataReading("The number of items after NI must be at least 1, but it is " +
                    std::to_string(settings.problem.itemCount) + ".");
  }
  settings.problem.categoryCount = allocateInts(settings, static_cast<std::size_t>(settings.problem.itemCount));
  if (settings.problem.model == ModelKind::DR) return;

  keyword = readKeyword(settings);
  expectKeyword(keyword, "NC");
  listing.print("\n%s", keyword.c_str());
  std::string layout = readKeyword(settings);
  if (layout != "AL" && layout != "BL") failDataReading("Check the keyword under the NC (AL or BL)");
  listing.print(" %s", layout.c_str());
  if (layout == "AL") {
    int categories = readInteger(settings, "the number of categories (NC AL)");
    listing.print(" %d", categories);
    requireCategories(categories, "NC AL");
    settings.problem.maxCategories = categories;
    for (int& count : settings.problem.categoryCount) count = categories;
  } else {
    readCategoryBlocks(settings);
  }
}

void allocateItemStore(RunSettings& settings) {
  const std::size_t n = static_cast<std::size_t>(settings.problem.itemCount);
  const std::size_t columns = static_cast<std::size_t>(settings.problem.maxCategories);
  // Each array may fit the allocation limit while the store as a whole (with the
  // category counts) does not; refuse it before any of it is filled.
  std::size_t storeSize = n;
  switch (settings.problem.model) {
    case ModelKind::DR: storeSize = checkedSum(storeSize, checkedProduct(n, 6)); break;
    case ModelKind::GR:
    case ModelKind::PC:
      storeSize = checkedSum(checkedSum(storeSize, checkedProduct(n, 2)),
                             checkedProduct(checkedProduct(n, columns), 3));
      break;
    case ModelKind::NR:
      storeSize = checkedSum(storeSize, checkedProduct(checkedProduct(n, columns), 4));
      break;
    case ModelKind::MC:
      storeSize = checkedSum(storeSize, checkedProduct(checkedProduct(n, columns + 1), 6));
      break;
    case ModelKind::None: break;
  }
  requireStorage(settings, storeSize);
  switch (settings.problem.model) {
    case ModelKind::DR:
      settings.problem.maxCategories = 1;
      for (FormParameters* form : {&settings.problem.newForm, &settings.problem.oldForm}) {
        form->a = allocateFloats(settings, n);
        form->b = allocateFloats(settings, n);
        form->c = allocateFloats(settings, n);
      }
      break;
    case ModelKind::GR:
    case ModelKind::PC: {
      const std::size_t size = checkedProduct(n, columns);
      for (FormParameters* form : {&settings.problem.newForm, &settings.problem.oldForm}) {
        form->a = allocateFloats(settings, n);
        form->b = allocateFloats(settings, size);
      }
      // Default weight of category k is k.
      settings.problem.categoryWeights = allocateFloats(settings, size);
      for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = 0; k < columns; ++k) {
          settings.problem.categoryWeights[j * columns + k] = static_cast<float>(k);
        }
      }
      break;
    }
    case ModelKind::NR: {
      const std::size_t size = checkedProduct(n, columns);
      for (FormParameters* form : {&settings.problem.newForm, &settings.problem.oldForm}) {
        form->a = allocateFloats(settings, size);
        form->b = allocateFloats(settings, size);
      }
      settings.momentCategorySelection = allocateInts(settings, columns);
      settings.momentCategorySelection[0] = 1;
      break;
    }
    case ModelKind::MC: {
      // Column 0 is the extra category 0 of the multiple-choice model.
      const std::size_t size = checkedProduct(n, columns + 1);
      for (FormParameters* form : {&settings.problem.newForm, &settings.problem.oldForm}) {
        form->a = allocateFloats(settings, size);
        form->b = allocateFloats(settings, size);
        form->c = allocateFloats(settings, size);
      }
      settings.momentCategorySelection = allocateInts(settings, columns + 1);
      settings.momentCategorySelection[1] = 1;
      break;
    }
    case ModelKind::None:
      break;
  }
}

}  // namespace varnik
