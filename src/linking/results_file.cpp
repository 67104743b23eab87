#include "linking/results_file.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/model_facts.h"
#include "core/program_info.h"
#include "core/run_error.h"
#include "criteria/criterion.h"
#include "linking/curve_solutions.h"
#include "linking/reports.h"
#include "linking/transformed_parameters.h"
#include "platform/whole_file.h"

namespace varnik {

namespace {

// Fields in the order written, so that the file reads like the listing.
using Json = nlohmann::ordered_json;

constexpr const char* kMethodFields[kLinkingMethodCount] = {"meanMean", "meanSigma", "haebara",
                                                            "stockingLord"};

// A value that is not a finite number has no JSON form: null, as for a value not defined.
Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json point(double slope, double intercept) {
  return Json{{"A", number(slope)}, {"B", number(intercept)}};
}

Json identity() {
  return Json{{"name", kProgramName}, {"version", kProgramVersion}};
}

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

Json gridJson(const AbilityGrid& grid, const char* option, const std::string& kind) {
  Json points = Json::array();
  Json weights = Json::array();
  double weightSum = 0.0;
  for (int i = 0; i < grid.count; ++i) {
    points.push_back(number(grid.theta[static_cast<std::size_t>(i)]));
    weights.push_back(number(grid.weight[static_cast<std::size_t>(i)]));
    weightSum += grid.weight[static_cast<std::size_t>(i)];
  }
  Json range = nullptr;
  if (grid.count > 0) {
    const auto [lowest, highest] = std::minmax_element(grid.theta.begin(), grid.theta.begin() + grid.count);
    range = Json::array({number(*lowest), number(*highest)});
  }
  return Json{{"option", option},
              {"kind", kind.empty() ? "default" : kind},
              {"count", grid.count},
              {"range", range},
              {"weightSum", number(weightSum)},
              {"points", points},
              {"weights", weights}};
}

Json criterionJson(const CriterionOptions& options) {
  return Json{{"symmetry", symmetryCode(options.symmetry)}, {"standardize", options.standardize}};
}

// The criterion of the method at x, or null where it is not defined.
Json criterionAt(const RunSettings& settings, Method method, const LinkingSolution& solution) {
  if (method == Method::StockingLord && !modelFacts(settings.problem.model).hasStockingLord) {
    return nullptr;
  }
  return number(criterionValue(settings.problem, criterionOptions(settings, method), method,
                               Vector2{solution.slope, solution.intercept}));
}

void appendFields(Json& object, const Json& fields) {
  for (const auto& field : fields.items()) object[field.key()] = field.value();
}

Json minimizationJson(const SolutionRecord& record) {
  return Json{{"iterations", record.iterations},
              {"terminationCode", record.termCode},
              {"termination", terminationMeaning(record.termCode)},
              {"gradient", point(record.gradientSlope, record.gradientIntercept)},
              {"criterion", number(record.criterionAtSolution)}};
}

Json methodJson(const RunSettings& settings, LinkingMethod method) {
  const std::optional<LinkingSolution> solution = finalSolution(settings, method);
  if (!solution) {
    return Json{{"applied", false}, {"A", nullptr}, {"B", nullptr}, {"haebara", nullptr},
                {"stockingLord", nullptr}};
  }
  Json entry{{"applied", true},
             {"A", number(solution->slope)},
             {"B", number(solution->intercept)},
             {"haebara", criterionAt(settings, Method::Haebara, *solution)},
             {"stockingLord", criterionAt(settings, Method::StockingLord, *solution)}};
  if (method == LinkingMethod::Haebara || method == LinkingMethod::StockingLord) {
    const bool haebara = method == LinkingMethod::Haebara;
    const RunResults& results = settings.results;
    const bool searched = results.search.has_value();
    const SearchDetails& details = results.searchDetails;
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
  for (std::size_t i = 0; i < detail.minima.size(); ++i) {
    const SearchMinimum& minimum = detail.minima[i];
    minima.push_back(Json{{"A", number(minimum.slope)},
                          {"B", number(minimum.intercept)},
                          {"criterion", number(minimum.criterion)},
                          {"hits", minimum.hits},
                          {"firstSolution", i == 0}});
  }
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

Json searchJson(const RunSettings& settings) {
  if (!settings.results.search) return nullptr;
  const SearchOptions& search = settings.options.search;
  const bool inFile = search.history == HistoryMode::InFile;
  Json stockingLord = nullptr;
  if (modelFacts(settings.problem.model).hasStockingLord) {
    stockingLord = searchMethodJson(settings.results.searchDetails.stockingLord);
  }
  return Json{{"centre", point(search.centreSlope, search.centreIntercept)},
              {"count", search.count},
              {"radius", number(search.radius)},
              {"tolerance", number(search.tolerance)},
              {"history", historyCode(search.history)},
              {"historyFile", inFile ? Json(settings.options.historyFileName) : Json(nullptr)},
              {"haebara", searchMethodJson(settings.results.searchDetails.haebara)},
              {"stockingLord", stockingLord}};
}

Json momentCategoriesJson(const RunSettings& settings) {
  if (!modelFacts(settings.problem.model).hasMomentSelection) return nullptr;
  Json categories = Json::array();
  const int first = firstSelectableCategory(settings.problem.model);
  const std::vector<int>& selection = settings.options.momentCategorySelection;
  for (std::size_t i = 0; i < selection.size(); ++i) {
    if (selection[i] != 0) categories.push_back(static_cast<int>(i) + first);
  }
  return categories;
}

Json transformedJson(const RunSettings& settings) {
  Json files = Json::array();
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const std::string& name = settings.options.transformedFileNames[static_cast<std::size_t>(m)];
    if (name.empty()) continue;
    files.push_back(Json{{"method", kMethodKeywords[m]},
                         {"file", name},
                         {"written", settings.results.transformedWritten[static_cast<std::size_t>(m)]}});
  }
  return files;
}

}  // namespace

std::string resultsText(const RunSettings& settings) {
  const LinkingProblem& problem = settings.problem;
  const ModelFacts& facts = modelFacts(problem.model);
  Json categoryCounts = nullptr;
  if (facts.readsCategoryCounts) categoryCounts = problem.categoryCount;
  Json methods = Json::object();
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    methods[kMethodFields[m]] = methodJson(settings, static_cast<LinkingMethod>(m));
  }
  Json results{
      {"program", identity()},
      {"completed", true},
      {"controlFile", settings.io.controlFileName},
      {"listingFile", settings.io.listingFileName},
      {"model", facts.keyword},
      {"itemCount", problem.itemCount},
      {"categoryCounts", categoryCounts},
      {"scaleConstant", number(problem.scaleConstant)},
      {"grids",
       Json{{"new", gridJson(problem.newGrid, "ND", settings.options.newGridKind)},
            {"old", gridJson(problem.oldGrid, "OD", settings.options.oldGridKind)}}},
      {"criteria",
       Json{{"haebara", criterionJson(settings.haebaraOptions)},
            {"stockingLord",
             facts.hasStockingLord ? criterionJson(settings.stockingLordOptions) : Json(nullptr)}}},
      {"start", point(settings.options.startSlope, settings.options.startIntercept)},
      {"iterationLimit", settings.options.maxIterations},
      {"momentCategories", momentCategoriesJson(settings)},
      {"randomSeed",
       Json{{"seed", settings.random.startSeed},
            {"source", settings.options.given.randomSeed ? "RS" : "clock"}}},
      {"methods", methods},
      {"search", searchJson(settings)},
      {"transformedParameters", transformedJson(settings)},
      {"warnings", settings.io.warnings.lines()},
  };
  return results.dump(2) + "\n";
}

std::string failedResultsText(const RunSettings& settings, const std::string& error) {
  // The message as the console shows it, without the line ends around it.
  const std::size_t first = error.find_first_not_of(" \n\r\t");
  const std::size_t last = error.find_last_not_of(" \n\r\t");
  const std::string message = first == std::string::npos ? "" : error.substr(first, last - first + 1);
  Json results{{"program", identity()},
               {"completed", false},
               {"controlFile", settings.io.controlFileName},
               {"listingFile", settings.io.listingFileName},
               {"error", message},
               {"warnings", settings.io.warnings.lines()}};
  return results.dump(2) + "\n";
}

void writeResultsFile(RunSettings& settings) {
  if (!settings.options.given.resultsFile) return;
  const std::string& name = settings.options.resultsFileName;
  std::unique_ptr<OutputFile> file = outputFileWith(*settings.io.files, name, resultsText(settings));
  if (!file) failRun("\nCan't open file < " + name + " >");
  settings.io.resultFiles.push_back(NamedOutputFile{name, std::move(file)});
}

void writeFailedResultsFile(const RunSettings& settings, const std::string& error) {
  const std::string& name = settings.options.resultsFileName;
  // Empty until RF was read, and cleared when its name was refused.
  if (!settings.options.given.resultsFile || name.empty() || settings.io.files == nullptr) return;
  // Never over a file the run reads.
  FileSystem& files = *settings.io.files;
  if (files.sameFile(name, settings.io.controlFileName)) return;
  for (const std::string& input : settings.io.inputFileNames) {
    if (files.sameFile(name, input)) return;
  }
  writeWholeFile(files, name, failedResultsText(settings, error));
}

}  // namespace varnik
