/*
 * Writes the parts of the listing that echo the run's options, tabulate the slope and intercept
 * found by each method, and explain the termination codes. Nothing is kept between calls: text
 * goes to the TextOutput in the order of the calls, so the order of statements is the order on the
 * page. Pieces open their own line with a leading newline instead of closing the previous one, and
 * a new piece must do the same. The model's facts decide which method and category lines apply,
 * while the given flags decide the default marks and which optional lines appear.
 */
#include "linking/reports.h"

#include <cstdio>
#include <string>

#include "core/item_blocks.h"
#include "core/model_facts.h"

namespace varnik {

namespace {

constexpr const char* kDefault = "[DEFAULT] ";

// The mark goes between the heading and the value, so the caller prints the value right after this
// call, whether it was given or defaulted.
void putHeading(TextOutput& out, const char* heading, bool given) {
  out.put(heading);
  if (!given) out.put(kDefault);
}

void putGrid(TextOutput& out, const char* heading, bool given, const char* title,
             const AbilityGrid& grid) {
  putHeading(out, heading, given);
  out.print("number of theta values = %d", grid.count);
  out.put(title);
  // Points are numbered from 1 but stored from 0, so #0001 shows theta[0] and weight[0]. Both
  // arrays must hold at least grid.count values.
  for (int k = 1; k <= grid.count; ++k) {
    out.print("\n   #%04d: ", k);
    out.print("%14.5E", static_cast<double>(grid.theta[k - 1]));
    out.print("     %14.5E", static_cast<double>(grid.weight[k - 1]));
  }
}

// Ten weights per line: a break after the 10th, 20th, ... value of an item.
// A mixed run lists its GR and PC items only.
void putCategoryWeights(TextOutput& out, const LinkingProblem& problem) {
  const bool mixed = problem.model == ModelKind::MX;
  for (int j = 1; j <= problem.itemCount; ++j) {
    if (mixed && !modelFacts(blockOfItem(problem, j - 1).model).hasCategoryWeights) continue;
    out.print("\n   #%04d: ", j);
    // In a run of one model each item's row is maxCategories wide, even if the item has fewer
    // categories: with maxCategories 5 the third item starts at 2 * 5 = 10. A mixed run has rows
    // of differing starts, so bRowStart supplies them.
    const std::size_t row = mixed ? bRowStart(problem, j - 1)
                                  : static_cast<std::size_t>(j - 1) * problem.maxCategories;
    // Only the item's own categories are printed; any rest of a wider row is passed over.
    for (int c = 0; c < problem.categoryCount[j - 1]; ++c) {
      out.print("%7.2f", static_cast<double>(problem.categoryWeights[row + c]));
      if (c > 0 && (c + 1) % 10 == 0) out.put("\n          ");
    }
  }
}

// The parameter first is the category number of selection[0]: with first = 0 three entries are
// labelled C0, C1 and C2, with first = 1 they are C1, C2 and C3.
void putCategorySelection(TextOutput& out, int first, const std::vector<int>& selection) {
  // NR entries stand for categories 1..M, MC entries for categories 0..M.
  for (std::size_t i = 0; i < selection.size(); ++i) {
    out.print("  C%d: %d", static_cast<int>(i) + first, selection[i]);
  }
  out.put("\n   (If a cateogry is selected, 1 and if not, 0)");
}

const char* standardizationText(const CriterionOptions& options) {
  return options.standardize ? "do standardize loss functions" : "do not standardize loss functions";
}

const char* symmetryText(const CriterionOptions& options) {
  switch (options.symmetry) {
    case Symmetry::Both: return "bidirection (f1 and f2)";
    case Symmetry::NewToOld: return "new to old  (f1 only)";
    case Symmetry::OldToNew: return "old to new  (f2 only)";
  }
  // Reached only for a value outside the enumerators. With no default case above, a compiler can
  // warn when an enumerator is added without its text.
  return "";
}

void putSearchOptions(TextOutput& out, const RunOptions& options) {
  // Without a requested search none of the search settings are shown, not even their default
  // values.
  if (!options.given.search) {
    out.put("[DEFAULT] NONE ");
    return;
  }
  out.print("center of search: slope = %f, intercept = %f", options.search.centreSlope,
            options.search.centreIntercept);
  out.print("\n        number of search = %d, radius for search = %f",
            options.search.count, options.search.radius);
  out.print("\n        tolerance limit for different solutions = %f", options.search.tolerance);
  out.put("\n        how to print search history: ");
  switch (options.search.history) {
    case HistoryMode::None: out.put("no printing"); break;
    case HistoryMode::InListing: out.put("within this file"); break;
    case HistoryMode::InFile:
      out.print("in an outcome file < %s >", options.historyFileName.c_str());
      break;
  }
}

// The summary's labels are all padded to 15 characters, which keeps the two columns aligned; a new
// label needs the same width. Numbers get six decimals in at least nine places, so 1 prints as "
// 1.000000". snprintf cuts a line too long for the buffer instead of writing past it.
void putLine(std::string& text, const char* label, double slope, double intercept) {
  char line[128];
  std::snprintf(line, sizeof line, "\n%s%9f   %9f", label, slope, intercept);
  text += line;
}

}  // namespace

// Lists twelve options under fixed numbers, with a note where one does not apply to the model, and
// then the optional lines. Values come from problem, options and criteria as they stand, so
// defaults must already be filled in; the given flags only say where a value came from.
void listOptions(const LinkingProblem& problem, const RunOptions& options,
                 const CriteriaOptions& criteria, TextOutput& out) {
  const GivenOptions& given = options.given;
  const ModelFacts facts = problemFacts(problem);
  const bool weighted = facts.hasCategoryWeights;
  const bool selecting = facts.hasMomentSelection;
  const bool stockingLord = facts.hasStockingLord;

  out.put("\n\n\n===[OPTIONS AND DEFAULTS]===");
  out.put("\n");

  putHeading(out, "\n1. SC: ", given.scaleConstant);
  out.print("scale constant = %g", static_cast<double>(problem.scaleConstant));

  putHeading(out, "\n2. ST: ", given.start);
  out.print("slope = %g, intercept = %g", options.startSlope, options.startIntercept);

  putHeading(out, "\n3. IT: ", given.iterationLimit);
  out.print("maximum number of iterations = %d", options.maxIterations);

  putGrid(out, "\n4. OD: ", given.oldGrid, "\n   ** OLD FORM: THETA VALUES AND WEIGHTS] **",
          problem.oldGrid);
  putGrid(out, "\n5. ND: ", given.newGrid, "\n   ** NEW FORM: THETA VALUES AND WEIGHTS] **",
          problem.newGrid);

  // The heading is put without putHeading because the default mark belongs only to models that use
  // the weights; for the others the note stands alone. MM below works the same way.
  out.put("\n6. CW: ");
  if (weighted) {
    if (!given.categoryWeights) out.put(kDefault);
    putCategoryWeights(out, problem);
  } else {
    out.put("** This option is only used for GR and PC models. **");
  }

  out.put("\n7. MM: ");
  if (selecting) {
    if (!given.momentSelection) out.put(kDefault);
    // With one leading column the labels start at C0, with none at C1, which matches the two ways
    // a selection is stored.
    putCategorySelection(out, 1 - facts.leadingColumns, options.momentCategorySelection);
  } else {
    out.put("** This option is only used for NR and MC models. **");
  }

  // One mark covers both methods, although each has its own setting in criteria. The Stocking-Lord
  // line is dropped when the model does not have that method.
  putHeading(out, "\n8. FS: ", given.standardization);
  out.put("\n   HAEBARA METHOD:         ");
  out.put(standardizationText(criteria.haebara));
  if (stockingLord) {
    out.put("\n   STOCKING & LORD METHOD: ");
    out.put(standardizationText(criteria.stockingLord));
  }

  putHeading(out, "\n9. SY: ", given.symmetry);
  out.put("\n   HAEBARA METHOD:         ");
  out.put(symmetryText(criteria.haebara));
  if (stockingLord) {
    out.put("\n   STOCKING & LORD METHOD: ");
    out.put(symmetryText(criteria.stockingLord));
  }

  out.put("\n10. LM: ");
  putSearchOptions(out, options);

  out.put("\n11. OP: ");
  out.put("** This option works here. **");

  out.put("\n12. FO: ");
  if (given.finalFile) {
    out.print("** Final solutions are saved in a file: < %s > **", options.finalFileName.c_str());
  } else {
    out.put("[DEFAULT] NONE ");
  }

  // The lines after the twelve come only where they apply, numbered on from 13, so that
  // a listing without them stays as it was. EX exists only where items have identifiers.
  int number = 13;
  if (!problem.newForm.identifiers.empty() || !options.forms.formNames.empty()) {
    out.print("\n%d. EX: ", number++);
    // The line is printed even when nothing was left out, because the test above asks whether
    // items can be named, not whether any were excluded.
    if (options.excludedItems.empty()) {
      out.put("[DEFAULT] NONE ");
    } else {
      out.put("common items left out:");
      for (const std::string& identifier : options.excludedItems) out.print(" %s", identifier.c_str());
    }
  }
  if (!options.forms.formNames.empty()) {
    const FormsOptions& forms = options.forms;
    out.print("\n%d. BA: ", number++);
    if (!given.baseForm) out.put(kDefault);
    // An empty base name means the first form listed. front() needs a non-empty list, which the
    // enclosing test ensures.
    out.print("base form = %s", forms.baseName.empty() ? forms.formNames.front().c_str()
                                                     : forms.baseName.c_str());
    out.print("\n%d. LK: ", number++);
    if (!given.linkMode) out.put(kDefault);
    out.put("chain linking: each form's links composed along its path to the base");
    out.print("\n%d. CH: ", number++);
    // With no paths given the loop below has nothing to print, so the default text stands alone.
    if (forms.chainPaths.empty()) out.put("[DEFAULT] the path whose weakest link has the most common items");
    for (const std::vector<std::string>& path : forms.chainPaths) {
      out.put("\n        path:");
      for (const std::string& name : path) out.print(" %s", name.c_str());
    }
  }
  if (given.randomSeed) out.print("\n%d. RS: random seed = %d", number++, options.randomSeed);
  if (given.resultsFile) {
    out.print("\n%d. RF: ** Results are saved in a file: < %s > **", number++,
              options.resultsFileName.c_str());
  }
  if (given.transformed) {
    out.print("\n%d. TP: ** Transformed New Form parameters are saved in files: **", number++);
    for (int m = 0; m < kLinkingMethodCount; ++m) {
      // The file names are indexed by method in the same order as kMethodKeywords, so the two must
      // stay in step. An empty name means that method saves no file and is skipped.
      const std::string& name = options.transformedFileNames[static_cast<std::size_t>(m)];
      if (!name.empty()) out.print("\n        %s: < %s >", kMethodKeywords[m], name.c_str());
    }
  }
  if (given.curveDifferences) {
    out.print("\n%d. CD: ** Curve differences by methods after the final summary **", number++);
  }
  if (given.htmlReport) {
    out.print("\n%d. HR: ** The report with charts is saved in a file: < %s > **", number++,
              options.htmlReportFileName.c_str());
  }
  if (given.jackknife) {
    out.print("\n%d. JK: ** Jackknife over the common items after the final summary **", number++);
    if (!options.jackknifeFileName.empty()) {
      out.print("\n        per-item table in a file: < %s >", options.jackknifeFileName.c_str());
    }
  }
  if (given.itemGroups) {
    out.print("\n%d. IG: groups of common items the jackknife leaves out together:", number++);
    for (const RunOptions::ItemGroup& group : options.itemGroups) {
      out.print("\n        %s:", group.name.c_str());
      for (const std::string& member : group.members) out.print(" %s", member.c_str());
    }
  }
  if (given.equating) {
    const EquatingOptions& equating = options.equating;
    // The text supposes that at least one kind of table was asked for: no observed score leaves
    // true-score, no true score leaves observed-score, and otherwise both are named.
    const char* tables = !equating.observedScore ? "true-score"
                         : !equating.trueScore   ? "observed-score"
                                                 : "true-score and observed-score";
    out.print("\n%d. EQ: ** Score equating: %s tables at the constants of", number++, tables);
    for (LinkingMethod method : equating.methods) {
      // The enumerator's value is the index into kMethodKeywords, so reordering one without the
      // other would print the wrong keyword.
      out.print(" %s", kMethodKeywords[static_cast<int>(method)]);
    }
    out.put(" **");
    if (equating.observedScore) {
      // Only the New population's weight is stored and the Old one is its complement, so they sum
      // to 1: 0.25 for New lists 0.75 for Old. They are shown only with observed-score tables.
      out.print("\n        synthetic weights: New population %g, Old population %g",
                equating.newPopulationWeight, 1.0 - equating.newPopulationWeight);
    }
    if (!equating.tableFileName.empty()) {
      out.print("\n        tables in a file: < %s >", equating.tableFileName.c_str());
    }
  }
  if (given.medianScreen) {
    out.print("\n%d. JS: ** The jackknife also flags moves against the median of the others **",
              number++);
  }
  if (given.lossPower) {
    out.print("\n%d. LP: ** L_p loss: Haebara p = %g", number++, criteria.haebara.lossPower);
    if (stockingLord) out.print(", Stocking-Lord p = %g", criteria.stockingLord.lossPower);
    out.put(" **");
  }
  if (given.jackknifeFromScratch) {
    // The last optional line, so number is not advanced. A line added after it needs the increment
    // here.
    out.print("\n%d. JF: ** The jackknife links every replicate from the start point **", number);
  }
}

// Builds the table once as a string so that the listing and the final-solutions file get identical
// text. A null finalFile means that no such file is written.
void listFinalSummary(bool stockingLord, const RunResults& results, TextOutput& listing,
                      TextOutput* finalFile) {
  // With the search run, its lowest solutions replace the first solutions.
  const FirstSolutions& first = results.first;
  // The search replaces both characteristic-curve solutions together or neither. The Stocking-Lord
  // pair is copied here even for a model without that method, but its row is then not printed.
  const SearchSolutions solutions = results.search.value_or(
      SearchSolutions{LinkingSolution{first.haebara.slope, first.haebara.intercept},
                      LinkingSolution{first.stockingLord.slope, first.stockingLord.intercept}});
  // A moment method that was not applied is listed at (0, 0).
  const LinkingSolution meanMean = results.moments.meanMean.value_or(LinkingSolution{});
  const LinkingSolution meanSigma = results.moments.meanSigma.value_or(LinkingSolution{});

  std::string block = "===[Final Summary of Solutions by Methods]===\n";
  block += "\nMethod            Slope     Intercept";
  putLine(block, "Mean/Mean      ", meanMean.slope, meanMean.intercept);
  putLine(block, "Mean/Sigma     ", meanSigma.slope, meanSigma.intercept);
  putLine(block, "Haebara        ", solutions.haebara.slope, solutions.haebara.intercept);
  if (stockingLord) {
    putLine(block, "Stocking-Lord  ", solutions.stockingLord.slope, solutions.stockingLord.intercept);
  }

  // The blank lines belong to the listing only; kept out of the block, they do not appear at the
  // top of the final-solutions file.
  listing.put("\n\n");
  listing.put(block);
  // The final-solutions file holds exactly the block, with no line end after it.
  if (finalFile != nullptr) finalFile->put(block);
}

const char* terminationMeaning(int code) {
  static constexpr const char* kMeanings[] = {
      "Successful Execution! Terminated with gradient close to zero.",
      "Probably Successful Execution! Terminated with stepsize small.",
      "Probably Successful Execution! Lower point cannot be found.",
      "Solutions are obtained since iteration limit has been exceeded.",
      "Too many large steps, function may be unbounded.",
  };
  // Codes start at 1 and the array at 0, so code 3 reads kMeanings[2]. Any code outside 1 to 5
  // gives an empty string, never a null pointer, so the result can be printed directly.
  return code >= 1 && code <= 5 ? kMeanings[code - 1] : "";
}

void listTermCodeGuide(TextOutput& out) {
  out.put("\n\n===[How to Read a Termcode]===\n");
  // The upper bound must match the number of meanings, since a higher code would be listed with no
  // text.
  for (int code = 1; code <= 5; ++code) {
    out.print("\nTermcode %d: %s", code, terminationMeaning(code));
    // Codes 1 to 3 get the extra line; 4 (iteration limit) and 5 (too many large steps) do not, as
    // neither stop suggests a minimum was reached.
    if (code <= 3) out.put("\n            The solution point is probably optimal.");
  }
}

}  // namespace varnik
