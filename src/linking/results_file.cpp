/*
 * Turns the records of a run into JSON text and puts it in the results file. There are three forms
 * of text: a full run, a run that failed, and a chain of linked forms. Small builders each return
 * one Json value from a read-only view of the run, and a section that does not apply becomes null
 * or is left out. resultsText joins these sections, and formsResultsText calls it once per link
 * and reads the text back to nest it. Both writers work through IoContext, which also supplies the
 * file names and the warnings gathered up to the moment the text is built.
 */
#include "linking/results_file.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/program_info.h"
#include "core/run_error.h"
#include "criteria/criterion.h"
#include "linking/jackknife.h"
#include "linking/reports.h"
#include "linking/transformed_parameters.h"

namespace varnik {

namespace {

// Fields in the order written, so that the file reads like the listing.
using Json = nlohmann::ordered_json;

// Indexed by the numeric value of LinkingMethod, so the order here must follow the enumerators.
// The names become JSON keys for the results of each method. An initializer that is too short
// would still compile and leave null pointers at the end.
constexpr const char* kMethodFields[kLinkingMethodCount] = {"meanMean", "meanSigma", "haebara",
                                                            "stockingLord"};

// Text is written as UTF-8: a byte that is not (a file name in another encoding, a word
// quoted in a message) becomes U+FFFD when the object is dumped, since JSON holds Unicode.

// A value that is not a finite number has no JSON form: null, as for a value not defined.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// A slope and intercept pair under the keys A and B. Constants, starting points and gradients all
// pass through here, so each coordinate turns into null by itself when it is not finite.
Json point(double slope, double intercept) {
  return Json{{"A", number(slope)}, {"B", number(intercept)}};
}

// Shared by all three kinds of text, so that a reader can identify the program the same way after
// a success or a failure.
Json identity() {
  return Json{{"name", kProgramName}, {"version", kProgramVersion}};
}

// The switch has no default, which lets a compiler point out an enumerator added later. The empty
// string is reached only by a value outside the listed cases.
const char* symmetryCode(Symmetry symmetry) {
  switch (symmetry) {
    case Symmetry::Both: return "BI";
    case Symmetry::NewToOld: return "NO";
    case Symmetry::OldToNew: return "ON";
  }
  return "";
}

const char* historyCode(HistoryMode mode) {
  switch (mode) {
    case HistoryMode::None: return "NO";
    case HistoryMode::InListing: return "IN";
    case HistoryMode::InFile: return "FI";
  }
  return "";
}

// The points and weights are parallel lists of grid.count entries. Only that leading part of the
// grid's storage is read, here and in the search for the range.
Json gridJson(const AbilityGrid& grid, const char* option, const std::string& kind) {
  Json points = Json::array();
  Json weights = Json::array();
  for (int i = 0; i < grid.count; ++i) {
    points.push_back(number(grid.theta[static_cast<std::size_t>(i)]));
    weights.push_back(number(grid.weight[static_cast<std::size_t>(i)]));
  }
  Json range = nullptr;
  // An empty grid keeps a null range: minmax_element would return the end position twice, and that
  // must not be dereferenced. The lists are then written as empty arrays, not null.
  if (grid.count > 0) {
    // The extremes are searched for, so the range is right even when the points are not in
    // ascending order. Points -4, 0, 3 give the range [-4, 3].
    const auto [lowest, highest] =
        std::minmax_element(grid.theta.begin(), grid.theta.begin() + grid.count);
    range = Json::array({number(*lowest), number(*highest)});
  }
  // An empty kind means that no kind was recorded for the grid, and the text says "default" in its
  // place.
  return Json{{"option", option},
              {"kind", kind.empty() ? "default" : kind},
              {"count", grid.count},
              {"range", range},
              {"weightSum", number(weightSum(grid))},
              {"points", points},
              {"weights", weights}};
}

Json criterionJson(const CriterionOptions& options) {
  // The loss power is compared exactly with 2.0, the value that leaves the key out; a reader must
  // take a missing lossPower as 2.
  Json criterion{{"symmetry", symmetryCode(options.symmetry)}, {"standardize", options.standardize}};
  // Only an L_p loss (option LP) adds its p, so that a file without LP stays as it was.
  if (options.lossPower != 2.0) criterion["lossPower"] = options.lossPower;
  return criterion;
}

// The criterion of the method at x, or null where it is not defined.
Json criterionAt(const RunRecordsView& run, Method method, const LinkingSolution& solution) {
  // Asked before the criterion is computed, so that criterionValue is never called for
  // Stocking-Lord on a problem where it is not defined.
  if (method == Method::StockingLord && !stockingLordDefined(run.problem)) {
    return nullptr;
  }
  // The options belong to the criterion being evaluated, not to the method that found the
  // solution. The meanMean constants, for example, are judged under the Haebara options for one
  // field and under the Stocking-Lord options for the other, which makes the methods comparable.
  return number(criterionValue(run.problem, run.criteria.of(method), method,
                               Vector2{solution.slope, solution.intercept}, run.resources));
}

// A key already in the object keeps its position and gets the new value; a new key goes to the
// end. The fields therefore appear after those the caller has written, in their own order.
void appendFields(Json& object, const Json& fields) {
  for (const auto& field : fields.items()) object[field.key()] = field.value();
}

// The outcome of one minimization, used for both first solutions and the best of a search. The
// criterion is the value stored with the record, whereas methodJson computes its haebara and
// stockingLord fields anew at the final constants. A code outside 1 to 5 gives an empty
// termination text.
Json minimizationJson(const SolutionRecord& record) {
  return Json{{"iterations", record.iterations},
              {"terminationCode", record.termCode},
              {"termination", terminationMeaning(record.termCode)},
              {"gradient", point(record.gradientSlope, record.gradientIntercept)},
              {"criterion", number(record.criterionAtSolution)}};
}

Json methodJson(const RunRecordsView& run, LinkingMethod method) {
  // The choice between the first solution and the search's is left to finalSolution. The record
  // picked further down must follow the same choice, or the constants and the termination details
  // would describe different solutions.
  const std::optional<LinkingSolution> solution =
      finalSolution(stockingLordDefined(run.problem), run.results, method);
  if (!solution) {
    // A method without a solution keeps its main keys with null values, but has no source,
    // iterations or termination fields. Readers should look at applied before they ask for those.
    return Json{{"applied", false}, {"A", nullptr}, {"B", nullptr}, {"haebara", nullptr},
                {"stockingLord", nullptr}};
  }
  Json entry{{"applied", true},
             {"A", number(solution->slope)},
             {"B", number(solution->intercept)},
             {"haebara", criterionAt(run, Method::Haebara, *solution)},
             {"stockingLord", criterionAt(run, Method::StockingLord, *solution)}};
  // Only these two methods minimize a criterion; the two moment methods have no iterations or
  // gradient to report.
  if (method == LinkingMethod::Haebara || method == LinkingMethod::StockingLord) {
    const bool haebara = method == LinkingMethod::Haebara;
    const RunResults& results = run.results;
    const bool searched = results.search.has_value();
    const SearchDetails& details = results.searchDetails;
    // A reference into run.results, so nothing is copied. With a search the best record of that
    // search is taken even if it equals the first solution, and source then says "search".
    const SolutionRecord& record =
        searched ? (haebara ? details.haebara.best : details.stockingLord.best)
                 : (haebara ? results.first.haebara : results.first.stockingLord);
    entry["source"] = searched ? "search" : "first";
    appendFields(entry, minimizationJson(record));
  }
  return entry;
}

Json searchMethodJson(const SearchDetail& detail) {
  Json minima = Json::array();
  // The order of detail.minima carries meaning: the entry at index 0 is the one marked as
  // firstSolution. Sorting the list before this point would move the mark to another minimum.
  for (std::size_t i = 0; i < detail.minima.size(); ++i) {
    const SearchMinimum& minimum = detail.minima[i];
    minima.push_back(Json{{"A", number(minimum.slope)},
                          {"B", number(minimum.intercept)},
                          {"criterion", number(minimum.criterion)},
                          {"hits", minimum.hits},
                          {"firstSolution", i == 0}});
  }
  // Names the start that led to the best solution along with the result, so that this one
  // minimization can be repeated from its starting point.
  Json best{{"start", detail.bestNumber},
            {"startPoint", point(detail.bestStartSlope, detail.bestStartIntercept)},
            {"A", number(detail.best.slope)},
            {"B", number(detail.best.intercept)}};
  appendFields(best, minimizationJson(detail.best));
  return Json{{"minima", minima},
              {"terminationCounts", detail.terminationCounts},
              {"notFinite", detail.notFinite},
              {"best", best}};
}

Json searchJson(const RunRecordsView& run) {
  // No search gives null for the whole section. The details in searchDetails are read only after
  // this test.
  if (!run.results.search) return nullptr;
  const SearchOptions& search = run.options.search;
  const bool inFile = search.history == HistoryMode::InFile;
  Json stockingLord = nullptr;
  // A Stocking-Lord search is reported only where that criterion is defined; the Haebara search is
  // reported whenever a search ran.
  if (stockingLordDefined(run.problem)) {
    stockingLord = searchMethodJson(run.results.searchDetails.stockingLord);
  }
  return Json{{"centre", point(search.centreSlope, search.centreIntercept)},
              {"count", search.count},
              {"radius", number(search.radius)},
              {"tolerance", number(search.tolerance)},
              {"history", historyCode(search.history)},
              {"historyFile", inFile ? Json(run.options.historyFileName) : Json(nullptr)},
              {"haebara", searchMethodJson(run.results.searchDetails.haebara)},
              {"stockingLord", stockingLord}};
}

Json momentCategoriesJson(const RunRecordsView& run) {
  // Null says that the model has no such selection, while an empty array says that there is one
  // and it selects nothing.
  if (!problemFacts(run.problem).hasMomentSelection) return nullptr;
  Json categories = Json::array();
  // Converts a position in the selection to a category number. With leadingColumns 1 first is 0,
  // so position 2 is written as category 2; with leadingColumns 0 first is 1, and the same
  // position is written as category 3.
  const int first = 1 - problemFacts(run.problem).leadingColumns;
  const std::vector<int>& selection = run.options.momentCategorySelection;
  for (std::size_t i = 0; i < selection.size(); ++i) {
    if (selection[i] != 0) categories.push_back(static_cast<int>(i) + first);
  }
  return categories;
}

Json transformedJson(const RunRecordsView& run) {
  Json files = Json::array();
  // File names, written flags, words and items are all stored by method index. Methods without a
  // file name are skipped, so the position in the output array is not the method index; the method
  // field tells them apart. It holds a word from kMethodKeywords, not the key used in the other
  // sections.
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const std::string& name = run.options.transformedFileNames[static_cast<std::size_t>(m)];
    if (name.empty()) continue;
    Json record{{"method", kMethodKeywords[m]},
                {"file", name},
                {"written", run.results.transformedWritten[static_cast<std::size_t>(m)]}};
    const RunOptions::TransformedWords& words = run.options.transformedWords[static_cast<std::size_t>(m)];
    if (words.exact || words.csv || words.keepOld) {
      // With RT, CS or KO: the transformed items themselves.
      record["exact"] = words.exact;
      // Once one of the words is present, exact and csv are both written, even as false, but
      // keptOld appears only when it is true. With csv alone the record has exact false, csv true
      // and no keptOld.
      record["csv"] = words.csv;
      if (words.keepOld) record["keptOld"] = true;
      Json items = Json::array();
      for (const TransformedItem& item : run.results.transformedItems[static_cast<std::size_t>(m)]) {
        Json values = Json::array();
        for (double value : item.values) values.push_back(number(value));
        items.push_back(Json{{"identifier", item.identifier.empty() ? Json(nullptr) : Json(item.identifier)},
                             {"model", modelFacts(item.model).keyword},
                             {"values", values}});
      }
      record["items"] = items;
    }
    files.push_back(record);
  }
  return files;
}

// Excluded leaves the switch and is reported as "terminationCode", the reason for the exclusion.
// Such a replicate still has a solution, which jackknifeJson writes.
const char* replicateStatus(const Replicate& replicate) {
  switch (replicate.status) {
    case Replicate::Status::Used: return "used";
    case Replicate::Status::NotApplied: return "notApplied";
    case Replicate::Status::Excluded: break;
  }
  return "terminationCode";
}

// Option JK: the linking errors of each method and the replicates of each item.
Json jackknifeJson(const RunRecordsView& run) {
  // Requires that the jackknife ran: the optional is dereferenced without a test, and resultsText
  // calls this only when it holds a value.
  const JackknifeResults& jackknife = *run.results.jackknife;
  const bool grouped = !jackknife.groups.empty();
  // A standard error needs at least two replicates. With one, seA, seB and seScale are null and
  // the list of rows stays empty, while the full solution of each method is still written.
  const bool replicates = jackknife.replicateCount() >= 2;
  Json methods = Json::object();
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const MethodJackknife& method = jackknife.methods[static_cast<std::size_t>(m)];
    // An undefined method is null as a whole. This differs from a defined method that could not be
    // applied, which has an object with applied false and null constants.
    if (!method.defined) {
      methods[kMethodFields[m]] = nullptr;
      continue;
    }
    methods[kMethodFields[m]] =
        Json{{"applied", method.full.has_value()},
             {"A", method.full ? number(method.full->slope) : Json(nullptr)},
             {"B", method.full ? number(method.full->intercept) : Json(nullptr)},
             {"seA", replicates ? number(method.errorSlope) : Json(nullptr)},
             {"seB", replicates ? number(method.errorIntercept) : Json(nullptr)},
             {"seScale", replicates ? number(method.errorScale) : Json(nullptr)},
             {"used", method.used},
             {"leftOut", method.leftOut}};
  }
  Json items = Json::array();
  // One row per replicate. The index j counts groups when there are groups and single items
  // otherwise, and the shares, replicates, moves and flags are all read at that same index.
  for (int j = 0; replicates && j < jackknife.replicateCount(); ++j) {
    const std::size_t item = static_cast<std::size_t>(j);
    Json row;
    if (grouped) {
      Json members = Json::array();
      // The members are item positions counted from 0 and are translated to identifiers, whereas
      // the group and item numbers in the rows count from 1.
      for (int member : jackknife.groups[item].items) {
        members.push_back(jackknife.identifiers[static_cast<std::size_t>(member)]);
      }
      row = Json{{"group", j + 1}, {"name", jackknife.groups[item].name}, {"ids", members},
                 {"haebaraShare", number(jackknife.haebaraShares[item])}};
    } else {
      row = Json{{"item", j + 1},
                 {"id", jackknife.identifiers.empty() ? Json(nullptr) : Json(jackknife.identifiers[item])},
                 {"haebaraShare", number(jackknife.haebaraShares[item])}};
    }
    for (int m = 0; m < kLinkingMethodCount; ++m) {
      const MethodJackknife& method = jackknife.methods[static_cast<std::size_t>(m)];
      if (!method.defined) {
        row[kMethodFields[m]] = nullptr;
        continue;
      }
      const Replicate& replicate = method.replicates[item];
      // Used and excluded replicates both have constants to show; only one that was not applied
      // gets null for A and B.
      const bool solved = replicate.status != Replicate::Status::NotApplied;
      Json entry{{"status", replicateStatus(replicate)},
                 {"A", solved ? number(replicate.solution.slope) : Json(nullptr)},
                 {"B", solved ? number(replicate.solution.intercept) : Json(nullptr)}};
      if (m == static_cast<int>(LinkingMethod::Haebara) ||
          m == static_cast<int>(LinkingMethod::StockingLord)) {
        entry["terminationCode"] = replicate.termCode;
      }
      entry["move"] = number(method.moves[item]);
      entry["typicalMove"] = number(method.typicalMoves[item]);
      // The cast makes the JSON value true or false, whatever type the flags are stored in.
      entry["flagged"] = static_cast<bool>(method.flags[item]);
      if (jackknife.medianScreen) {
        entry["medianMove"] = number(method.medianMoves[item]);
        entry["medianFlagged"] = static_cast<bool>(method.medianFlags[item]);
      }
      row[kMethodFields[m]] = entry;
    }
    items.push_back(row);
  }
  const std::string& table = run.options.jackknifeFileName;
  // With IG the rows are the groups', under "groups" in place of "items".
  return Json{{"commonItems", jackknife.itemCount},
              {"tableFile", table.empty() ? Json(nullptr) : Json(table)},
              {"methods", methods},
              {grouped ? "groups" : "items", items}};
}

const char* ruleCode(TrueScoreKind kind) {
  switch (kind) {
    case TrueScoreKind::Newton: return "newton";
    case TrueScoreKind::Low: return "low";
    case TrueScoreKind::High: return "high";
    case TrueScoreKind::Limit: return "limit";
  }
  return "";
}

// A theta that is not finite keeps its sign as text, since JSON has no infinities.
Json thetaJson(double theta) {
  // Only the infinities become text. NaN is not infinite, so it goes on to number and ends as
  // null; a finite theta stays a number. Readers must accept all three forms in this field.
  if (std::isinf(theta)) return theta < 0.0 ? Json("-Inf") : Json("Inf");
  return number(theta);
}

Json numbers(const std::vector<double>& values) {
  Json list = Json::array();
  for (double value : values) list.push_back(number(value));
  return list;
}

// Each set of moments is optional by itself, so one can be null beside others that have values.
Json momentsJson(const std::optional<ScoreMoments>& moments) {
  if (!moments) return nullptr;
  return Json{{"mean", number(moments->mean)},
              {"sd", number(moments->sd)},
              {"skewness", number(moments->skewness)},
              {"kurtosis", number(moments->kurtosis)}};
}

Json distributionJson(const ScoreDistributions& d) {
  // The lists hold bare frequencies without scores, so the lowest score is written with them.
  return Json{{"lowestScore", d.lowest},
              {"population1", numbers(d.population1)},
              {"population2", numbers(d.population2)},
              {"synthetic", numbers(d.synthetic)}};
}

Json equatingMethodJson(const MethodEquating& method, bool jackknife) {
  Json trueScores = nullptr;
  // Without true score rows the field is null, not an empty list, in line with the observed scores
  // below.
  if (!method.trueScores.empty()) {
    trueScores = Json::array();
    for (std::size_t r = 0; r < method.trueScores.size(); ++r) {
      const TrueScoreRow& row = method.trueScores[r];
      Json entry{{"score", row.score},
                 {"rule", ruleCode(row.kind)},
                 {"theta", thetaJson(row.theta)},
                 {"equated", number(row.equated)}};
      // The errors are parallel to the rows: trueErrors needs an entry for every row when the
      // jackknife ran. Without it the se key is absent, not null.
      if (jackknife) entry["se"] = number(method.trueErrors[r]);
      trueScores.push_back(entry);
    }
  }
  Json observed = nullptr;
  if (method.observed) {
    observed = Json{{"lowestScore", method.observed->newForm.lowest},
                    {"equated", numbers(method.observed->equated)}};
    if (jackknife) observed["se"] = numbers(method.observedErrors);
    observed["distributions"] = Json{{"new", distributionJson(method.observed->newForm)},
                                     {"old", distributionJson(method.observed->oldForm)}};
    observed["moments"] = Json{{"newRaw", momentsJson(method.newMoments)},
                               {"observedEquated", momentsJson(method.observedMoments)},
                               {"trueEquated", momentsJson(method.trueMoments)},
                               {"oldRaw", momentsJson(method.oldMoments)}};
  }
  // The name comes from the method stored in the record, not from its place in the list, because
  // methods that could not be applied are missing from that list.
  Json object{{"method", kMethodFields[static_cast<int>(method.method)]},
              {"constants", point(method.constants.slope, method.constants.intercept)},
              {"trueScore", trueScores},
              {"observedScore", observed}};
  if (jackknife) object["replicatesUsed"] = method.replicatesUsed;
  return object;
}

Json equatingJson(const RunRecordsView& run) {
  // The pointer must not be null; resultsText tests it before calling.
  const EquatingResults& results = *run.equating;
  const bool jackknife = run.results.jackknife.has_value();
  Json methods = Json::array();
  for (const MethodEquating& method : results.methods) methods.push_back(equatingMethodJson(method, jackknife));
  Json notApplied = Json::array();
  for (LinkingMethod method : results.notApplied) notApplied.push_back(kMethodFields[static_cast<int>(method)]);
  // The weights are written as an array of two numbers: a braced list becomes an object only when
  // each element is a pair that starts with a string.
  return Json{{"wholeForms", results.wholeForms},
              {"newForm", Json{{"items", results.newItems},
                               {"lowestScore", results.newLowest},
                               {"highestScore", results.newHighest},
                               {"lowerAsymptoteSum", number(results.newLowerAsymptotes)}}},
              {"oldForm", Json{{"items", results.oldItems},
                               {"lowestScore", results.oldLowest},
                               {"highestScore", results.oldHighest},
                               {"lowerAsymptoteSum", number(results.oldLowerAsymptotes)}}},
              {"syntheticWeights", Json{number(results.synthetic1), number(results.synthetic2)}},
              {"tableFile", run.options.equating.tableFileName.empty()
                                ? Json(nullptr)
                                : Json(run.options.equating.tableFileName)},
              {"methods", methods},
              {"notApplied", notApplied}};
}

// Option CD: per method the test characteristic curves' difference and each item's, in
// item order; then the notes of the rules of thumb.
Json curveDifferencesJson(const RunRecordsView& run) {
  const CurveDifferences& differences = *run.results.curveDifferences;
  const bool stockingLord = problemFacts(run.problem).hasStockingLord;
  Json methods = Json::object();
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const std::size_t method = static_cast<std::size_t>(m);
    if (m == static_cast<int>(LinkingMethod::StockingLord) && !stockingLord) {
      methods[kMethodFields[m]] = nullptr;
      continue;
    }
    Json items = Json::array();
    // Each row of differences.items belongs to one item and has one value per method. Taking the
    // same column from all rows gives the list of this method.
    for (const auto& row : differences.items) items.push_back(number(row[method]));
    methods[kMethodFields[m]] =
        Json{{"testCharacteristicCurves", number(differences.testCurves[method])}, {"items", items}};
  }
  return Json{{"grid", "old"}, {"methods", methods}, {"notes", differences.notes}};
}

}  // namespace

std::string resultsText(const RunRecordsView& run, const IoContext& io) {
  const LinkingProblem& problem = run.problem;
  const ModelFacts facts = problemFacts(problem);
  Json categoryCounts = nullptr;
  // Models that do not read category counts keep null here. A mixed run replaces the value further
  // down.
  if (facts.readsCategoryCounts) categoryCounts = problem.categoryCount;
  Json methods = Json::object();
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    methods[kMethodFields[m]] = methodJson(run, static_cast<LinkingMethod>(m));
  }
  Json results{
      {"program", identity()},
      {"completed", true},
      {"controlFile", io.controlFileName},
      {"listingFile", io.listingFileName},
      {"model", facts.keyword},
      {"itemCount", problem.itemCount},
      {"categoryCounts", categoryCounts},
      // With ID blocks the linked items by identifier, in the order of the counts above, and
      // the common items EX left out; null without ID blocks.
      {"itemIdentifiers", problem.newForm.identifiers.empty() ? Json(nullptr) : Json(problem.newForm.identifiers)},
      {"excludedItems",
       problem.newForm.identifiers.empty() ? Json(nullptr) : Json(run.options.excludedItems)},
      {"scaleConstant", number(problem.scaleConstant)},
      {"grids",
       Json{{"new", gridJson(problem.newGrid, "ND", run.options.newGridKind)},
            {"old", gridJson(problem.oldGrid, "OD", run.options.oldGridKind)}}},
      {"criteria",
       Json{{"haebara", criterionJson(run.criteria.haebara)},
            {"stockingLord",
             facts.hasStockingLord ? criterionJson(run.criteria.stockingLord) : Json(nullptr)}}},
      {"start", point(run.options.startSlope, run.options.startIntercept)},
      {"iterationLimit", run.options.maxIterations},
      {"momentCategories", momentCategoriesJson(run)},
      {"randomSeed",
       Json{{"seed", run.startSeed},
            {"source", run.options.given.randomSeed ? "RS" : "clock"}}},
      {"methods", methods},
      {"search", searchJson(run)},
      {"transformedParameters", transformedJson(run)},
  };
  // Assigning to an existing key keeps its place, so categoryCounts stays near the top with its
  // new content, while itemModels and models are added at the end.
  if (problem.model == ModelKind::MX) {
    // A mixed run: each linked item's model (and its categories, DR items none), and how
    // many items of each model are linked.
    Json models = Json::array();
    Json counts = Json::array();
    Json perModel = Json::object();
    for (const ItemBlock& block : blocksOf(problem)) {
      const ModelFacts& own = modelFacts(block.model);
      for (int i = 0; i < block.itemCount; ++i) {
        models.push_back(own.keyword);
        // A block's items are consecutive in the problem: firstItem 5 with i = 2 reads the count
        // of item 7, counted from 0.
        const int categories = problem.categoryCount[static_cast<std::size_t>(block.firstItem + i)];
        counts.push_back(own.readsCategoryCounts ? Json(categories) : Json(nullptr));
      }
      // Blocks with the same keyword are added up, so blocks of 3 and 4 items give 7. The test
      // with contains comes first because indexing a missing key would create a null, and
      // get<int>() throws on null.
      const int before = perModel.contains(own.keyword) ? perModel[own.keyword].get<int>() : 0;
      perModel[own.keyword] = before + block.itemCount;
    }
    results["itemModels"] = models;
    results["categoryCounts"] = counts;
    results["models"] = perModel;
  }
  // Only with JK, so that a file without it stays as it was; before the warnings, which
  // close every file.
  if (!run.options.sourceFiles.empty()) {
    // Forms read from calibration programs' files: how each was read and converted.
    Json files = Json::array();
    for (const SourceFileReading& file : run.options.sourceFiles) {
      files.push_back(Json{{"form", file.form},
                           {"file", file.fileName},
                           {"format", file.format},
                           {"description", file.description},
                           {"metric", number(file.metric)},
                           {"metricSource", file.metricSource},
                           {"slopeFactor", number(file.slopeFactor)}});
    }
    results["sourceFiles"] = files;
  }
  if (run.results.curveDifferences) results["curveDifferences"] = curveDifferencesJson(run);
  if (run.results.jackknife) results["jackknife"] = jackknifeJson(run);
  if (run.equating != nullptr) results["equating"] = equatingJson(run);
  results["warnings"] = io.warnings.lines();
  // The third argument leaves non-ASCII characters as UTF-8 and does not escape them. The replace
  // handler matters because the default one throws on invalid UTF-8, and then one odd file name
  // would cost the whole file.
  return results.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string failedResultsText(const IoContext& io, const std::string& error) {
  // The message as the console shows it, without the line ends around it.
  const std::size_t first = error.find_first_not_of(" \n\r\t");
  const std::size_t last = error.find_last_not_of(" \n\r\t");
  // An error of nothing but white space gives npos and hence an empty message. For "\n abc \n"
  // first is 2 and last is 4, so substr takes 3 characters, "abc".
  const std::string message =
      first == std::string::npos ? "" : error.substr(first, last - first + 1);
  Json results{{"program", identity()},
               {"completed", false},
               {"controlFile", io.controlFileName},
               {"listingFile", io.listingFileName},
               {"error", message},
               {"warnings", io.warnings.lines()}};
  return results.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string formsResultsText(const FormsRecordsView& run, const IoContext& io) {
  const std::vector<std::string>& names = run.options.forms.formNames;
  // Turns form indices into names, for the path of a form as well as for the forms of a cycle.
  const auto namesOf = [&names](const std::vector<int>& forms) {
    Json list = Json::array();
    for (int form : forms) list.push_back(names[static_cast<std::size_t>(form)]);
    return list;
  };
  Json forms = Json::array();
  for (int f = 0; f < run.plan.formCount; ++f) {
    const ComposedForm& form = run.forms[static_cast<std::size_t>(f)];
    Json methods = Json::object();
    for (int m = 0; m < kLinkingMethodCount; ++m) {
      // Null where no constants could be composed for this form and method.
      const std::optional<LinkingSolution>& constants = form.constants[static_cast<std::size_t>(m)];
      if (!constants) {
        methods[kMethodFields[m]] = nullptr;
        continue;
      }
      Json method{{"A", number(constants->slope)}, {"B", number(constants->intercept)}};
      // The test is whether the option was given, so with it each method that has constants also
      // gets its error block.
      if (run.options.given.jackknife) {
        const ComposedErrors& errors = form.errors[static_cast<std::size_t>(m)];
        method["jackknife"] = Json{{"used", errors.used},
                                   {"seA", number(errors.errorSlope)},
                                   {"seB", number(errors.errorIntercept)},
                                   {"covAB", number(errors.covariance)},
                                   {"seScale", number(errors.errorScale)}};
      }
      methods[kMethodFields[m]] = method;
    }
    forms.push_back(Json{{"name", names[static_cast<std::size_t>(f)]},
                         {"path", namesOf(run.plan.paths[static_cast<std::size_t>(f)])},
                         {"methods", methods}});
  }
  // Each link as a pair run's file records it, without what the run's file says once.
  Json links = Json::array();
  // Problems, outcomes and planned links are parallel: index k must mean the same link in
  // linkProblems, links and plan.links.
  for (std::size_t k = 0; k < run.links.size(); ++k) {
    const CriterionResources resources{nullptr, run.threads};
    const RunRecordsView pair{run.linkProblems[k], run.options, run.criteria, run.links[k].results,
                              run.startSeed, resources};
    // Building the text and parsing it again keeps one definition of the fields of a pair. A field
    // added to resultsText therefore appears in every link as well, unless its key joins the list
    // of shared ones below.
    Json link = Json::parse(resultsText(pair, io));
    for (const char* shared : {"program", "completed", "controlFile", "listingFile", "randomSeed",
                               "transformedParameters", "excludedItems", "warnings"}) {
      link.erase(shared);
    }
    const PlanLink& planLink = run.plan.links[k];
    Json entry{{"oldForm", names[static_cast<std::size_t>(planLink.oldForm)]},
               {"newForm", names[static_cast<std::size_t>(planLink.newForm)]}};
    // The two form names are already in the entry, so they come first and the fields of the link
    // follow in their usual order.
    entry.update(link);
    links.push_back(entry);
  }
  Json cycles = Json::array();
  for (const std::vector<int>& cycle : run.plan.cycles) {
    Json methods = Json::object();
    for (int m = 0; m < kLinkingMethodCount; ++m) {
      std::vector<std::optional<LinkingSolution>> constants;
      // One solution per link, in the order of the links, since composedAlong gets them together
      // with the plan. Links where this method has none stay in the vector as empty optionals,
      // which keeps the indices right.
      for (const LinkOutcome& link : run.links) constants.push_back(link.finals[static_cast<std::size_t>(m)]);
      // The constants composed once around the cycle. Links in perfect agreement would give A = 1
      // and B = 0, so the distance is taken from the departure: A = 1.02 and B = -0.01 pass on
      // 0.02 and -0.01.
      const std::optional<LinkingSolution> around = composedAlong(run.plan, cycle, constants);
      methods[kMethodFields[m]] =
          around ? Json{{"A", number(around->slope)},
                        {"B", number(around->intercept)},
                        {"distance", number(scaleDistance(run.baseGrid, around->slope - 1.0,
                                                          around->intercept))}}
                 : Json(nullptr);
    }
    cycles.push_back(Json{{"forms", namesOf(cycle)}, {"methods", methods}});
  }
  Json results{
      {"program", identity()},
      {"completed", true},
      {"controlFile", io.controlFileName},
      {"listingFile", io.listingFileName},
      {"baseForm", names[static_cast<std::size_t>(run.plan.base)]},
      {"linking", "chain"},
      {"excludedItems", run.options.excludedItems},
      {"randomSeed",
       Json{{"seed", run.startSeed}, {"source", run.options.given.randomSeed ? "RS" : "clock"}}},
      {"forms", forms},
      {"links", links},
      {"cycles", cycles},
      {"warnings", io.warnings.lines()},
  };
  return results.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Does nothing unless the control file asked for a results file. The text is complete before it is
// handed over, so an exception while it is built leaves nothing half written by this call.
void writeResultsFile(const RunRecordsView& run, IoContext& io) {
  if (!run.options.given.resultsFile) return;
  const std::string& name = run.options.resultsFileName;
  io.putResultFile(name, resultsText(run, io));
}

// Writes the short failure text where the full one would have gone. Each test that fails ends the
// call silently, so the error that stopped the run remains the one reported. The test for null
// io.files has to come before the reference to it is made.
void writeFailedResultsFile(const RunOptions& options, IoContext& io,
                            const std::string& error) {
  const std::string& name = options.resultsFileName;
  // Empty until RF was read, and cleared when its name was refused.
  if (!options.given.resultsFile || name.empty() || io.files == nullptr) return;
  // A file that could not be opened is not tried again (a FIFO would wait once more).
  if (name == io.unopenedOutput) return;
  // Never over a file the run reads.
  FileSystem& files = *io.files;
  // The comparison is made by the file system and not on the names, since two spellings of a path
  // can lead to one file.
  if (files.sameFile(name, io.controlFileName)) return;
  for (const std::string& input : io.inputFileNames) {
    if (files.sameFile(name, input)) return;
  }
  // The file reserved when the options ended, if the run got that far: a FIFO's reader
  // then sees one writer only.
  std::unique_ptr<OutputFile> file = io.takeOutputFile(name);
  // A null pointer means there is no output file to write to; otherwise this function owns the
  // file until it returns.
  if (!file) return;
  file->put(failedResultsText(io, error));
  // Publishing waits for a successful close, so a text that could not be written in full is not
  // published as the result.
  if (file->close()) file->publish();
}

}  // namespace varnik
