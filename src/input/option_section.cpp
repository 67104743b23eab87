#include "input/option_section.h"

#include <cstdio>
#include <string>

#include "core/model_facts.h"
#include "core/checked_allocation.h"
#include "core/run_error.h"
#include "input/control_reader.h"
#include "input/grid_options.h"

namespace varnik {

namespace {

// The section ends after this many options even without BY.
constexpr int kMaxOptions = 12;
// Search counts are clamped to 0 ... 1000.
constexpr int kMaxSearchCount = 1000;
constexpr double kMaxSearchRadius = 1e150;

constexpr const char* kSameOutputs = "\nThis file name must be different from other output file names!";

class OptionReader {
public:
  explicit OptionReader(RunSettings& settings)
      : settings_(settings), facts_(modelFacts(settings.problem.model)), listing_(*settings.io.listingFile) {}

  void readSection() {
    listing_.put("\n");
    int counted = 0;
    while (counted < kMaxOptions) {
      std::string keyword = keywordOf(nextWord());
      if (keyword == "BY") {
        listing_.print("\n%s", keyword.c_str());
        break;
      }
      // JK does not count: a section of twelve other options reads as it always did.
      if (keyword == "JK") {
        readJackknifeOption();
        continue;
      }
      ++counted;
      if (!readOption(keyword)) {
        failRun(
            "\n\nData Reading Error!!\n\n"
            "\nCheck the option keywords :"
            "\nSC, ST, IT, ND, OD, CW, MM, FS, SY, LM, OP, or FO, and"
            "\nthe relevant input data."
            "\nOr, Check the finish keyword BY");
      }
    }
    openOutputFiles();
  }

private:
  // The option loop's words; a word an ignored option did not take comes back here.
  std::string nextWord() {
    std::string word;
    if (hasPending_) {
      hasPending_ = false;
      word.swap(pending_);
    } else {
      readWord(settings_, word);
    }
    return word;
  }

  void pushBack(std::string word) {
    pending_ = std::move(word);
    hasPending_ = true;
  }

  // False for a keyword that names no option.
  bool readOption(const std::string& keyword) {
    static constexpr const char* kOptions[] = {"SC", "ST", "IT", "ND", "OD", "CW",
                                               "MM", "FS", "SY", "LM", "OP", "FO"};
    bool known = false;
    for (const char* option : kOptions) known = known || keyword == option;
    if (!known) return false;
    listing_.print("\n%s", keyword.c_str());
    if (keyword == "SC") {
      settings_.options.given.scaleConstant = true;
      settings_.problem.scaleConstant = readFloat(settings_, "the scaling constant of option SC");
      listing_.print(" %g", static_cast<double>(settings_.problem.scaleConstant));
    } else if (keyword == "ST") {
      settings_.options.given.start = true;
      settings_.options.startSlope = readDouble(settings_, "the start slope of option ST");
      listing_.print(" %g", settings_.options.startSlope);
      settings_.options.startIntercept = readDouble(settings_, "the start intercept of option ST");
      listing_.print(" %g", settings_.options.startIntercept);
    } else if (keyword == "IT") {
      settings_.options.given.iterationLimit = true;
      settings_.options.maxIterations = readInteger(settings_, "the iteration limit of option IT");
      listing_.print(" %d", settings_.options.maxIterations);
    } else if (keyword == "ND") {
      settings_.options.given.newGrid = true;
      readNewGridOption(settings_);
    } else if (keyword == "OD") {
      settings_.options.given.oldGrid = true;
      readOldGridOption(settings_);
    } else if (keyword == "CW") {
      if (facts_.hasCategoryWeights) {
        settings_.options.given.categoryWeights = true;
        readCategoryWeights();
      } else {
        settings_.io.warnings.write(*settings_.io.console,
                                 "\nCW is used only for GR and PC models.\n\nThis option is ignored.\n");
        skipCategoryWeights();
      }
    } else if (keyword == "MM") {
      if (facts_.hasMomentSelection) {
        settings_.options.given.momentSelection = true;
        readMomentCategories();
      } else {
        settings_.io.warnings.write(*settings_.io.console,
                                 "\nMM is used only for NR and MC models.\n\nThis option is ignored.\n");
        skipMomentCategories();
      }
    } else if (keyword == "FS") {
      settings_.options.given.standardization = true;
      settings_.haebaraOptions.standardize = readStandardization();
      if (facts_.hasStockingLord) {
        settings_.stockingLordOptions.standardize = readStandardization();
      }
    } else if (keyword == "SY") {
      settings_.options.given.symmetry = true;
      settings_.haebaraOptions.symmetry = readSymmetry();
      if (facts_.hasStockingLord) {
        settings_.stockingLordOptions.symmetry = readSymmetry();
      }
    } else if (keyword == "LM") {
      settings_.options.given.search = true;
      readSearchOption();
    } else if (keyword == "OP") {
      settings_.options.given.listOptions = true;
    } else {
      settings_.options.given.finalFile = true;
      readFinalFileOption();
    }
    return true;
  }

  std::string blockText(int block) const {
    return "block " + std::to_string(block) + " of option CW";
  }

  void readCategoryWeights() {
    const int columns = settings_.problem.maxCategories;
    std::string layout = readKeyword(settings_);
    if (layout != "AL" && layout != "BL") failDataReading("Check the keyword under the CW (AL or BL)");
    listing_.print(" %s", layout.c_str());
    std::vector<float> weights;
    if (layout == "AL") {
      readWeightList(weights, columns);
      for (int j = 0; j < settings_.problem.itemCount; ++j) {
        for (int k = 0; k < columns; ++k) setWeight(j, k, weights[k]);
      }
      return;
    }
    const int blocks = readInteger(settings_, "the number of blocks of option CW");
    listing_.print(" %d", blocks);
    // Items given weights by a block with a list; a block for the rest skips them.
    std::vector<int> assigned = allocateInts(settings_.io.allocationLimit, static_cast<std::size_t>(settings_.problem.itemCount));
    for (int block = 1; block <= blocks; ++block) {
      int categories = 0;
      int items = readBlockHeading(block, categories);
      if (items >= 1) {
        std::vector<int> list;
        readItemList(settings_, list, items);
        for (int item : list) {
          if (item > settings_.problem.itemCount) {
            failDataReading("Item " + std::to_string(item) + " of " + blockText(block) +
                            " is above the number of items, " +
                            std::to_string(settings_.problem.itemCount) + ".");
          }
          if (settings_.problem.categoryCount[item - 1] != categories) {
            failDataReading("\nThe item  " + std::to_string(item) + " does  not have  " +
                            std::to_string(categories) +
                            " categories!\nCheck the proper number again.");
          }
        }
        readWeightList(weights, categories);
        for (int item : list) {
          assigned[item - 1] = 1;
          for (int k = 0; k < categories; ++k) setWeight(item - 1, k, weights[k]);
        }
      } else if (items == 0) {
        if (categories < 1 || categories > columns) {
          failDataReading("The number of categories of " + blockText(block) +
                          " must be from 1 to " + std::to_string(columns) +
                          " (the largest number of categories), but it is " +
                          std::to_string(categories) + ".");
        }
        readWeightList(weights, categories);
        for (int j = 0; j < settings_.problem.itemCount; ++j) {
          if (assigned[j] != 0) continue;
          for (int k = 0; k < categories; ++k) setWeight(j, k, weights[k]);
        }
      }
    }
  }

  // / ( K N ): returns N and gives K.
  int readBlockHeading(int block, int& categories) {
    listing_.print("\n %c ", readDelimiter(settings_, '/'));
    listing_.print("%c", readDelimiter(settings_, '('));
    categories = readInteger(settings_, "the number of categories of " + blockText(block));
    listing_.print(" %d", categories);
    std::string itemsWord;
    int items = readLeadingInteger(settings_, "the number of items of " + blockText(block), itemsWord);
    listing_.print(" %s", itemsWord.c_str());
    listing_.print(" %c", readDelimiter(settings_, ')'));
    return items;
  }

  // ( w1 ... wcount ), for AL and for each block of BL.
  void readWeightList(std::vector<float>& weights, int count) {
    listing_.print(" %c", readDelimiter(settings_, '('));
    readRealList(settings_, weights, count);
    listing_.print(" %c", readDelimiter(settings_, ')'));
  }

  void setWeight(int item, int column, float weight) {
    settings_.problem.categoryWeights[static_cast<std::size_t>(item) * settings_.problem.maxCategories + column] =
        weight;
  }

  // CW outside GR and PC: its data is read by its grammar, echoed and dropped. A first
  // word that is neither AL nor BL belongs to the next option.
  void skipCategoryWeights() {
    std::string word = nextWord();
    std::string layout = keywordOf(word);
    if (layout != "AL" && layout != "BL") {
      pushBack(std::move(word));
      return;
    }
    listing_.print(" %s", layout.c_str());
    if (layout == "AL") {
      skipParenthesizedList();
      return;
    }
    const int blocks = readInteger(settings_, "the number of blocks of option CW");
    listing_.print(" %d", blocks);
    for (int block = 1; block <= blocks; ++block) {
      int categories = 0;
      int items = readBlockHeading(block, categories);
      if (items >= 1) {
        std::vector<int> list;
        readItemList(settings_, list, items);
      }
      if (items >= 0) skipParenthesizedList();
    }
  }

  // ( words ... ): the weights of a model without weights have no length to count by.
  void skipParenthesizedList() {
    listing_.print(" %c", readDelimiter(settings_, '('));
    for (;;) {
      std::string word;
      if (!readWord(settings_, word)) reportDelimiterError(')');
      if (word.find(')') < 3) break;
      listing_.print(" %s", word.c_str());
    }
    listing_.print(" %c", ')');
  }

  void readMomentCategories() {
    std::string choice = readKeyword(settings_);
    if (choice != "AL" && choice != "SE") failDataReading("Check the keyword under the MM (AL or SE)");
    listing_.print(" %s", choice.c_str());
    std::vector<int>& selection = settings_.options.momentCategorySelection;
    if (choice == "AL") {
      for (int& selected : selection) selected = 1;
      return;
    }
    std::vector<int> list = readSelectedCategories();
    // NR numbers categories from 1 (entry v - 1), MC from 0 (entry v).
    const int lowest = firstSelectableCategory(settings_.problem.model);
    const int highest = settings_.problem.maxCategories;
    for (int& selected : selection) selected = 0;
    for (int category : list) {
      if (category < lowest || category > highest) {
        failDataReading("Category " + std::to_string(category) +
                        " after MM SE is not a category of the model (" + std::to_string(lowest) +
                        " to " + std::to_string(highest) + ").");
      }
      selection[category - lowest] = 1;
    }
  }

  // SE c / category-list.
  std::vector<int> readSelectedCategories() {
    const int count = readInteger(settings_, "the number of categories of option MM");
    listing_.print(" %d", count);
    if (count < 1) {
      failDataReading("The number of categories after MM SE must be at least 1, but it is " +
                      std::to_string(count) + ".");
    }
    listing_.print(" %c", readDelimiter(settings_, '/'));
    std::vector<int> list;
    readCategoryList(settings_, list, count);
    return list;
  }

  // MM outside NR and MC: read by its grammar, echoed and dropped, as for CW.
  void skipMomentCategories() {
    std::string word = nextWord();
    std::string choice = keywordOf(word);
    if (choice != "AL" && choice != "SE") {
      pushBack(std::move(word));
      return;
    }
    listing_.print(" %s", choice.c_str());
    if (choice == "SE") readSelectedCategories();
  }

  bool readStandardization() {
    std::string word = readKeyword(settings_);
    if (word != "DO" && word != "NO") failDataReading("Check the keyword under the FS (DO or NO)");
    listing_.print(" %s", word.c_str());
    return word == "DO";
  }

  Symmetry readSymmetry() {
    std::string word = readKeyword(settings_);
    if (word != "BI" && word != "NO" && word != "ON") {
      failDataReading("Check the keyword under the SY (BI, NO or ON)");
    }
    listing_.print(" %s", word.c_str());
    return word == "BI" ? Symmetry::Both : word == "NO" ? Symmetry::NewToOld : Symmetry::OldToNew;
  }

  void readSearchOption() {
    settings_.options.search.centreSlope = readDouble(settings_, "the centre slope of option LM");
    listing_.print(" %-8.4f", settings_.options.search.centreSlope);
    settings_.options.search.centreIntercept = readDouble(settings_, "the centre intercept of option LM");
    listing_.print(" %-8.4f", settings_.options.search.centreIntercept);
    listing_.print(" %c", readDelimiter(settings_, '/'));
    int count = readInteger(settings_, "the count of option LM");
    listing_.print(" %d", count);
    if (count < 0) count = 0;
    if (count > kMaxSearchCount) count = kMaxSearchCount;
    settings_.options.search.count = count;
    settings_.options.search.radius = readDouble(settings_, "the radius of option LM");
    listing_.print(" %g", settings_.options.search.radius);
    settings_.options.search.tolerance = readDouble(settings_, "the tolerance of option LM");
    listing_.print(" %g", settings_.options.search.tolerance);
    if (settings_.options.search.radius < 0.0) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "The radius of the search after LM must not be negative, but it is %g.",
                    settings_.options.search.radius);
      failDataReading(text);
    }
    // Start points are kept when their squared distance from the centre is within the
    // squared radius; beyond this size the squares overflow, no point is ever kept and
    // the drawing would never end.
    if (settings_.options.search.radius > kMaxSearchRadius) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "The radius of the search after LM must not be above %g, but it is %g.",
                    kMaxSearchRadius, settings_.options.search.radius);
      failDataReading(text);
    }
    // Every restart would count as another minimum, however close to one found before.
    if (settings_.options.search.tolerance < 0.0) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "The tolerance of the search after LM must not be negative, but it is %g.",
                    settings_.options.search.tolerance);
      failDataReading(text);
    }
    std::string history = readKeyword(settings_);
    if (history != "NO" && history != "IN" && history != "FI") {
      failDataReading("Check the keyword under the LM (NO, IN or FI)");
    }
    listing_.print(" %s", history.c_str());
    settings_.options.search.history = history == "NO"   ? HistoryMode::None
                                        : history == "IN" ? HistoryMode::InListing
                                                          : HistoryMode::InFile;
    if (history != "FI") return;
    settings_.options.historyFileName = readFileName(settings_, "LM FI");
    listing_.print(" %s", settings_.options.historyFileName.c_str());
    checkOutputName(settings_.options.historyFileName, settings_.options.finalFileName);
  }

  // True when the word reads as an option keyword or BY and has no dot or slash, which
  // only file names have (items.tsv names a file; IT and OPTION begin options).
  static bool beginsOption(const std::string& word) {
    if (word.find_first_of("./\\") != std::string::npos) return false;
    static constexpr const char* kKeywords[] = {"SC", "ST", "IT", "ND", "OD", "CW", "MM",
                                                "FS", "SY", "LM", "OP", "FO", "JK", "BY"};
    const std::string keyword = keywordOf(word);
    for (const char* option : kKeywords) {
      if (keyword == option) return true;
    }
    return false;
  }

  // JK, or JK name: a word that does not begin the next option names the per-item table.
  // JK without a name leaves a name given before.
  void readJackknifeOption() {
    listing_.print("\n%s", "JK");
    settings_.options.given.jackknife = true;
    std::string word = nextWord();
    if (word.empty() || beginsOption(word)) {
      pushBack(std::move(word));
      return;
    }
    if (word.size() > kMaxFileNameLength) {
      failDataReading("The file name after JK has more than " +
                      std::to_string(kMaxFileNameLength) + " characters.");
    }
    settings_.options.jackknifeFileName = word;
    listing_.print(" %s", word.c_str());
    checkJackknifeName();
  }

  // The table file must not replace the listing, the history or final-solutions file,
  // the control file or any file read after FI.
  void checkJackknifeName() const {
    const RunOptions& options = settings_.options;
    const std::string& name = options.jackknifeFileName;
    if (name.empty()) return;
    checkOutputName(name, options.search.history == HistoryMode::InFile ? options.historyFileName : "");
    if (options.given.finalFile && sameName(name, options.finalFileName)) failRun(kSameOutputs);
  }

  void readFinalFileOption() {
    settings_.options.finalFileName = readFileName(settings_, "FO");
    listing_.print(" %s", settings_.options.finalFileName.c_str());
    checkOutputName(settings_.options.finalFileName, settings_.options.historyFileName);
  }

  bool sameName(const std::string& first, const std::string& second) const {
    if (first.empty() || second.empty()) return false;
    return first == second || settings_.io.files->sameFile(first, second);
  }

  // An output file must not replace the listing, the other output file, the control
  // file or any file read after FI.
  void checkOutputName(const std::string& name, const std::string& otherOutput) const {
    if (sameName(name, settings_.io.listingFileName) || sameName(name, otherOutput)) {
      failRun(kSameOutputs);
    }
    const std::string& table = settings_.options.jackknifeFileName;
    if (&name != &table && sameName(name, table)) failRun(kSameOutputs);
    if (sameName(name, settings_.io.controlFileName)) failRun(kSameInputOutputText);
    for (const std::string& input : settings_.io.inputFileNames) {
      if (sameName(name, input)) failRun(kSameInputOutputText);
    }
  }

  // Opened only now: a grid file named after LM or FO could otherwise be overwritten
  // before it is read.
  void openOutputFiles() {
    // The table is written at the end of the run; its name is checked again here
    // against the files read after it.
    checkJackknifeName();
    const bool history = settings_.options.search.history == HistoryMode::InFile;
    const bool final = settings_.options.given.finalFile;
    if (history) {
      checkOutputName(settings_.options.historyFileName, final ? settings_.options.finalFileName : "");
    }
    if (final) {
      checkOutputName(settings_.options.finalFileName, history ? settings_.options.historyFileName : "");
    }
    if (history) {
      settings_.io.historyFile = settings_.io.files->openWrite(settings_.options.historyFileName);
      if (!settings_.io.historyFile) failRun("\nCan't open file < " + settings_.options.historyFileName + " >");
    }
    if (final) {
      settings_.io.finalFile = settings_.io.files->openWrite(settings_.options.finalFileName);
      if (!settings_.io.finalFile) failRun("Can't open file < " + settings_.options.finalFileName + " >");
    }
  }

  RunSettings& settings_;
  const ModelFacts& facts_;
  TextOutput& listing_;
  std::string pending_;
  bool hasPending_ = false;
};

}  // namespace

void readOptionSection(RunSettings& settings) { OptionReader(settings).readSection(); }

}  // namespace varnik
