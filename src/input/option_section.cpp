#include "input/option_section.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/checked_allocation.h"
#include "core/run_error.h"
#include "input/control_reader.h"
#include "input/grid_options.h"
#include "input/identified_items.h"
#include "input/keyword_table.h"
#include "input/model_section.h"

namespace varnik {

namespace {

// The section ends after this many options even without BY.
constexpr int kMaxOptions = 12;
// Search counts are clamped to 0 ... 1000.
constexpr int kMaxSearchCount = 1000;
constexpr double kMaxSearchRadius = 1e150;
// A search centre lies within this of 0 in both constants. Scales of one ability differ
// by slopes of a few hundred at most (a score scale of standard deviation 100 against
// one of 1); beyond a million the centre links no scales, and its start points end where
// they begin, each a minimum of its own.
constexpr double kMaxSearchCentre = 1e6;

// The option keywords of the section's message wrap before this width.
constexpr std::size_t kKeywordLineWidth = 62;

constexpr const char* kSameOutputs = "\nThis file name must be different from other output file names!";

class OptionReader {
public:
  OptionReader(InputReader& reader, LinkingProblem& problem, RunOptions& options,
               CriteriaOptions& criteria)
      : reader_(reader),
        io_(reader.io()),
        problem_(problem),
        options_(options),
        criteria_(criteria),
        facts_(problem.model == ModelKind::MX ? mixedFacts(commonModels(reader.identified()))
                                              : modelFacts(problem.model)),
        listing_(reader.echo()) {
    if (problem.model != ModelKind::MX) return;
    const IdentifiedItems& identified = reader.identified();
    const std::unordered_set<std::string> common(identified.common.begin(), identified.common.end());
    for (const SourceItem& item : identified.newFile.items) {
      if (common.count(item.identifier) == 0) continue;
      const ModelFacts& own = modelFacts(item.model);
      if (own.hasCategoryWeights) weightColumns_ = std::max(weightColumns_, item.categories);
      if (own.hasMomentSelection) highestCategory_ = std::max(highestCategory_, item.categories);
    }
  }

  void readSection() {
    listing_.put("\n");
    int option = 0;
    while (option < kMaxOptions) {
      std::string word = nextWord();
      if (word.compare(0, 2, "//") == 0) {
        // A comment to the end of its line, echoed as written; it counts as no option.
        listing_.print("\n%s", word.c_str());
        const std::string rest = readRestOfLine(reader_);
        if (!rest.empty()) listing_.print(" %s", rest.c_str());
        continue;
      }
      std::string keyword = checkedKeywordOf(reader_, word);
      if (keyword == "BY") {
        listing_.print("\n%s", keyword.c_str());
        break;
      }
      // RS, RF, TP, EX, JK, CD, IG, EQ, HR, JS, LP and JF do not count: a section
      // of twelve other options reads as it always did, and these still fit before its end.
      if (readLaterOption(keyword)) continue;
      ++option;
      if (!readOption(keyword)) {
        std::string keywords;
        for (const std::string& line : optionKeywordLines(kKeywordLineWidth)) keywords += "\n" + line;
        failRun("\n\nData Reading Error!!\n\n"
                "\nCheck the option keywords :" +
                keywords +
                ", and"
                "\nthe relevant input data."
                "\nOr, Check the finish keyword BY");
      }
    }
    if (option == kMaxOptions) warnUnreadOptions();
    finishReading(reader_);
    // Before any output file is opened: a mismatch of NI ends the run here.
    linkIdentifiedItems(reader_, problem_, options_);
    refuseTwoFormOptions();
    linkFormBlocks(reader_, problem_, options_);
    // Every item is in the store now: the weights and the selection are made, and CW and
    // MM given to them in the order they came.
    allocateCategoryOptions(problem_, options_, io_.allocationLimit);
    // The links of a mixed run differ in their widest items: the moment selection of the
    // widest (category 1 alone, no MM in such a run) serves every link.
    std::vector<int> selection = options_.momentCategorySelection;
    for (LinkingProblem& link : reader_.identified().linkProblems) {
      allocateCategoryOptions(link, options_, io_.allocationLimit);
      if (options_.momentCategorySelection.size() > selection.size()) {
        selection = options_.momentCategorySelection;
      }
    }
    options_.momentCategorySelection = std::move(selection);
    for (const CategoryOption& option : categoryOptions_) applyCategoryOption(option);
    checkEquatingScores();
    openOutputFiles();
  }

private:
  // The section ends after twelve options; BY may follow, but anything else would be
  // dropped without a word.
  void warnUnreadOptions() {
    const std::string word = nextWord();
    if (word.empty() || keywordOf(word) == "BY") return;
    const long long after = countWordsLeft(reader_);
    const std::string keyword = keywordOf(word);
    const std::string shown =
        isOptionKeyword(keyword) || isLaterOptionKeyword(keyword) ? keyword : word;
    const std::string others = after == 0   ? ""
                               : after == 1 ? " and the word after it"
                                            : " and the " + std::to_string(after) +
                                                  " words after it";
    reader_.warn("The option section ends after twelve options, so " + shown + others +
                 (after == 0 ? " was" : " were") +
                 " not read. Give at most twelve options, counting each repeat; options left"
                 " at their defaults can be left out.");
  }

  // The option loop's words; a word an ignored option did not take comes back here.
  std::string nextWord() {
    std::string word;
    if (hasPending_) {
      hasPending_ = false;
      word.swap(pending_);
    } else {
      readWord(reader_, word);
    }
    return word;
  }

  void pushBack(std::string word) {
    pending_ = std::move(word);
    hasPending_ = true;
  }

  static bool isOptionKeyword(const std::string& keyword) { return isCountedOption(keyword); }

  static bool isLaterOptionKeyword(const std::string& keyword) { return isLaterOption(keyword); }

  // False for a keyword that is none of RS, RF, TP, EX, JK, CD, IG, EQ, HR, JS, LP and JF.
  bool readLaterOption(const std::string& keyword) {
    if (!isLaterOptionKeyword(keyword)) return false;
    listing_.print("\n%s", keyword.c_str());
    if (keyword == "RS") {
      readRandomSeed();
    } else if (keyword == "JK") {
      readJackknifeOption();
    } else if (keyword == "EQ") {
      readEquatingOption();
    } else if (keyword == "CD") {
      options_.given.curveDifferences = true;
    } else if (keyword == "EX") {
      options_.given.excludedItems = true;
      readExcludedItems(reader_, options_);
    } else if (keyword == "LP") {
      options_.given.lossPower = true;
      criteria_.haebara.lossPower = readLossPower("Haebara");
      if (facts_.hasStockingLord) criteria_.stockingLord.lossPower = readLossPower("Stocking-Lord");
    } else if (keyword == "JS") {
      options_.given.medianScreen = true;
    } else if (keyword == "JF") {
      options_.given.jackknifeFromScratch = true;
    } else if (keyword == "IG") {
      options_.given.itemGroups = true;
      readItemGroup(reader_, options_);
    } else if (keyword == "RF") {
      options_.resultsFileName = readFileName(reader_, "RF");
      listing_.print(" %s", options_.resultsFileName.c_str());
      options_.given.resultsFile = true;
      checkLaterOutputName(options_.resultsFileName);
    } else if (keyword == "BA" || keyword == "LK" || keyword == "CH") {
      readFormsOption(keyword);
    } else if (keyword == "HR") {
      options_.htmlReportFileName = readFileName(reader_, "HR");
      listing_.print(" %s", options_.htmlReportFileName.c_str());
      options_.given.htmlReport = true;
      checkLaterOutputName(options_.htmlReportFileName);
    } else {
      readTransformedOption();
    }
    return true;
  }

  // BA name, LK CH|SI and CH name name ... (to the end of its line): options of a run of
  // several forms only.
  void readFormsOption(const std::string& keyword) {
    if (!reader_.identified().formsRun) {
      failDataReading(keyword + " is an option of a run of several forms: it needs FM blocks.");
    }
    FormsOptions& forms = options_.forms;
    if (keyword == "BA") {
      if (!readWord(reader_, forms.baseName)) {
        failDataReading("Expected the name of a form after BA, but " + reader_.sourceText() +
                        " ended");
      }
      listing_.print(" %s", forms.baseName.c_str());
      options_.given.baseForm = true;
    } else if (keyword == "LK") {
      const std::string mode = readKeyword(reader_);
      listing_.print(" %s", mode.c_str());
      if (mode == "SI") {
        failDataReading("LK SI, the simultaneous linking of all forms, is not available: give LK CH"
                        " or leave LK out.");
      }
      if (mode != "CH") failDataReading("Check the keyword after LK (CH or SI)");
      options_.given.linkMode = true;
    } else {
      std::vector<std::string> path;
      std::string rest = readRestOfLine(reader_);
      std::string word;
      for (std::size_t i = 0; i <= rest.size(); ++i) {
        const bool blank = i == rest.size() || rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\r';
        if (!blank) word.push_back(rest[i]);
        if (blank && !word.empty() && word != "/") path.push_back(word);
        if (blank) word.clear();
      }
      for (const std::string& name : path) listing_.print(" %s", name.c_str());
      if (path.size() < 2) {
        failDataReading("CH gives a path of forms from the base, two forms or more on its line.");
      }
      forms.chainPaths.push_back(std::move(path));
      options_.given.chainPath = true;
    }
  }

  // In a run of several forms the options that transform, weigh, equate or report one
  // pair's items have no single pair to work on.
  void refuseTwoFormOptions() {
    if (!reader_.identified().formsRun) return;
    const GivenOptions& given = options_.given;
    const std::pair<bool, const char*> twoFormOptions[] = {
        {given.categoryWeights, "CW"}, {given.momentSelection, "MM"}, {given.transformed, "TP"},
        {given.equating, "EQ"},        {given.curveDifferences, "CD"}, {given.htmlReport, "HR"},
        {given.itemGroups, "IG"},
        {given.jackknife && !options_.jackknifeFileName.empty(), "JK with a file name"},
    };
    for (const auto& option : twoFormOptions) {
      if (option.first) {
        failRun(std::string("\n") + option.second +
                " applies to a run of two forms (NE and OL blocks); leave it out of a run of FM"
                " blocks.\n");
      }
    }
  }

  void readRandomSeed() {
    const int seed = readInteger(reader_, "the seed of option RS");
    listing_.print(" %d", seed);
    if (seed < 1 || seed > kMaxRandomSeed) {
      failDataReading("The seed after RS must be from 1 to " + std::to_string(kMaxRandomSeed) +
                      ", but it is " + std::to_string(seed) + ".");
    }
    // The grids draw while they are read; a seed given after a draw would repeat nothing.
    if (reader_.random().started()) {
      failDataReading("RS must come before the ND or OD option that draws a random grid"
                      " (RN or RU), but such a grid was drawn above it.");
    }
    reader_.random().setSeed(seed);
    options_.randomSeed = seed;
    options_.given.randomSeed = true;
  }

  // True when the word reads as an option keyword or BY and has no dot or slash, which
  // only file names have (items.tsv names a file; IT and OPTION begin options).
  static bool beginsOption(const std::string& word) {
    if (word.find_first_of("./\\") != std::string::npos) return false;
    const std::string keyword = keywordOf(word);
    return keyword == "BY" || isOptionKeyword(keyword) || isLaterOptionKeyword(keyword);
  }

  // JK, or JK name: a word that does not begin the next option names the per-item table.
  // JK without a name leaves a name given before.
  void readJackknifeOption() {
    options_.given.jackknife = true;
    std::string word = nextWord();
    if (word.empty() || beginsOption(word)) {
      pushBack(std::move(word));
      return;
    }
    if (word.size() > kMaxFileNameLength) {
      failDataReading("The file name after JK has more than " +
                      std::to_string(kMaxFileNameLength) + " characters.");
    }
    options_.jackknifeFileName = word;
    listing_.print(" %s", word.c_str());
    checkLaterOutputName(options_.jackknifeFileName);
  }

  // EQ which [method ...] [SW w1] [FI name]: which is TS, OS or BO (both); each method
  // word (MM, MS, HA, SL) adds that method's constants; SW gives the New population's
  // synthetic weight; FI names the table file. A word that is none of these begins the
  // next option. A repeated EQ replaces the one before.
  void readEquatingOption() {
    if (problem_.model == ModelKind::MC) {
      failDataReading(kEquatingMcText);
    }
    const std::string which = readKeyword(reader_);
    if (which != "TS" && which != "OS" && which != "BO") {
      failDataReading("Check the keyword under the EQ (TS, OS or BO)");
    }
    listing_.print(" %s", which.c_str());
    EquatingOptions& equating = options_.equating;
    options_.given.equating = true;
    equating.trueScore = which != "OS";
    equating.observedScore = which != "TS";
    equating.methods.clear();
    equating.newPopulationWeight = 0.5;
    equating.tableFileName.clear();
    for (;;) {
      std::string word = nextWord();
      const std::string keyword = word.find_first_of("./\\") == std::string::npos ? keywordOf(word) : "";
      int method = -1;
      for (int m = 0; m < kLinkingMethodCount; ++m) {
        if (keyword == kMethodKeywords[m]) method = m;
      }
      if (method >= 0) {
        listing_.print(" %s", keyword.c_str());
        if (method == static_cast<int>(LinkingMethod::StockingLord) && !facts_.hasStockingLord) {
          failDataReading(std::string("The ") + facts_.keyword +
                          " model has no Stocking-Lord method; give EQ with MM, MS or HA.");
        }
        const LinkingMethod named = static_cast<LinkingMethod>(method);
        if (std::find(equating.methods.begin(), equating.methods.end(), named) == equating.methods.end()) {
          equating.methods.push_back(named);
        }
      } else if (keyword == "SW") {
        listing_.print(" %s", keyword.c_str());
        const double weight = readDouble(reader_, "the synthetic weight of option EQ SW");
        listing_.print(" %g", weight);
        if (!(weight >= 0.0 && weight <= 1.0)) {
          char text[300];
          std::snprintf(text, sizeof text,
                        "The synthetic weight after EQ SW is the New population's share w1 (the Old"
                        " population takes 1 - w1), so it must be from 0 to 1, but it is %g.",
                        weight);
          failDataReading(text);
        }
        equating.newPopulationWeight = weight;
      } else if (keyword == "FI") {
        listing_.print(" %s", keyword.c_str());
        equating.tableFileName = readFileName(reader_, "EQ FI");
        listing_.print(" %s", equating.tableFileName.c_str());
        checkLaterOutputName(equating.tableFileName);
      } else {
        pushBack(std::move(word));
        break;
      }
    }
    // Stocking-Lord's criterion is the distance between the true-score curves that
    // true-score equating inverts; NR has only Haebara's.
    if (equating.methods.empty()) {
      equating.methods.push_back(facts_.hasStockingLord ? LinkingMethod::StockingLord
                                                        : LinkingMethod::Haebara);
    }
  }

  // Observed scores count raw scores, so every category's weight must be a whole number.
  void checkEquatingScores() const {
    if (!options_.given.equating || !options_.equating.observedScore || !facts_.hasCategoryWeights) {
      return;
    }
    auto failWeight = [](const std::string& owner, int category, float weight) {
      char text[600];
      std::snprintf(text, sizeof text,
                    "EQ OS counts raw scores, so the category weights must be whole numbers, but"
                    " CW gives %s the weight %g in category %d.\nGive whole-number weights, or"
                    " EQ TS alone (true scores take any weights).",
                    owner.c_str(), static_cast<double>(weight), category);
      failDataReading(text);
    };
    // Only the items whose model has category weights; each item's row starts where its
    // block lays it out.
    for (int j = 0; j < problem_.itemCount; ++j) {
      if (!modelFacts(blockOfItem(problem_, j).model).hasCategoryWeights) continue;
      const std::size_t row = bRowStart(problem_, j);
      for (int k = 0; k < problem_.categoryCount[static_cast<std::size_t>(j)]; ++k) {
        const float weight = problem_.categoryWeights[row + static_cast<std::size_t>(k)];
        if (!isWholeScore(weight)) failWeight("item " + std::to_string(j + 1), k, weight);
      }
    }
    // With ID blocks the items that are not linked take these.
    if (!problem_.newForm.identifiers.empty()) {
      const std::vector<float>& other = options_.equating.otherItemWeights;
      for (std::size_t k = 0; k < other.size(); ++k) {
        if (!isWholeScore(other[k])) {
          failWeight("the items it does not number", static_cast<int>(k), other[k]);
        }
      }
    }
  }

  static bool isWholeScore(float weight) {
    return std::floor(weight) == weight && std::fabs(weight) <= 1e6f;
  }

  void readTransformedOption() {
    const std::string method = readKeyword(reader_);
    int index = -1;
    for (int m = 0; m < kLinkingMethodCount; ++m) {
      if (method == kMethodKeywords[m]) index = m;
    }
    if (index < 0) failDataReading("Check the keyword under the TP (MM, MS, HA or SL)");
    listing_.print(" %s", method.c_str());
    if (index == static_cast<int>(LinkingMethod::StockingLord) && !facts_.hasStockingLord &&
        problem_.model == ModelKind::MX) {
      failDataReading("Stocking-Lord is not computed when NR or MC items are linked; give TP with"
                      " MM, MS or HA.");
    }
    if (index == static_cast<int>(LinkingMethod::StockingLord) && !facts_.hasStockingLord) {
      failDataReading(std::string("The ") + facts_.keyword +
                      " model has no Stocking-Lord method; give TP with MM, MS or HA.");
    }
    std::string& name = options_.transformedFileNames[static_cast<std::size_t>(index)];
    name = readFileName(reader_, "TP " + method);
    listing_.print(" %s", name.c_str());
    options_.given.transformed = true;
    checkLaterOutputName(name);
    // RT, CS and KO after the name, in any order; any other word begins the next option.
    RunOptions::TransformedWords& words = options_.transformedWords[static_cast<std::size_t>(index)];
    words = RunOptions::TransformedWords{};
    for (;;) {
      std::string word = nextWord();
      const std::string keyword = word.size() == 2 ? keywordOf(word) : "";
      if (keyword == "RT" && !words.exact) {
        words.exact = true;
      } else if (keyword == "CS" && !words.csv) {
        if (problem_.model == ModelKind::MC) {
          failDataReading("TP " + method + " " + name + " CS writes the columns the CSV reader (CS) takes, "
                          "and it has no MC items: leave CS out for MC.");
        }
        words.csv = true;
      } else if (keyword == "KO" && !words.keepOld) {
        if (!reader_.identified().used) {
          failDataReading("TP " + method + " " + name + " KO keeps the Old Form's values of the common items, "
                          "which only identified files (ID, FX, BG, PS, CS blocks) name: leave KO out.");
        }
        if (problem_.newForm.layoutLC != problem_.oldForm.layoutLC) {
          failDataReading("TP " + method + " " + name + " KO writes Old Form values in the New Form's layout, "
                          "and the two forms are given in different layouts (IS and LC): give both in one.");
        }
        words.keepOld = true;
      } else {
        pushBack(std::move(word));
        break;
      }
      listing_.print(" %s", keyword.c_str());
    }
  }

  // False for a keyword that names no option.
  bool readOption(const std::string& keyword) {
    if (!isOptionKeyword(keyword)) return false;
    listing_.print("\n%s", keyword.c_str());
    if (keyword == "SC") {
      options_.given.scaleConstant = true;
      problem_.scaleConstant = readFloat(reader_, "the scaling constant of option SC");
      listing_.print(" %g", static_cast<double>(problem_.scaleConstant));
    } else if (keyword == "ST") {
      options_.given.start = true;
      options_.startSlope = readDouble(reader_, "the start slope of option ST");
      listing_.print(" %g", options_.startSlope);
      options_.startIntercept = readDouble(reader_, "the start intercept of option ST");
      listing_.print(" %g", options_.startIntercept);
    } else if (keyword == "IT") {
      options_.given.iterationLimit = true;
      options_.maxIterations = readInteger(reader_, "the iteration limit of option IT");
      listing_.print(" %d", options_.maxIterations);
    } else if (keyword == "ND") {
      options_.given.newGrid = true;
      options_.newGridKind = readGridOption(reader_, "ND", problem_.newGrid);
    } else if (keyword == "OD") {
      options_.given.oldGrid = true;
      options_.oldGridKind = readGridOption(reader_, "OD", problem_.oldGrid);
    } else if (keyword == "CW") {
      if (facts_.hasCategoryWeights) {
        options_.given.categoryWeights = true;
        readCategoryWeights();
      } else {
        io_.warnings.write(*io_.console,
                           "\nCW is used only for GR and PC models.\n\nThis option is ignored.\n");
        skipCategoryWeights();
      }
    } else if (keyword == "MM") {
      if (facts_.hasMomentSelection) {
        options_.given.momentSelection = true;
        readMomentCategories();
      } else {
        io_.warnings.write(*io_.console,
                           "\nMM is used only for NR and MC models.\n\nThis option is ignored.\n");
        skipMomentCategories();
      }
    } else if (keyword == "FS") {
      options_.given.standardization = true;
      criteria_.haebara.standardize = readStandardization();
      if (facts_.hasStockingLord) {
        criteria_.stockingLord.standardize = readStandardization();
      }
    } else if (keyword == "SY") {
      options_.given.symmetry = true;
      criteria_.haebara.symmetry = readSymmetry();
      if (facts_.hasStockingLord) {
        criteria_.stockingLord.symmetry = readSymmetry();
      }
    } else if (keyword == "LM") {
      options_.given.search = true;
      readSearchOption();
    } else if (keyword == "OP") {
      options_.given.listOptions = true;
    } else {
      options_.given.finalFile = true;
      readFinalFileOption();
    }
    return true;
  }

  std::string blockText(int block) const {
    return "block " + std::to_string(block) + " of option CW";
  }

  // CW and MM are checked as they are read and kept, to be applied when the section
  // ends: until then the store may not hold every item (ID blocks link them last), and
  // arrays of NI items are made only once NI items are there.
  struct WeightBlock {
    std::size_t firstRange, endRange;  // in ranges_; none for a block without a list
    std::size_t firstWeight;           // in weights_
    int categories;
  };
  struct CategoryOption {
    enum class Kind { WeightsForAll, WeightBlocks, SelectAll, SelectList } kind;
    std::size_t first, end;   // WeightBlocks: in blocks_; SelectList: in ranges_
    std::size_t firstWeight;  // WeightsForAll: in weights_
  };

  void readCategoryWeights() {
    const int columns = weightColumns();
    const int itemCount = problem_.itemCount;
    std::string layout = readKeyword(reader_);
    if (layout != "AL" && layout != "BL") failDataReading("Check the keyword under the CW (AL or BL)");
    listing_.print(" %s", layout.c_str());
    if (layout == "AL") {
      categoryOptions_.push_back({CategoryOption::Kind::WeightsForAll, 0, 0, weights_.size()});
      readWeightList(columns);
      return;
    }
    const int blocks = readInteger(reader_, "the number of blocks of option CW");
    listing_.print(" %d", blocks);
    CategoryOption option{CategoryOption::Kind::WeightBlocks, blocks_.size(), 0, 0};
    for (int block = 1; block <= blocks; ++block) {
      int categories = 0;
      int items = readBlockHeading(block, categories);
      if (items >= 1) {
        if (items > itemCount) {
          failDataReading("The number of items of " + blockText(block) + " must be at most " +
                          std::to_string(itemCount) + ", the number of items, but it is " +
                          std::to_string(items) + ".");
        }
        const std::vector<NumberRange> list = readItemRanges(reader_, items);
        for (const NumberRange& range : list) {
          const int within = std::min(range.last, itemCount);
          // A mixed run's items have their counts once they are linked (after EX).
          const int other = range.first <= within && problem_.model != ModelKind::MX
                                ? reader_.categoryCounts().firstOtherThan(range.first, within, categories)
                                : 0;
          if (other != 0) {
            failDataReading("\nThe item  " + std::to_string(other) + " does  not have  " +
                            std::to_string(categories) +
                            " categories!\nCheck the proper number again.");
          }
          if (range.last > itemCount) {
            failDataReading("Item " + std::to_string(std::max(range.first, itemCount + 1)) + " of " +
                            blockText(block) + " is above the number of items, " +
                            std::to_string(itemCount) + ".");
          }
        }
        blocks_.push_back({ranges_.size(), ranges_.size() + list.size(), weights_.size(), categories});
        ranges_.insert(ranges_.end(), list.begin(), list.end());
        readWeightList(categories);
      } else if (items == 0) {
        if (categories < 1 || categories > columns) {
          failDataReading("The number of categories of " + blockText(block) +
                          " must be from 1 to " + std::to_string(columns) +
                          " (the largest number of categories), but it is " +
                          std::to_string(categories) + ".");
        }
        blocks_.push_back({ranges_.size(), ranges_.size(), weights_.size(), categories});
        readWeightList(categories);
      }
    }
    option.end = blocks_.size();
    categoryOptions_.push_back(option);
  }

  void applyCategoryOption(const CategoryOption& option) {
    const std::size_t n = static_cast<std::size_t>(problem_.itemCount);
    const std::size_t columns = static_cast<std::size_t>(problem_.maxCategories);
    std::vector<int>& selection = options_.momentCategorySelection;
    switch (option.kind) {
      case CategoryOption::Kind::WeightsForAll:
        for (std::size_t j = 0; j < n; ++j) {
          const std::size_t width = weightedColumns(j, columns);
          for (std::size_t k = 0; k < width; ++k) setWeight(j, k, weights_[option.firstWeight + k]);
        }
        otherItemWeights().assign(weights_.begin() + static_cast<std::ptrdiff_t>(option.firstWeight),
                                  weights_.begin() + static_cast<std::ptrdiff_t>(option.firstWeight + columns));
        break;
      case CategoryOption::Kind::WeightBlocks: applyWeightBlocks(option); break;
      case CategoryOption::Kind::SelectAll:
        for (int& selected : selection) selected = 1;
        break;
      case CategoryOption::Kind::SelectList: {
        // NR numbers categories from 1 (entry v - 1), MC from 0 (entry v).
        const int lowest = 1 - facts_.leadingColumns;
        for (int& selected : selection) selected = 0;
        for (std::size_t r = option.first; r < option.end; ++r) {
          for (long long v = ranges_[r].first; v <= ranges_[r].last; ++v) {
            selection[static_cast<std::size_t>(v - lowest)] = 1;
          }
        }
        break;
      }
    }
  }

  // The blocks of one CW BL, in one pass. A block with a list sets the weights of its
  // items; a block without one, those of every item no list has named so far. Such
  // blocks build a row (its columns set so far), which an item receives when its first
  // list comes, and at the end when none came: the weights are those of the blocks
  // applied one after the other, at a cost of the lists and blocks read, not of the
  // blocks times the items.
  void applyWeightBlocks(const CategoryOption& option) {
    const std::size_t n = static_cast<std::size_t>(problem_.itemCount);
    const std::size_t columns = static_cast<std::size_t>(problem_.maxCategories);
    std::vector<int> named = allocateInts(io_.allocationLimit, n);
    std::vector<float> rest = allocateFloats(io_.allocationLimit, columns);
    std::size_t restColumns = 0;
    auto giveRest = [&](std::size_t j) {
      const std::size_t width = weightedColumns(j, restColumns);
      for (std::size_t k = 0; k < width; ++k) setWeight(j, k, rest[k]);
    };
    for (std::size_t b = option.first; b < option.end; ++b) {
      const WeightBlock& block = blocks_[b];
      const std::size_t categories = static_cast<std::size_t>(block.categories);
      const float* weights = weights_.data() + block.firstWeight;
      if (block.firstRange == block.endRange) {
        for (std::size_t k = 0; k < categories; ++k) rest[k] = weights[k];
        restColumns = std::max(restColumns, categories);
        continue;
      }
      for (std::size_t r = block.firstRange; r < block.endRange; ++r) {
        for (long long item = ranges_[r].first; item <= ranges_[r].last; ++item) {
          const std::size_t j = static_cast<std::size_t>(item - 1);
          if (problem_.model == ModelKind::MX) checkWeightedItem(j, block.categories);
          if (named[j] == 0) giveRest(j);
          named[j] = 1;
          for (std::size_t k = 0; k < categories; ++k) setWeight(j, k, weights[k]);
        }
      }
    }
    for (std::size_t j = 0; j < n; ++j) {
      if (named[j] == 0) giveRest(j);
    }
    std::vector<float>& other = otherItemWeights();
    for (std::size_t k = 0; k < restColumns; ++k) other[k] = rest[k];
  }

  // What CW has given an item it does not number so far (EQ scores the items of a whole
  // form that are not linked by these): starts at the default, 0 ... K - 1.
  std::vector<float>& otherItemWeights() {
    std::vector<float>& other = options_.equating.otherItemWeights;
    if (other.empty()) {
      for (int k = 0; k < problem_.maxCategories; ++k) other.push_back(static_cast<float>(k));
    }
    return other;
  }

  // / ( K N ): returns N and gives K.
  int readBlockHeading(int block, int& categories) {
    listing_.print("\n %c ", readDelimiter(reader_, '/'));
    listing_.print("%c", readDelimiter(reader_, '('));
    categories = readInteger(reader_, "the number of categories of " + blockText(block));
    listing_.print(" %d", categories);
    std::string itemsWord;
    int items = readLeadingInteger(reader_, "the number of items of " + blockText(block), itemsWord);
    listing_.print(" %s", itemsWord.c_str());
    listing_.print(" %c", readDelimiter(reader_, ')'));
    return items;
  }

  // ( w1 ... wcount ), for AL and for each block of BL, kept in weights_.
  void readWeightList(int count) {
    listing_.print(" %c", readDelimiter(reader_, '('));
    std::vector<float> weights;
    readRealList(reader_, weights, count);
    weights_.insert(weights_.end(), weights.begin(), weights.end());
    listing_.print(" %c", readDelimiter(reader_, ')'));
  }

  void setWeight(std::size_t item, std::size_t column, float weight) {
    if (problem_.model == ModelKind::MX) {
      problem_.categoryWeights[bRowStart(problem_, static_cast<int>(item)) + column] = weight;
      return;
    }
    problem_.categoryWeights[item * static_cast<std::size_t>(problem_.maxCategories) + column] = weight;
  }

  // The columns of item j that weights of `columns` columns reach: in a mixed run, none
  // of an item without weights, and no more than the item's row holds.
  std::size_t weightedColumns(std::size_t j, std::size_t columns) const {
    if (problem_.model != ModelKind::MX) return columns;
    const ItemBlock& block = blockOfItem(problem_, static_cast<int>(j));
    if (!modelFacts(block.model).hasCategoryWeights) return 0;
    return std::min(columns, blockStride(block));
  }

  // A mixed run's CW BL names GR and PC items of the block's categories only.
  void checkWeightedItem(std::size_t j, int categories) const {
    const int item = static_cast<int>(j);
    const ModelKind model = blockOfItem(problem_, item).model;
    const std::string& identifier = problem_.newForm.identifiers[j];
    if (!modelFacts(model).hasCategoryWeights) {
      failDataReading("CW names item " + std::to_string(item + 1) + " (" + identifier + "), a " +
                      modelFacts(model).keyword + " item: CW weights the categories of GR and PC"
                      " items only.");
    }
    if (problem_.categoryCount[j] != categories) {
      failDataReading("\nThe item  " + std::to_string(item + 1) + " does  not have  " +
                      std::to_string(categories) +
                      " categories!\nCheck the proper number again.");
    }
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
    const int blocks = readInteger(reader_, "the number of blocks of option CW");
    listing_.print(" %d", blocks);
    for (int block = 1; block <= blocks; ++block) {
      int categories = 0;
      int items = readBlockHeading(block, categories);
      if (items >= 1) readItemRanges(reader_, items);
      if (items >= 0) skipParenthesizedList();
    }
  }

  // ( words ... ): the weights of a model without weights have no length to count by.
  void skipParenthesizedList() {
    listing_.print(" %c", readDelimiter(reader_, '('));
    for (;;) {
      std::string word;
      if (!readWord(reader_, word)) reportDelimiterError(')');
      if (word.find(')') < 3) break;
      listing_.print(" %s", word.c_str());
    }
    listing_.print(" %c", ')');
  }

  void readMomentCategories() {
    std::string choice = readKeyword(reader_);
    if (choice != "AL" && choice != "SE") failDataReading("Check the keyword under the MM (AL or SE)");
    listing_.print(" %s", choice.c_str());
    if (choice == "AL") {
      categoryOptions_.push_back({CategoryOption::Kind::SelectAll, 0, 0, 0});
      return;
    }
    // NR numbers categories from 1, MC from 0.
    const int lowest = 1 - facts_.leadingColumns;
    const int highest = highestCategory();
    const std::vector<NumberRange> list = readSelectedCategories(highest - lowest + 1);
    for (const NumberRange& range : list) {
      if (range.first >= lowest && range.last <= highest) continue;
      const int outside = range.first < lowest ? range.first : std::max(range.first, highest + 1);
      failDataReading("Category " + std::to_string(outside) +
                      " after MM SE is not a category of the model (" + std::to_string(lowest) +
                      " to " + std::to_string(highest) + ").");
    }
    categoryOptions_.push_back(
        {CategoryOption::Kind::SelectList, ranges_.size(), ranges_.size() + list.size(), 0});
    ranges_.insert(ranges_.end(), list.begin(), list.end());
  }

  // SE c / category-list. With most > 0, c must not be above it: the categories of the
  // model, each named once at most.
  std::vector<NumberRange> readSelectedCategories(int most = 0) {
    const int count = readInteger(reader_, "the number of categories of option MM");
    listing_.print(" %d", count);
    if (count < 1) {
      failDataReading("The number of categories after MM SE must be at least 1, but it is " +
                      std::to_string(count) + ".");
    }
    if (most > 0 && count > most) {
      failDataReading("The number of categories after MM SE must be at most " + std::to_string(most) +
                      ", the categories of the model (" +
                      std::to_string(1 - facts_.leadingColumns) + " to " +
                      std::to_string(highestCategory()) + "), but it is " +
                      std::to_string(count) + ".");
    }
    listing_.print(" %c", readDelimiter(reader_, '/'));
    return readCategoryRanges(reader_, count);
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

  // LP p [p]: p of the L_p loss, for Haebara and (where the model has it) Stocking-Lord.
  double readLossPower(const char* method) {
    const double p = readDouble(reader_, std::string("the p of option LP for ") + method);
    listing_.print(" %g", p);
    if (!(p > 0.0 && p <= 2.0)) {
      char text[48];
      std::snprintf(text, sizeof text, "%g", p);
      failDataReading(std::string("The p of option LP for ") + method +
                      " must be above 0 and at most 2 (2 is the squared difference), but it is " +
                      text + ".");
    }
    return p;
  }

  bool readStandardization() {
    std::string word = readKeyword(reader_);
    if (word != "DO" && word != "NO") failDataReading("Check the keyword under the FS (DO or NO)");
    listing_.print(" %s", word.c_str());
    return word == "DO";
  }

  Symmetry readSymmetry() {
    std::string word = readKeyword(reader_);
    if (word != "BI" && word != "NO" && word != "ON") {
      failDataReading("Check the keyword under the SY (BI, NO or ON)");
    }
    listing_.print(" %s", word.c_str());
    return word == "BI" ? Symmetry::Both : word == "NO" ? Symmetry::NewToOld : Symmetry::OldToNew;
  }

  // A centre constant as read; its echo comes first, so the listing shows what is refused.
  double readSearchCentre(const char* what) {
    const double value = readDouble(reader_, std::string("the centre ") + what + " of option LM");
    listing_.print(" %-8.4f", value);
    if (!(std::fabs(value) <= kMaxSearchCentre)) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "The centre %s of the search after LM must lie from %g to %g, but it is %g.",
                    what, -kMaxSearchCentre, kMaxSearchCentre, value);
      failDataReading(text);
    }
    return value;
  }

  void readSearchOption() {
    options_.search.centreSlope = readSearchCentre("slope");
    options_.search.centreIntercept = readSearchCentre("intercept");
    listing_.print(" %c", readDelimiter(reader_, '/'));
    int count = readInteger(reader_, "the count of option LM");
    listing_.print(" %d", count);
    if (count < 0 || count > kMaxSearchCount) {
      const int used = count < 0 ? 0 : kMaxSearchCount;
      reader_.warn("Option LM asks for " + std::to_string(count) + " start points, but " +
                   (count < 0 ? std::string("a count below 0 is taken as 0")
                              : "a search takes at most " + std::to_string(kMaxSearchCount)) +
                   ", so " + std::to_string(used) + " are used.");
      count = used;
    }
    options_.search.count = count;
    options_.search.radius = readDouble(reader_, "the radius of option LM");
    listing_.print(" %g", options_.search.radius);
    options_.search.tolerance = readDouble(reader_, "the tolerance of option LM");
    listing_.print(" %g", options_.search.tolerance);
    if (options_.search.radius < 0.0) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "The radius of the search after LM must not be negative, but it is %g.",
                    options_.search.radius);
      failDataReading(text);
    }
    // Start points are kept when their squared distance from the centre is within the
    // squared radius; beyond this size the squares overflow, no point is ever kept and
    // the drawing would never end.
    if (options_.search.radius > kMaxSearchRadius) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "The radius of the search after LM must not be above %g, but it is %g.",
                    kMaxSearchRadius, options_.search.radius);
      failDataReading(text);
    }
    // Every restart would count as another minimum, however close to one found before.
    if (options_.search.tolerance < 0.0) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "The tolerance of the search after LM must not be negative, but it is %g.",
                    options_.search.tolerance);
      failDataReading(text);
    }
    std::string history = readKeyword(reader_);
    if (history != "NO" && history != "IN" && history != "FI") {
      failDataReading("Check the keyword under the LM (NO, IN or FI)");
    }
    listing_.print(" %s", history.c_str());
    options_.search.history = history == "NO"   ? HistoryMode::None
                                        : history == "IN" ? HistoryMode::InListing
                                                          : HistoryMode::InFile;
    if (history != "FI") return;
    options_.historyFileName = readFileName(reader_, "LM FI");
    listing_.print(" %s", options_.historyFileName.c_str());
    checkOutputName(options_.historyFileName, options_.finalFileName);
  }

  void readFinalFileOption() {
    options_.finalFileName = readFileName(reader_, "FO");
    listing_.print(" %s", options_.finalFileName.c_str());
    checkOutputName(options_.finalFileName, options_.historyFileName);
  }

  bool sameName(const std::string& first, const std::string& second) const {
    if (first.empty() || second.empty()) return false;
    return first == second || io_.files->sameFile(first, second);
  }

  // An output file must not replace the listing, the other output file, the files of RF
  // and TP (but self, the one being checked), the control file or any file read after FI.
  // A name that cannot be resolved would count as the same as any other: it is refused
  // first, for what it is.
  void checkOutputName(const std::string& name, const std::string& otherOutput,
                       const std::string* self = nullptr) const {
    if (const int error = io_.files->unresolvable(name)) {
      const std::string reason = error == EACCES
                                     ? "a folder on its way cannot be searched (" +
                                           std::string(std::strerror(error)) + ")"
                                     : std::string(std::strerror(error));
      failRun("\nThe output file name < " + name + " > cannot be resolved: " + reason + ".");
    }
    if (sameName(name, io_.listingFileName) || sameName(name, otherOutput)) {
      failRun(kSameOutputs);
    }
    std::vector<const std::string*> later{&options_.resultsFileName, &options_.jackknifeFileName,
                                          &options_.equating.tableFileName,
                                          &options_.htmlReportFileName};
    for (const std::string& file : options_.transformedFileNames) later.push_back(&file);
    for (const std::string* other : later) {
      if (other != self && sameName(name, *other)) failRun(kSameOutputs);
    }
    if (sameName(name, io_.controlFileName)) failRun(kSameInputOutputText);
    for (const std::string& input : io_.inputFileNames) {
      if (sameName(name, input)) failRun(kSameInputOutputText);
    }
  }

  // The file of RF, a TP method or JK (name is its place in the options). A name refused
  // for RF is forgotten, so that the error does not write a results file there.
  void checkLaterOutputName(std::string& name) {
    const bool history = options_.search.history == HistoryMode::InFile;
    try {
      checkOutputName(name, history ? options_.historyFileName : "", &name);
      if (options_.given.finalFile && sameName(name, options_.finalFileName)) failRun(kSameOutputs);
    } catch (const RunError&) {
      if (&name == &options_.resultsFileName) name.clear();
      throw;
    }
  }

  // Opened only now: a grid file named after LM or FO could otherwise be overwritten
  // before it is read. The files of RF, TP and JK are filled at the end of the run, but
  // opened here too (their names checked against the files read after them), so that a
  // folder that is missing or refuses new files stops the run before any linking.
  void openOutputFiles() {
    if (options_.given.resultsFile) checkLaterOutputName(options_.resultsFileName);
    for (std::string& name : options_.transformedFileNames) {
      if (!name.empty()) checkLaterOutputName(name);
    }
    if (!options_.jackknifeFileName.empty()) checkLaterOutputName(options_.jackknifeFileName);
    if (!options_.equating.tableFileName.empty()) checkLaterOutputName(options_.equating.tableFileName);
    if (options_.given.htmlReport) checkLaterOutputName(options_.htmlReportFileName);
    const bool history = options_.search.history == HistoryMode::InFile;
    const bool final = options_.given.finalFile;
    if (history) {
      checkOutputName(options_.historyFileName, final ? options_.finalFileName : "");
    }
    if (final) {
      checkOutputName(options_.finalFileName, history ? options_.historyFileName : "");
    }
    if (history) {
      io_.historyFile = io_.files->openWrite(options_.historyFileName);
      if (!io_.historyFile) {
        io_.failOpen("\nCan't open file < " + options_.historyFileName + " >",
                     options_.historyFileName);
      }
    }
    if (final) {
      io_.finalFile = io_.files->openWrite(options_.finalFileName);
      if (!io_.finalFile) {
        io_.failOpen("Can't open file < " + options_.finalFileName + " >", options_.finalFileName);
      }
    }
    for (const std::string& name : options_.transformedFileNames) {
      if (!name.empty()) reserveOutputFile(name);
    }
    if (!options_.jackknifeFileName.empty()) reserveOutputFile(options_.jackknifeFileName);
    if (!options_.equating.tableFileName.empty()) reserveOutputFile(options_.equating.tableFileName);
    if (options_.given.resultsFile) reserveOutputFile(options_.resultsFileName);
    if (options_.given.htmlReport) reserveOutputFile(options_.htmlReportFileName);
  }

  void reserveOutputFile(const std::string& name) {
    std::unique_ptr<OutputFile> file = io_.files->openWrite(name);
    if (!file) io_.failOpen("\nCan't open file < " + name + " >", name);
    io_.reservedFiles.push_back(NamedOutputFile{name, std::move(file)});
  }

  InputReader& reader_;
  IoContext& io_;
  LinkingProblem& problem_;
  RunOptions& options_;
  CriteriaOptions& criteria_;
  // The run's facts; a mixed run's follow the models of the items common to both files.
  const ModelFacts facts_;
  TextOutput& listing_;
  // The largest category count of the GR and PC items (CW AL's count) and of the NR and
  // MC items (the highest category MM can select): the model's maxCategories in a run of
  // one model.
  int weightColumns_ = 0;
  int highestCategory_ = 0;
  int weightColumns() const {
    return problem_.model == ModelKind::MX ? weightColumns_ : problem_.maxCategories;
  }
  int highestCategory() const {
    return problem_.model == ModelKind::MX ? highestCategory_ : problem_.maxCategories;
  }
  std::string pending_;
  bool hasPending_ = false;
  // CW and MM as read, in order; their lists' ranges and weights.
  std::vector<CategoryOption> categoryOptions_;
  std::vector<WeightBlock> blocks_;
  std::vector<NumberRange> ranges_;
  std::vector<float> weights_;
};

}  // namespace

void readOptionSection(InputReader& reader, LinkingProblem& problem, RunOptions& options,
                       CriteriaOptions& criteria) {
  OptionReader(reader, problem, options, criteria).readSection();
}

}  // namespace varnik
