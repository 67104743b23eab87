#include "linking/moment_methods.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/warning_log.h"

namespace varnik {

namespace {

constexpr const char* kMeansHeading = "\n\n===[Item Parameter Means]===\n";
constexpr const char* kDeviationsHeading = "\n\n===[Item Parameter Standard Deviations]===\n";
constexpr const char* kMeanMeanNotApplied =
    "\nMean/Mean method cannot be applied! Solutions will be set to zeros.";
constexpr const char* kMeanSigmaNotApplied =
    "\nMean/Sigma method cannot be applied! Solutions will be set to zeros.";

// Population statistics of one quantity on one form, summed in item and
// category order.
struct Statistic {
  int count = 0;
  double sum = 0.0;
  double sumOfSquares = 0.0;
  double sumOfMagnitudes = 0.0;

  void add(double value) {
    ++count;
    sum += value;
    sumOfSquares += value * value;
    sumOfMagnitudes += std::fabs(value);
  }
  bool defined() const { return count > 0; }
  double mean() const { return sum / count; }
  // Rounding can push S2/N - mean^2 just below zero for equal values; that
  // spread is zero, not undefined.
  double deviation() const {
    double m = mean();
    double variance = sumOfSquares / count - m * m;
    if (variance < 0.0) variance = 0.0;
    return std::sqrt(variance);
  }
  double meanMagnitude() const { return sumOfMagnitudes / count; }
  double rootMeanSquare() const { return std::sqrt(sumOfSquares / count); }
};

// A mean of signed slopes below this fraction of their mean magnitude is mostly
// cancellation (centred nominal slopes sum to zero up to their printed digits): a
// ratio of two means then says nothing about the scales.
constexpr double kNearZeroMeanRatio = 0.01;
// A deviation below this fraction of the root mean square is within the rounding of
// S2/N - mean^2 (relative 1e-16 in the variance, 1e-8 in its root): equal values.
constexpr double kNearZeroDeviationRatio = 1e-6;

// One quantity on both forms, with what the listing calls it and why it can
// have no values at all.
struct Quantity {
  Statistic newForm;
  Statistic oldForm;
  const char* name = "";
  const char* whyEmpty = "";
};

enum class Row { Means, Deviations };

void putCell(TextOutput& out, const Statistic& statistic, Row row, bool first) {
  if (!first) out.put(" ");
  if (!statistic.defined()) {
    out.print("%10s", "undefined");
  } else {
    out.print("%10.5f", row == Row::Means ? statistic.mean() : statistic.deviation());
  }
}

void putCells(TextOutput& out, const std::vector<const Statistic*>& cells, Row row, bool first) {
  for (const Statistic* cell : cells) {
    putCell(out, *cell, row, first);
    first = false;
  }
}

// The means table and the standard-deviations table with the same heading.
void putTables(TextOutput& out, const char* heading, const std::vector<const Statistic*>& newCells,
               const std::vector<const Statistic*>& oldCells) {
  const Row rows[] = {Row::Means, Row::Deviations};
  for (Row row : rows) {
    out.put(row == Row::Means ? kMeansHeading : kDeviationsHeading);
    out.put(heading);
    out.put("\nNew Form  ");
    putCells(out, newCells, row, true);
    out.put("\nOld Form  ");
    putCells(out, oldCells, row, true);
  }
}

std::string emptyText(const Quantity& quantity, const char* method) {
  return std::string("\n[Warning] No ") + quantity.name + " enter the " + method + " method (" +
         quantity.whyEmpty + ")!";
}

// Where the listing's text goes, and the log every warning passes through.
struct Report {
  TextOutput& out;
  WarningLog& warnings;
  // A method that cannot be applied gets one warning: why, then that its solution is zeros.
  std::nullopt_t notApplied(const std::string& why, const char* notAppliedText) {
    warnings.write(out, why + notAppliedText);
    return std::nullopt;
  }
};

constexpr const char* kFormNames[] = {"New Form", "Old Form"};

// The warnings for statistics that are not zero but too small against their parts to
// divide by or into; the solution is still given.
void warnNearZeroMeans(Report& report, const Quantity& slope) {
  const Statistic* forms[] = {&slope.newForm, &slope.oldForm};
  for (int f = 0; f < 2; ++f) {
    const Statistic& statistic = *forms[f];
    const double mean = statistic.mean();
    const double magnitude = statistic.meanMagnitude();
    if (mean == 0.0 || !(std::fabs(mean) < kNearZeroMeanRatio * magnitude)) continue;
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, " (%g) is below 0.01 times their mean absolute value (%g):",
                  mean, magnitude);
    report.warnings.write(report.out,
                          warningParagraph(std::string("Mean of ") + slope.name + " on " + kFormNames[f] +
                                           numbers + " the Mean/Mean solution is not reliable!"));
  }
}

void warnNearZeroDeviations(Report& report, const Quantity& location) {
  const Statistic* forms[] = {&location.newForm, &location.oldForm};
  for (int f = 0; f < 2; ++f) {
    const Statistic& statistic = *forms[f];
    const double deviation = statistic.deviation();
    const double rootMeanSquare = statistic.rootMeanSquare();
    if (deviation == 0.0 || !(deviation < kNearZeroDeviationRatio * rootMeanSquare)) continue;
    char numbers[160];
    std::snprintf(numbers, sizeof numbers,
                  " (%g) is below 1e-6 times their root mean square (%g), within rounding of a zero:",
                  deviation, rootMeanSquare);
    report.warnings.write(report.out, warningParagraph(std::string("Standard Deviation of ") +
                                                       location.name + " on " + kFormNames[f] + numbers +
                                                       " the Mean/Sigma solution is not reliable!"));
  }
}

// A = mean(slope, New) / mean(slope, Old), B = mean(location, Old) - A * mean(location, New).
std::optional<LinkingSolution> decideMeanMean(Report& report, const Quantity& slope,
                                              const Quantity& location, const char* zeroWarning) {
  // Both forms of a quantity always have the same count. A zero slope mean is
  // named before missing locations: slopes fixed at 0 also exclude every r pair.
  if (!slope.oldForm.defined()) {
    return report.notApplied(emptyText(slope, "Mean/Mean"), kMeanMeanNotApplied);
  }
  double meanSlopeOld = slope.oldForm.mean();
  if (meanSlopeOld == 0.0) return report.notApplied(zeroWarning, kMeanMeanNotApplied);
  if (!location.oldForm.defined()) {
    return report.notApplied(emptyText(location, "Mean/Mean"), kMeanMeanNotApplied);
  }
  warnNearZeroMeans(report, slope);
  double slopeValue = slope.newForm.mean() / meanSlopeOld;
  return LinkingSolution{slopeValue, location.oldForm.mean() - slopeValue * location.newForm.mean()};
}

// A = SD(location, Old) / SD(location, New), B = mean(location, Old) - A * mean(location, New).
std::optional<LinkingSolution> decideMeanSigma(Report& report, const Quantity& location,
                                               const char* zeroWarning) {
  if (!location.newForm.defined()) {
    return report.notApplied(emptyText(location, "Mean/Sigma"), kMeanSigmaNotApplied);
  }
  double deviationNew = location.newForm.deviation();
  if (deviationNew == 0.0) return report.notApplied(zeroWarning, kMeanSigmaNotApplied);
  warnNearZeroDeviations(report, location);
  double slopeValue = location.oldForm.deviation() / deviationNew;
  return LinkingSolution{slopeValue, location.oldForm.mean() - slopeValue * location.newForm.mean()};
}

// Both methods from the slope and location quantities, Mean/Mean first, each with the
// warning for its zero divisor.
MomentSolutions decideBoth(Report& report, const Quantity& slope, const Quantity& location,
                           const char* zeroSlopeMean, const char* zeroLocationDeviation) {
  MomentSolutions solutions;
  solutions.meanMean = decideMeanMean(report, slope, location, zeroSlopeMean);
  solutions.meanSigma = decideMeanSigma(report, location, zeroLocationDeviation);
  return solutions;
}

MomentSolutions computeDR(const LinkingProblem& problem, Report& report) {
  TextOutput& out = report.out;
  Quantity a{{}, {}, "a_j parameters", "no items"};
  Quantity b{{}, {}, "b_j parameters", "no items"};
  Statistic cNew, cOld;
  const Form& newForm = problem.newForm;
  const Form& oldForm = problem.oldForm;
  for (const ItemBlock& block : blocksOf(problem)) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(block.itemCount); ++i) {
      a.newForm.add(newForm.a[block.aOffset + i]);
      b.newForm.add(newForm.b[block.bOffset + i]);
      cNew.add(newForm.c[block.cOffset + i]);
      a.oldForm.add(oldForm.a[block.aOffset + i]);
      b.oldForm.add(oldForm.b[block.bOffset + i]);
      cOld.add(oldForm.c[block.cOffset + i]);
    }
  }
  putTables(out, "               a_j        b_j        c_j", {&a.newForm, &b.newForm, &cNew},
            {&a.oldForm, &b.oldForm, &cOld});
  return decideBoth(report, a, b, "\n[Warning] Mean of a_j parameters on Old Form is a zero!",
                    "\n[Warning] Standard Deviation of b_j parameters on New Form is a zero!");
}

// GR and PC: b_jk at columns 1..K_j - 1; for a form in the LC layout also the
// location b_j (column 0) and c_k:j = b_j - b_jk.
MomentSolutions computeGRPC(const LinkingProblem& problem, Report& report) {
  TextOutput& out = report.out;
  const char* whyNoBoundaries = "no item has more than one category";
  Quantity a{{}, {}, "a_j parameters", "no items"};
  Quantity b{{}, {}, "b_jk parameters", whyNoBoundaries};
  Statistic locationNew, locationOld, categoryNew, categoryOld;
  const bool newLC = problem.newForm.layoutLC;
  const bool oldLC = problem.oldForm.layoutLC;
  struct FormStatistics {
    const Form& parameters;
    bool layoutLC;
    Statistic& a;
    Statistic& b;
    Statistic& location;
    Statistic& category;
  };
  FormStatistics forms[] = {{problem.newForm, newLC, a.newForm, b.newForm, locationNew, categoryNew},
                            {problem.oldForm, oldLC, a.oldForm, b.oldForm, locationOld, categoryOld}};
  for (FormStatistics& form : forms) {
    for (const ItemBlock& block : blocksOf(problem)) {
      const std::size_t stride = blockStride(block);
      for (int i = 0; i < block.itemCount; ++i) {
        const int categories = problem.categoryCount[static_cast<std::size_t>(block.firstItem + i)];
        const std::size_t at = static_cast<std::size_t>(i);
        const float* row = &form.parameters.b[block.bOffset + at * stride];
        form.a.add(form.parameters.a[block.aOffset + at]);
        for (int k = 1; k < categories; ++k) form.b.add(row[k]);
        if (!form.layoutLC) continue;
        double location = row[0];
        form.location.add(location);
        for (int k = 1; k < categories; ++k) {
          form.category.add(location - static_cast<double>(row[k]));
        }
      }
    }
  }
  std::string heading = "               a_j        b_jk";
  if (newLC || oldLC) heading += "       b_j       c_k:j";
  std::vector<const Statistic*> newCells{&a.newForm, &b.newForm};
  if (newLC) newCells.insert(newCells.end(), {&locationNew, &categoryNew});
  std::vector<const Statistic*> oldCells{&a.oldForm, &b.oldForm};
  if (oldLC) oldCells.insert(oldCells.end(), {&locationOld, &categoryOld});
  putTables(out, heading.c_str(), newCells, oldCells);
  return decideBoth(report, a, b, "\n[Warning] Mean of a_j parameters on Old Form is a zero!",
                    "\n[Warning] Standard Deviation of b_jk parameters on New Form is a zero!");
}

// Statistics of the entering categories of one NR or MC pass.
struct CategoryPass {
  Quantity a;
  Quantity b;
  Quantity d;  // MC only, categories k >= 1
  Quantity r;  // r_jk = -(b_jk / a_jk) of the valid pairs
  int excludedPairs = 0;
};

// NR columns are categories 0..K_j - 1; MC columns 0..K_j, with column 0 the
// extra category 0 that has no d_jk. selected == nullptr lets every category enter.
CategoryPass runCategoryPass(const LinkingProblem& problem, const int* selected,
                             const char* whyEmpty) {
  CategoryPass pass;
  pass.a = {{}, {}, "a_jk parameters", whyEmpty};
  pass.b = {{}, {}, "b_jk parameters", whyEmpty};
  pass.d = {{}, {}, "d_jk parameters", whyEmpty};
  pass.r = {{}, {}, "r_jk values", whyEmpty};
  const Form& newForm = problem.newForm;
  const Form& oldForm = problem.oldForm;
  for (const ItemBlock& block : blocksOf(problem)) {
    const ModelFacts& facts = modelFacts(block.model);
    const std::size_t stride = blockStride(block);
    for (int i = 0; i < block.itemCount; ++i) {
      const int columns =
          problem.categoryCount[static_cast<std::size_t>(block.firstItem + i)] + facts.leadingColumns;
      for (int k = 0; k < columns; ++k) {
        if (selected != nullptr && selected[k] == 0) continue;
        const std::size_t row = static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(k);
        const std::size_t a = block.aOffset + row;
        const std::size_t b = block.bOffset + row;
        const std::size_t c = block.cOffset + row;
        pass.a.newForm.add(newForm.a[a]);
        pass.a.oldForm.add(oldForm.a[a]);
        pass.b.newForm.add(newForm.b[b]);
        pass.b.oldForm.add(oldForm.b[b]);
        if (facts.hasThirdParameter && k >= 1) {
          pass.d.newForm.add(newForm.c[c]);
          pass.d.oldForm.add(oldForm.c[c]);
        }
        if (newForm.a[a] == 0.0f || oldForm.a[a] == 0.0f) {
          ++pass.excludedPairs;
        } else {
          pass.r.newForm.add(-(static_cast<double>(newForm.b[b]) / static_cast<double>(newForm.a[a])));
          pass.r.oldForm.add(-(static_cast<double>(oldForm.b[b]) / static_cast<double>(oldForm.a[a])));
        }
      }
    }
  }
  if (pass.a.newForm.defined()) pass.r.whyEmpty = "all pairs of r_jk excluded";
  return pass;
}

void putCategoryPass(TextOutput& out, const CategoryPass& pass, bool withD) {
  if (withD) {
    putTables(out, "               a_jk       b_jk       d_jk      r_jk**",
              {&pass.a.newForm, &pass.b.newForm, &pass.d.newForm, &pass.r.newForm},
              {&pass.a.oldForm, &pass.b.oldForm, &pass.d.oldForm, &pass.r.oldForm});
  } else {
    putTables(out, "               a_jk       b_jk      r_jk**",
              {&pass.a.newForm, &pass.b.newForm, &pass.r.newForm},
              {&pass.a.oldForm, &pass.b.oldForm, &pass.r.oldForm});
  }
  out.put("\n** r_jk = -( b_jk / a_jk ).");
  out.put("\nWhen dealing with r_jk, if a_jk = 0.0 in either of New or Old Forms,");
  out.put("\nthe pair of two corresponding r_jk's values was excluded from calculation.");
  out.print("\n** Number of excluded pairs of r_jk: %d", pass.excludedPairs);
}

// Entries numbered from first; a break after every tenth entry unless the
// whole list is a multiple of ten long.
void putSelectionList(TextOutput& out, const std::vector<int>& selection, int first) {
  const int length = static_cast<int>(selection.size());
  for (int t = 1; t <= length; ++t) {
    out.print("  C%d: %d", t - 1 + first, selection[t - 1]);
    if (t % 10 == 0 && length % 10 != 0) out.put("\n");
  }
}

MomentSolutions computeNRMC(const LinkingProblem& problem, const std::vector<int>& selection,
                            Report& report) {
  TextOutput& out = report.out;
  const bool withD = modelFacts(problem.model).hasThirdParameter;

  out.put("\n\n   [ FOR ALL CATEGORIES ]");
  CategoryPass all = runCategoryPass(problem, nullptr, "no categories");
  putCategoryPass(out, all, withD);

  out.put("\n\n   [ FOR SELECTED CATEGORIES ]\n");
  out.put("          !!! Warning !!!");
  out.put("\n*  Means and Standard Deviations are subject to the categories");
  out.put("\n*  selected by the option MM. Mean/Mean solutions are evaluated");
  out.put("\n*  with means calculated from the selected categories. Please,");
  out.put("\n*  pay appropriate attention to constraints given in estimating");
  out.put("\n*  parameters a_jk and b_jk!");
  out.put("\nSelected categories are:\n");
  putSelectionList(out, selection,
                   firstSelectableCategory(problem.model));
  out.put("\n(If a cateogry is selected, 1 and if not, 0)");

  CategoryPass selected =
      runCategoryPass(problem, selection.data(), "no category selected");
  putCategoryPass(out, selected, withD);

  return decideBoth(report, selected.a, selected.r,
                    "\n[Warning] Mean of a_jk parameters on Old Form is a zero!",
                    "\n[Warning] Standard Deviation of r_jk parameters on New Form is a zero!");
}

// A mixed form pools, over every item, what its model's own rule takes: slopes (DR, GR
// and PC a_j; NR and MC a_jk of the selected categories) and locations (DR b_j; GR and
// PC b_jk, k = 1 ... K_j - 1; NR and MC r_jk of the selected categories whose slopes are
// not 0 on either form).
MomentSolutions computeMixed(const LinkingProblem& problem, const std::vector<int>& selection,
                             Report& report) {
  TextOutput& out = report.out;
  Quantity slope{{}, {}, "slopes", "no items"};
  Quantity location{{}, {}, "locations", "no item has a location"};
  int excludedPairs = 0;
  // The selection numbers NR categories from 1 and MC categories from 0, from the lowest
  // of the run's models.
  int lowest = 1;
  for (const ItemBlock& block : blocksOf(problem)) {
    lowest = std::min(lowest, firstSelectableCategory(block.model));
  }
  const Form& newForm = problem.newForm;
  const Form& oldForm = problem.oldForm;
  for (const ItemBlock& block : blocksOf(problem)) {
    const ModelFacts& facts = modelFacts(block.model);
    const std::size_t stride = blockStride(block);
    for (int i = 0; i < block.itemCount; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      const int categories = problem.categoryCount[static_cast<std::size_t>(block.firstItem + i)];
      if (!facts.readsCategoryCounts) {
        slope.newForm.add(newForm.a[block.aOffset + at]);
        slope.oldForm.add(oldForm.a[block.aOffset + at]);
        location.newForm.add(newForm.b[block.bOffset + at]);
        location.oldForm.add(oldForm.b[block.bOffset + at]);
      } else if (!facts.slopesPerCategory) {
        slope.newForm.add(newForm.a[block.aOffset + at]);
        slope.oldForm.add(oldForm.a[block.aOffset + at]);
        const std::size_t row = block.bOffset + at * stride;
        for (int k = 1; k < categories; ++k) {
          location.newForm.add(newForm.b[row + static_cast<std::size_t>(k)]);
          location.oldForm.add(oldForm.b[row + static_cast<std::size_t>(k)]);
        }
      } else {
        const int first = firstSelectableCategory(block.model);
        const int columns = categories + facts.leadingColumns;
        for (int k = 0; k < columns; ++k) {
          if (selection[static_cast<std::size_t>(k + first - lowest)] == 0) continue;
          const std::size_t a = block.aOffset + at * stride + static_cast<std::size_t>(k);
          const std::size_t b = block.bOffset + at * stride + static_cast<std::size_t>(k);
          slope.newForm.add(newForm.a[a]);
          slope.oldForm.add(oldForm.a[a]);
          if (newForm.a[a] == 0.0f || oldForm.a[a] == 0.0f) {
            ++excludedPairs;
            continue;
          }
          location.newForm.add(-(static_cast<double>(newForm.b[b]) / static_cast<double>(newForm.a[a])));
          location.oldForm.add(-(static_cast<double>(oldForm.b[b]) / static_cast<double>(oldForm.a[a])));
        }
      }
    }
  }
  putTables(out, "              slopes  locations", {&slope.newForm, &location.newForm},
            {&slope.oldForm, &location.oldForm});
  out.print("\nPooled over the items: %d slopes, %d locations.", slope.newForm.count,
            location.newForm.count);
  out.put("\n** Slopes: a_j of DR, GR and PC items, a_jk of the selected NR and MC categories;");
  out.put("\n** locations: b_j of DR items, b_jk of GR and PC items, r_jk = -( b_jk / a_jk ) of");
  out.put("\n** the selected NR and MC categories.");
  if (!selection.empty()) {
    out.print("\n** Number of excluded pairs of r_jk (a_jk = 0.0 on either form): %d", excludedPairs);
  }
  return decideBoth(report, slope, location, "\n[Warning] Mean of slopes on Old Form is a zero!",
                    "\n[Warning] Standard Deviation of locations on New Form is a zero!");
}

}  // namespace

MomentSolutions computeMomentSolutions(const LinkingProblem& problem,
                                       const std::vector<int>& momentCategorySelection,
                                       TextOutput& listing, WarningLog& warnings) {
  if (problem.model == ModelKind::None) return MomentSolutions{};
  Report report{listing, warnings};
  if (problem.model == ModelKind::MX) return computeMixed(problem, momentCategorySelection, report);
  // Per item (no categories), per boundary with the optional LC locations, or per
  // selected category with the r values.
  const ModelFacts& facts = modelFacts(problem.model);
  if (!facts.readsCategoryCounts) return computeDR(problem, report);
  if (facts.hasMomentSelection) return computeNRMC(problem, momentCategorySelection, report);
  return computeGRPC(problem, report);
}

}  // namespace varnik
