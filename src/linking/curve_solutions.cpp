#include "linking/curve_solutions.h"

#include <cmath>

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
  double value = 0.0;
  const char* marker = nullptr;
};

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

void warnIfNotFinite(TextOutput& out, const PlugInCell& cell, const char* criterionName,
                     const char* methodName) {
  if (cell.marker == nullptr && !std::isfinite(cell.value)) {
    out.print("\n[Warning] The %s criterion is not finite at the %s solution!", criterionName,
              methodName);
  }
}

}  // namespace

bool isFinite(const SolutionRecord& record) {
  return std::isfinite(record.slope) && std::isfinite(record.intercept) &&
         std::isfinite(record.gradientSlope) && std::isfinite(record.gradientIntercept) &&
         std::isfinite(record.criterionAtSolution);
}

void putSolutionHeading(TextOutput& out) {
  out.put("\n\nNumb. Meth. 1st.S 1st.I    Slope  Intercept  Iter#"
          " TermC  Grad.S    Grad.I      Func.V");
}

void putSolutionColumns(TextOutput& out, const Vector2& start, const SolutionRecord& record) {
  out.print("  %5.1f %5.1f %9f %9f %4d %5d  %9f %9f %13.10f", start[0], start[1], record.slope,
            record.intercept, static_cast<int>(record.iterations),
            static_cast<int>(record.termCode), record.gradientSlope, record.gradientIntercept,
            record.criterionAtSolution);
}

void selectHaebaraCriterion(RunSettings& settings) {
  switch (settings.problem.model) {
    case ModelKind::DR: settings.criterion = CriterionCode::DrHaebara; break;
    case ModelKind::GR: settings.criterion = CriterionCode::GrHaebara; break;
    case ModelKind::PC: settings.criterion = CriterionCode::PcHaebara; break;
    case ModelKind::NR: settings.criterion = CriterionCode::NrHaebara; break;
    case ModelKind::MC: settings.criterion = CriterionCode::McHaebara; break;
    case ModelKind::None: break;
  }
}

void selectStockingLordCriterion(RunSettings& settings) {
  switch (settings.problem.model) {
    case ModelKind::DR: settings.criterion = CriterionCode::DrStockingLord; break;
    case ModelKind::GR: settings.criterion = CriterionCode::GrStockingLord; break;
    case ModelKind::PC: settings.criterion = CriterionCode::PcStockingLord; break;
    case ModelKind::NR:
    case ModelKind::MC:
    case ModelKind::None: break;
  }
}

bool hasStockingLordCriterion(ModelKind model) {
  return modelFacts(model).hasStockingLord;
}

void listMomentSolutions(RunSettings& settings) {
  const bool stockingLord = hasStockingLordCriterion(settings.problem.model);
  const Vector2 meanMean{settings.meanMeanSolution.slope, settings.meanMeanSolution.intercept};
  const Vector2 meanSigma{settings.meanSigmaSolution.slope, settings.meanSigmaSolution.intercept};

  // A method that was not applied sits at A = 0, where the criteria divide by
  // zero: its columns say so instead of showing a value.
  PlugInCell mmHA, mmSL, msHA, msSL;
  selectHaebaraCriterion(settings);
  if (settings.meanMeanApplied == 1) mmHA.value = criterionValue(settings, meanMean);
  selectStockingLordCriterion(settings);
  if (settings.meanMeanApplied == 1 && stockingLord) mmSL.value = criterionValue(settings, meanMean);
  selectHaebaraCriterion(settings);
  if (settings.meanSigmaApplied == 1) msHA.value = criterionValue(settings, meanSigma);
  selectStockingLordCriterion(settings);
  if (settings.meanSigmaApplied == 1 && stockingLord) {
    msSL.value = criterionValue(settings, meanSigma);
  }
  if (settings.meanMeanApplied != 1) mmHA.marker = mmSL.marker = kNotApplied;
  if (settings.meanSigmaApplied != 1) msHA.marker = msSL.marker = kNotApplied;
  if (!stockingLord) mmSL.marker = msSL.marker = kNotDefined;

  TextOutput& out = *settings.listingFile;
  out.put("\n\n===[Solutions for Moment Methods]===");
  out.put("\n\nMeth.    Slope   Intercept      Plug.in.HA       Plug.in.SL");
  putPlugInRow(out, "MM", settings.meanMeanSolution, mmHA, mmSL);
  putPlugInRow(out, "MS", settings.meanSigmaSolution, msHA, msSL);
  warnIfNotFinite(out, mmHA, "Haebara", "Mean/Mean");
  warnIfNotFinite(out, mmSL, "Stocking-Lord", "Mean/Mean");
  warnIfNotFinite(out, msHA, "Haebara", "Mean/Sigma");
  warnIfNotFinite(out, msSL, "Stocking-Lord", "Mean/Sigma");
}

void findFirstSolutions(RunSettings& settings) {
  const bool stockingLord = hasStockingLordCriterion(settings.problem.model);
  const Vector2 x0{settings.options.startSlope, settings.options.startIntercept};
  // Both minimizations start from x0 with the same longest step.
  const double maxStepLength = maxStepLengthFor(x0);

  selectHaebaraCriterion(settings);
  settings.haebaraFirst = minimizeFromStart(settings, settings.criterion, x0, maxStepLength);
  if (stockingLord) {
    selectStockingLordCriterion(settings);
    settings.stockingLordFirst =
        minimizeFromStart(settings, settings.criterion, x0, maxStepLength);
  }

  TextOutput& out = *settings.listingFile;
  out.put("\n\n===[First Solutions for Characteristic Curve Methods]===");
  putSolutionHeading(out);
  out.put("\n0000  HA  ");
  putSolutionColumns(out, x0, settings.haebaraFirst);
  if (stockingLord) {
    out.put("\n      SL  ");
    putSolutionColumns(out, x0, settings.stockingLordFirst);
  }
  if (!isFinite(settings.haebaraFirst)) {
    out.put("\n[Warning] The Haebara criterion is not finite at its first solution;"
            " check option ST.");
  }
  if (stockingLord && !isFinite(settings.stockingLordFirst)) {
    out.put("\n[Warning] The Stocking-Lord criterion is not finite at its first solution;"
            " check option ST.");
  }
}

SolutionRecord minimizeFromStart(const RunSettings& settings, CriterionCode code, const Vector2& x0,
                                 double maxStepLength) {
  CriterionObjective objective(settings, code);
  MinimizerOptions options;
  options.maxIterations = settings.options.maxIterations;
  options.maxStepLength = maxStepLength;
  const MinimizerResult result = minimizeCriterion(objective, x0, options);
  SolutionRecord record;
  record.slope = result.x[0];
  record.intercept = result.x[1];
  record.iterations = result.iterations;
  record.termCode = terminationCode(result.termination);
  record.gradientSlope = result.gradient[0];
  record.gradientIntercept = result.gradient[1];
  record.criterionAtSolution = result.value;
  return record;
}

}  // namespace varnik
