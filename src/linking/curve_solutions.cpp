#include "linking/curve_solutions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "criteria/criterion.h"
#include "numerics/minimizer.h"

namespace varnik {

namespace {

// Both markers are as wide as the "%13.10f" numbers they replace.
constexpr const char* kNotApplied = "  not applied";
constexpr const char* kNotDefined = "  not defined";

// One plug-in column: a criterion value, or the marker that stands for it.
struct PlugInCell {
  // Shown only while marker is null; a cell with a marker keeps the 0.0 here, which stands for no
  // computed value.
  double value = 0.0;
  const char* marker = nullptr;
};

// The slope and intercept are printed even for a method that was not applied, while each criterion
// column shows either its number or its marker. Both take 13 characters, so the columns stay
// aligned.
void putPlugInRow(TextOutput& out, const char* label, const LinkingSolution& solution,
                  const PlugInCell& haebara, const PlugInCell& stockingLord) {
  out.print("\n%s    %9f  %9f", label, solution.slope, solution.intercept);
  for (const PlugInCell* cell : {&haebara, &stockingLord}) {
    if (cell->marker != nullptr) {
      out.print("    %s", cell->marker);
    } else {
      out.print("    %13.10f", cell->value);
    }
  }
}

// Cells with a marker are skipped because nothing was evaluated for them. A NaN or infinite value
// is still printed in the table, and this warning explains it.
void warnIfNotFinite(WarningLog& warnings, TextOutput& out, const PlugInCell& cell,
                     const char* criterionName, const char* methodName) {
  if (cell.marker == nullptr && !std::isfinite(cell.value)) {
    warnings.print(out, "\n[Warning] The %s criterion is not finite at the %s solution!",
                   criterionName, methodName);
  }
}

// A solution is no minimum when its value lies above the value at a moment solution, a
// point the minimizer could have been started from, by more than both margins; the
// absolute margin keeps an exact fit, where both values are near 0, quiet.
constexpr double kPlugInRelativeMargin = 0.01;
// Both margins must be exceeded. The absolute one decides where the plug-in value is below 1e-8 in
// size, since 1% of that is less than 1e-10; above that the relative one decides.
constexpr double kPlugInAbsoluteMargin = 1e-10;
// A slope within this of 0 maps the whole New Form scale onto almost one point.
constexpr double kSmallestSlope = 1e-6;

// The lower finite criterion value at an applied moment solution; false when there is none.
bool lowestPlugIn(const LinkingProblem& problem, const CriterionOptions& options,
                  const MomentSolutions& solutions, Method method,
                  const CriterionResources& resources, double& value, const char*& methodName) {
  // The entries hold references into solutions, so nothing is copied and the array must not
  // outlive that argument.
  const struct {
    const std::optional<LinkingSolution>& solution;
    const char* name;
  } moments[] = {{solutions.meanMean, "Mean/Mean"}, {solutions.meanSigma, "Mean/Sigma"}};
  bool found = false;
  for (const auto& moment : moments) {
    // A method without a solution has no point to evaluate, so it cannot serve as the yardstick.
    if (!moment.solution) continue;
    const double plugIn =
        criterionValue(problem, options, method,
                       Vector2{moment.solution->slope, moment.solution->intercept}, resources);
    // The finite test comes first because a NaN would otherwise be accepted as the first value and
    // then block the other one, every comparison with it being false. On a tie the earlier entry,
    // Mean/Mean, keeps its place. The outputs value and methodName are written only on acceptance,
    // so the caller's initial values survive a false return.
    if (!std::isfinite(plugIn) || (found && !(plugIn < value))) continue;
    value = plugIn;
    methodName = moment.name;
    found = true;
  }
  return found;
}

// Whether a criterion sums the grid of the Old Form (New to Old) or of the New Form.
bool sumsGrid(const CriterionOptions& options, bool oldGrid) {
  return options.symmetry == Symmetry::Both ||
         options.symmetry == (oldGrid ? Symmetry::NewToOld : Symmetry::OldToNew);
}

bool allZero(const std::vector<float>& values) {
  for (float value : values) {
    if (value != 0.0f) return false;
  }
  return true;
}

// Why a criterion has one value everywhere: every term it sums has weight 0, or no item's
// curve moves with the constants.
std::string flatReason(const LinkingProblem& problem, const CriterionOptions& options,
                       Method method) {
  const bool oldSummed = sumsGrid(options, true);
  const bool newSummed = sumsGrid(options, false);
  const bool oldZero = !oldSummed || allZero(problem.oldGrid.weight);
  const bool newZero = !newSummed || allZero(problem.newGrid.weight);
  if (oldZero && newZero) {
    return oldSummed && newSummed ? "Every weight of the New and Old grids (options ND and OD) is 0."
           : oldSummed            ? "Every weight of the Old grid (option OD) is 0."
                                  : "Every weight of the New grid (option ND) is 0.";
  }
  if (method == Method::StockingLord && !problem.categoryWeights.empty() &&
      allZero(problem.categoryWeights)) {
    return "Every category weight (option CW) is 0, so every expected score is 0.";
  }
  float largest = 0.0f;
  for (const std::vector<float>* slopes : {&problem.newForm.a, &problem.oldForm.a}) {
    for (float a : *slopes) largest = std::max(largest, std::fabs(a));
  }
  char text[200];
  std::snprintf(text, sizeof text,
                "No item's curve moves with the slope and intercept: the largest item slope of"
                " the two forms is %g.",
                static_cast<double>(largest));
  return text;
}

}  // namespace

std::string flatCriterionWarning(const LinkingProblem& problem, const CriteriaOptions& criteria,
                                 Method method, const char* criterionName, const Vector2& start,
                                 const SolutionRecord& record, const CriterionResources& resources) {
  // A scale constant of 0 has had its own warning when it was read.
  if (record.iterations != 0 || !isFinite(record) || problem.scaleConstant == 0.0f) return "";
  if (record.gradientSlope != 0.0 || record.gradientIntercept != 0.0) return "";
  // A gradient of exactly 0 at the start: flat if the criterion keeps its value at points
  // around it, a slope half and twice as large and an intercept one lower and higher.
  const Vector2 probes[] = {{start[0] * 0.5, start[1]},
                            {start[0] * 2.0, start[1]},
                            {start[0], start[1] - 1.0},
                            {start[0], start[1] + 1.0}};
  const CriterionOptions& options = criteria.of(method);
  for (const Vector2& probe : probes) {
    const double value = criterionValue(problem, options, method, probe, resources);
    if (!(value == record.criterionAtSolution)) return "";
  }
  char sentences[600];
  std::snprintf(sentences, sizeof sentences,
                "The %s criterion is flat: it has the value %.10f at the start point and"
                " wherever else it was tried, so its solution after 0 iterations is no"
                " minimum and links nothing. %s",
                criterionName, record.criterionAtSolution,
                flatReason(problem, options, method).c_str());
  return warningParagraph(sentences);
}

// Runs its tests in a fixed order and returns at the first that applies, so a solution gets at
// most one of these warnings: a value below 0, then a negative slope, then a slope near 0, then a
// value above the lower plug-in value. The text is returned, not written, and the caller decides
// where it goes. An empty string means there is nothing to report.
std::string noMinimumWarning(const LinkingProblem& problem, const CriteriaOptions& criteria,
                             const MomentSolutions& moments, Method method,
                             const char* criterionName, bool fromSearch,
                             const SolutionRecord& record, const CriterionResources& resources) {
  // A solution that is not finite has had its own warning.
  if (!isFinite(record)) return "";
  // Both texts are format strings with exactly one %s, filled by the criterion name below; a new
  // wording must keep that.
  const char* subject = fromSearch ? "The lowest %s solution of the search" : "The %s solution";
  char opening[120];
  std::snprintf(opening, sizeof opening, subject, criterionName);
  const char* advice =
      fromSearch ? "\n          Try a search around a moment solution (option LM) or another start"
                   "\n          point (option ST)."
                 : "\n          Try another start point (option ST), for example a moment solution,"
                   "\n          or a search for other minima (option LM).";
  StringOutput out;
  // This goes before the slope tests, since no slope or plug-in comparison says anything useful
  // once the criterion itself can drop below 0.
  if (record.criterionAtSolution < 0.0) {
    // A sum of squares under weights of 0 or above is never below 0, not even by rounding:
    // only a negative grid weight takes it there, and then the lowest value means nothing.
    char sentences[500];
    std::snprintf(sentences, sizeof sentences,
                  "%s is no minimum: its criterion value %.10f is below 0, which a sum of"
                  " squared differences reaches only through a grid weight below 0 (options ND"
                  " and OD), so its minimum means nothing. Give grid weights of 0 or above.",
                  opening, record.criterionAtSolution);
    return warningParagraph(sentences);
  }
  if (record.slope < -kSmallestSlope) {
    // A clearly negative slope does not shrink the scale: it turns it around.
    out.print("\n[Warning] %s has slope %g, below 0:"
              "\n          it turns the New Form scale around (higher abilities become lower"
              "\n          ones), which links nothing.%s",
              opening, record.slope, advice);
    return out.text();
  }
  // What arrives here is at least -1e-6, so this catches the band from -1e-6 to 1e-6 with both
  // ends included. A slope of -0.5 was reported above, 0 and 5e-7 are reported here, and 0.8
  // passes on to the comparison.
  if (!(record.slope > kSmallestSlope)) {
    out.print("\n[Warning] %s has slope %g, not above %g:"
              "\n          it maps the whole New Form scale onto almost one point, which links"
              "\n          nothing.%s",
              opening, record.slope, kSmallestSlope, advice);
    return out.text();
  }
  double plugIn = 0.0;
  const char* momentName = "";
  // Without a finite value at an applied moment solution there is nothing to compare with, so the
  // solution passes without a warning.
  if (!lowestPlugIn(problem, criteria.of(method), moments, method, resources, plugIn, momentName)) {
    return "";
  }
  const double excess = record.criterionAtSolution - plugIn;
  // With a plug-in value of 0.0500 the relative margin is 0.0005: a solution at 0.0520 exceeds it
  // by 0.0020 and is reported, one at 0.0504 is not. With 1e-13 against 3e-12 the excess is far
  // over 1% but below 1e-10, so it stays quiet. The absolute value keeps the margin positive where
  // negative grid weights make the plug-in value negative.
  if (!(excess > kPlugInRelativeMargin * std::fabs(plugIn) && excess > kPlugInAbsoluteMargin)) {
    return "";
  }
  out.print("\n[Warning] %s is no minimum:"
            "\n          its criterion value %.10f lies above %.10f, the value at"
            "\n          the %s solution, so the minimizer stopped short of a minimum.%s",
            opening, record.criterionAtSolution, plugIn, momentName, advice);
  return out.text();
}

// One NaN or infinity among the five numbers is enough to fail, so a finite point with an
// undefined gradient also counts as not finite.
bool isFinite(const SolutionRecord& record) {
  return std::isfinite(record.slope) && std::isfinite(record.intercept) &&
         std::isfinite(record.gradientSlope) && std::isfinite(record.gradientIntercept) &&
         std::isfinite(record.criterionAtSolution);
}

// The titles are spaced by hand to sit over the field widths of putSolutionColumns; change the two
// together.
void putSolutionHeading(TextOutput& out) {
  out.put("\n\nNumb. Meth. 1st.S 1st.I    Slope  Intercept  Iter#"
          " TermC  Grad.S    Grad.I      Func.V");
}

// Starts the row after the caller's number, method and mark, and writes no line break. The start
// point is rounded to one decimal, so a start slope of 0.96 is listed as 1.0.
void putSolutionColumns(TextOutput& out, const Vector2& start, const SolutionRecord& record) {
  out.print("  %5.1f %5.1f %9f %9f %4d %5d  %9f %9f %13.10f", start[0], start[1], record.slope,
            record.intercept, record.iterations, record.termCode, record.gradientSlope,
            record.gradientIntercept, record.criterionAtSolution);
}

void listMomentSolutions(const LinkingProblem& problem, const CriteriaOptions& criteria,
                         const MomentSolutions& moments, TextOutput& out,
                         WarningLog& warnings, const CriterionResources& resources) {
  const bool stockingLord = stockingLordDefined(problem);
  // A method that was not applied is listed at (0, 0).
  const LinkingSolution meanMeanSolution = moments.meanMean.value_or(LinkingSolution{});
  const LinkingSolution meanSigmaSolution = moments.meanSigma.value_or(LinkingSolution{});
  const bool meanMeanApplied = moments.meanMean.has_value();
  const bool meanSigmaApplied = moments.meanSigma.has_value();
  const Vector2 meanMean{meanMeanSolution.slope, meanMeanSolution.intercept};
  const Vector2 meanSigma{meanSigmaSolution.slope, meanSigmaSolution.intercept};

  // A method that was not applied sits at A = 0, where the criteria divide by
  // zero: its columns say so instead of showing a value.
  const auto plugIn = [&](Method method, const Vector2& x) {
    return criterionValue(problem, criteria.of(method), method, x, resources);
  };
  PlugInCell mmHA, mmSL, msHA, msSL;
  if (meanMeanApplied) mmHA.value = plugIn(Method::Haebara, meanMean);
  if (meanMeanApplied && stockingLord) mmSL.value = plugIn(Method::StockingLord, meanMean);
  if (meanSigmaApplied) msHA.value = plugIn(Method::Haebara, meanSigma);
  if (meanSigmaApplied && stockingLord) {
    msSL.value = plugIn(Method::StockingLord, meanSigma);
  }
  if (!meanMeanApplied) mmHA.marker = mmSL.marker = kNotApplied;
  if (!meanSigmaApplied) msHA.marker = msSL.marker = kNotApplied;
  if (!stockingLord) mmSL.marker = msSL.marker = kNotDefined;

  out.put("\n\n===[Solutions for Moment Methods]===");
  out.put("\n\nMeth.    Slope   Intercept      Plug.in.HA       Plug.in.SL");
  putPlugInRow(out, "MM", meanMeanSolution, mmHA, mmSL);
  putPlugInRow(out, "MS", meanSigmaSolution, msHA, msSL);
  warnIfNotFinite(warnings, out, mmHA, "Haebara", "Mean/Mean");
  warnIfNotFinite(warnings, out, mmSL, "Stocking-Lord", "Mean/Mean");
  warnIfNotFinite(warnings, out, msHA, "Haebara", "Mean/Sigma");
  warnIfNotFinite(warnings, out, msSL, "Stocking-Lord", "Mean/Sigma");
}

namespace {

// Option LP: the loss of each method, where one is not the square; nothing otherwise.
void putLossLines(TextOutput& out, const CriteriaOptions& criteria, bool stockingLord) {
  const double haebara = criteria.haebara.lossPower;
  const double stockingLordPower = criteria.stockingLord.lossPower;
  if (haebara == 2.0 && (!stockingLord || stockingLordPower == 2.0)) return;
  out.print("\nLoss (option LP): Haebara L_p with p = %g, per item and grid point", haebara);
  if (stockingLord) {
    out.print(";\n                  Stocking-Lord L_p with p = %g, per grid point", stockingLordPower);
  }
  out.print(";\n|x|^p is taken as (x^2 + %g)^(p/2) - %g^(p/2); p = 2 is the square.", kLossSmoothing,
            kLossSmoothing);
}

}  // namespace

FirstSolutions findFirstSolutions(const LinkingProblem& problem, const CriteriaOptions& criteria,
                                  const RunOptions& options, const MomentSolutions& moments,
                                  TextOutput& out, WarningLog& warnings,
                                  const CriterionResources& resources) {
  const bool stockingLord = stockingLordDefined(problem);
  const Vector2 x0{options.startSlope, options.startIntercept};
  // Both minimizations start from x0 with the same longest step.
  const double maxStepLength = maxStepLengthFor(x0);

  FirstSolutions first;
  first.haebara = minimizeFromStart(problem, criteria, Method::Haebara, options.maxIterations, x0,
                                    maxStepLength, resources);
  if (stockingLord) {
    first.stockingLord = minimizeFromStart(problem, criteria, Method::StockingLord,
                                           options.maxIterations, x0, maxStepLength, resources);
  }

  out.put("\n\n===[First Solutions for Characteristic Curve Methods]===");
  putLossLines(out, criteria, stockingLord);
  putSolutionHeading(out);
  out.put("\n0000  HA  ");
  putSolutionColumns(out, x0, first.haebara);
  if (stockingLord) {
    out.put("\n      SL  ");
    putSolutionColumns(out, x0, first.stockingLord);
  } else if (problem.model == ModelKind::MX) {
    out.put("\nNo Stocking-Lord solution: NR and MC items are linked, and their curves have no"
            " expected score.");
  }
  if (!isFinite(first.haebara)) {
    warnings.write(out, "\n[Warning] The Haebara criterion is not finite at its first"
                        " solution; check option ST.");
  }
  if (stockingLord && !isFinite(first.stockingLord)) {
    warnings.write(out, "\n[Warning] The Stocking-Lord criterion is not finite at its"
                        " first solution; check option ST.");
  }
  std::string warning = noMinimumWarning(problem, criteria, moments, Method::Haebara, "Haebara",
                                         false, first.haebara, resources);
  if (!warning.empty()) warnings.write(out, warning);
  if (stockingLord) {
    warning = noMinimumWarning(problem, criteria, moments, Method::StockingLord, "Stocking-Lord",
                               false, first.stockingLord, resources);
    if (!warning.empty()) warnings.write(out, warning);
  }
  warning = flatCriterionWarning(problem, criteria, Method::Haebara, "Haebara", x0, first.haebara,
                                 resources);
  if (!warning.empty()) warnings.write(out, warning);
  if (stockingLord) {
    warning = flatCriterionWarning(problem, criteria, Method::StockingLord, "Stocking-Lord", x0,
                                   first.stockingLord, resources);
    if (!warning.empty()) warnings.write(out, warning);
  }
  return first;
}

// Sets only the iteration limit and the longest step, leaving the other minimizer options at their
// defaults. The jackknife's curveReplicate sets up its minimizations in the same way, so a setting
// changed here has to change there too, or the replicates no longer compare with the full
// solution.
SolutionRecord minimizeFromStart(const LinkingProblem& problem, const CriteriaOptions& criteria,
                                 Method method, int maxIterations, const Vector2& x0,
                                 double maxStepLength, const CriterionResources& resources) {
  const CriterionObjective objective(problem, criteria.of(method), method, resources);
  MinimizerOptions options;
  options.maxIterations = maxIterations;
  options.maxStepLength = maxStepLength;
  const MinimizerResult result = minimizeCriterion(objective, x0, options);
  SolutionRecord record;
  record.slope = result.x[0];
  record.intercept = result.x[1];
  record.iterations = result.iterations;
  // The termination reason is stored as its listing number, the one shown under TermC.
  record.termCode = terminationCode(result.termination);
  record.gradientSlope = result.gradient[0];
  record.gradientIntercept = result.gradient[1];
  record.criterionAtSolution = result.value;
  return record;
}

}  // namespace varnik
