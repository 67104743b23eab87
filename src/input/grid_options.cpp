#include "input/grid_options.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/checked_allocation.h"
#include "core/run_error.h"
#include "input/control_reader.h"
#include "input/data_file.h"
#include "numerics/quadrature.h"

namespace varnik {

namespace {

// Largest grids: the Gauss-Hermite rule is computed for at most 180 points.
constexpr int kMaxGaussHermitePoints = 180;
constexpr int kMaxGridPoints = 1000;
// Weights whose sum is below this share of the sum of their sizes cancel out: the
// standardization divides by what is left of rounding.
constexpr double kNearlyZeroWeightSum = 1e-6;

class GridReader {
public:
  GridReader(InputReader& reader, AbilityGrid& grid, const char* keyword)
      : reader_(reader), grid_(grid), keyword_(keyword), listing_(reader.echo()) {}

  void read() {
    grid_.count = readInteger(reader_, "the count of option " + keyword_);
    listing_.print(" %d", grid_.count);
    if (grid_.count <= 0) failDataReading("Enter a positive integer for the number of ability values!");
    std::string kind = readKeyword(reader_);
    if (kind != "GH" && kind != "PN" && kind != "PB" && kind != "RN" && kind != "RU" &&
        kind != "ED" && kind != "SE") {
      failDataReading("Check the subkeyword for the " + keyword_ +
                      " (GH, PN, PB, RN, RU, ED or SE)");
    }
    listing_.print(" %s", kind.c_str());
    kind_ = kind;
    const int limit = kind == "GH" ? kMaxGaussHermitePoints : kMaxGridPoints;
    if (grid_.count > limit) {
      reader_.warn("Option " + keyword_ + " asks for " + std::to_string(grid_.count) +
                   " points, but a " + kind + " grid holds at most " + std::to_string(limit) +
                   ", so " + std::to_string(limit) + " points are used.");
      grid_.count = limit;
    }
    const int count = grid_.count;
    grid_.theta = allocateFloats(reader_.allocationLimit(), static_cast<std::size_t>(count));
    grid_.weight = allocateFloats(reader_.allocationLimit(), static_cast<std::size_t>(count));
    float* theta = grid_.theta.data();
    float* weight = grid_.weight.data();

    if (kind == "GH") {
      if (!gaussHermiteGrid(theta, weight, count)) {
        failRun("too many iterations in Gauss-Hermite Quadrature Procedure");
      }
    } else if (kind == "PN") {
      float mean = value("the mean");
      float sd = value("the standard deviation");
      float width = value("the half-width");
      // A spread or width of zero collapses every point onto the mean and the weights
      // become 0/0; a negative one is no distribution.
      if (!(sd > 0.0f)) {
        failDataReading("The standard deviation of option " + keyword_ + " PN must be positive.");
      }
      if (!(width > 0.0f)) {
        failDataReading("The half-width of option " + keyword_ + " PN must be positive.");
      }
      if (count == 1) {
        // One point carries the whole distribution: at the mean.
        theta[0] = mean;
        weight[0] = 1.0f;
      } else {
        normalGrid(theta, weight, count, mean, sd, width);
      }
    } else if (kind == "PB") {
      float alpha = value("alpha");
      float beta = value("beta");
      float lower = value("the lower bound");
      float upper = value("the upper bound");
      // The beta density needs positive shapes and a proper interval; otherwise its
      // powers and log-gamma terms are not numbers.
      if (!(alpha > 0.0f) || !(beta > 0.0f)) {
        failDataReading("The shape parameters alpha and beta of option " + keyword_ +
                        " PB must be positive.");
      }
      if (!(lower < upper)) {
        failDataReading("The lower bound of option " + keyword_ +
                        " PB must be below its upper bound.");
      }
      betaGrid(theta, weight, count, alpha, beta, lower, upper);
    } else if (kind == "RN") {
      float mean = value("the mean");
      float sd = value("the standard deviation");
      normalRandomGrid(reader_.random().stream, reader_.random().seed, theta, count, mean, sd);
      setUnitWeights();
    } else if (kind == "RU") {
      float lower = value("the lower bound");
      float upper = value("the upper bound");
      uniformRandomGrid(reader_.random().stream, reader_.random().seed, theta, count, lower,
                        upper);
      setUnitWeights();
    } else if (kind == "ED") {
      readEquallySpaced();
    } else {
      readGivenPoints();
    }
    // Extreme but accepted parameters can still overflow (a huge spread) or underflow
    // every density to zero (huge shapes); such a grid must not reach the criteria.
    for (int i = 0; i < count; ++i) {
      if (!std::isfinite(theta[i]) || !std::isfinite(weight[i])) {
        failDataReading("The grid of option " + keyword_ + " " + kind +
               " has points or weights that are not numbers; check the values of the option.");
      }
    }
  }

private:
  std::string optionText() const { return "option " + keyword_; }

  float value(const char* name) {
    float v = readFloat(reader_, std::string(name) + " of " + optionText());
    listing_.print("%8.4f", v);
    return v;
  }

  void setUnitWeights() {
    for (float& w : grid_.weight) w = 1.0f;
  }

  // Points rise from the first value by |last - first| / (count - 1), whatever the
  // order of the two values; a single point sits at the first value.
  void readEquallySpaced() {
    const int count = grid_.count;
    float first = value("the first point");
    float last = value("the last point");
    if (count == 1) {
      grid_.theta[0] = first;
    } else {
      float step = static_cast<float>(std::fabs(static_cast<double>(last) - first) / (count - 1));
      for (int i = 0; i < count; ++i) {
        grid_.theta[i] = static_cast<float>(i * static_cast<double>(step) + first);
      }
    }
    // Far-apart values can carry the step or the last points beyond float range.
    for (float theta : grid_.theta) {
      if (!std::isfinite(theta)) {
        failDataReading("The points of option " + keyword_ +
                        " ED lie beyond the range of single-precision numbers.");
      }
    }
    listing_.print("\n %c", readDelimiter(reader_, '/'));
    std::string weights = readKeyword(reader_);
    if (weights != "EQ" && weights != "WL") {
      failDataReading("Check the keyword (EQ or WL) under the keyword  ED");
    }
    listing_.print(" %s", weights.c_str());
    listing_.put("\n");
    if (weights == "EQ") {
      setUnitWeights();
      return;
    }
    for (int i = 0; i < count; ++i) {
      grid_.weight[i] = readFloat(reader_, "weight " + std::to_string(i + 1) + " of " + optionText());
      listing_.print("     %14.5E\n", grid_.weight[i]);
    }
  }

  void readGivenPoints() {
    std::string source = readKeyword(reader_);
    if (source != "DI" && source != "FI") {
      failDataReading("Check the keyword (DI or FI) under the keyword  SE");
    }
    listing_.print(" %s", source.c_str());
    DataFileScope file(reader_);
    if (source == "DI") {
      listing_.put("\n");
    } else {
      std::string name = readFileName(reader_, keyword_ + " SE FI");
      listing_.print(" %s", name.c_str());
      listing_.put("\n");
      file.open(name, "ability-point file",
                "Can't open input file " + name + "\nFile must be in the folder where this program is.");
    }
    const std::string taken = "the grid takes " + std::to_string(grid_.count) +
                              (grid_.count == 1 ? " point" : " points") +
                              " x 2 values (point, weight)";
    try {
      for (int i = 0; i < grid_.count; ++i) {
        const std::string place = std::to_string(i + 1) + " of " + optionText();
        grid_.theta[i] = readFloat(reader_, "point " + place);
        listing_.print("%14.5E", grid_.theta[i]);
        grid_.weight[i] = readFloat(reader_, "weight " + place);
        listing_.print("     %14.5E\n", grid_.weight[i]);
      }
    } catch (const RunError& error) {
      // A file that ends early says how much it holds against what the grid takes, as an
      // item-parameter file does.
      const std::string endedEarly = file.endedEarlyText(taken);
      if (endedEarly.empty()) throw;
      throw RunError{error.consoleText + endedEarly};
    }
    file.finish("of option " + keyword_ + " SE FI", taken,
                "check the count of option " + keyword_ + " against the file");
  }

public:
  // The kind read (GH ... SE), once read() has returned.
  const std::string& kind() const { return kind_; }

private:
  InputReader& reader_;
  AbilityGrid& grid_;
  std::string keyword_;
  TextOutput& listing_;
  std::string kind_;
};

}  // namespace

std::string readGridOption(InputReader& reader, const char* keyword, AbilityGrid& grid) {
  GridReader gridReader(reader, grid, keyword);
  gridReader.read();
  return gridReader.kind();
}

void warnGridWeights(const LinkingProblem& problem, const CriteriaOptions& criteria,
                     TextOutput& listing, WarningLog& warnings) {
  const bool stockingLord = stockingLordDefined(problem);
  // New to Old sums over the Old grid, Old to New over the New grid, Both over both.
  auto sums = [](const CriterionOptions& options, bool oldGrid) {
    return options.symmetry == Symmetry::Both ||
           options.symmetry == (oldGrid ? Symmetry::NewToOld : Symmetry::OldToNew);
  };
  auto criteriaText = [](bool haebara, bool sl) {
    return haebara && sl ? "Haebara and Stocking-Lord criteria"
           : haebara     ? "Haebara criterion"
                         : "Stocking-Lord criterion";
  };
  const struct {
    const AbilityGrid& grid;
    bool oldGrid;
    const char* form;
    const char* option;
  } grids[] = {{problem.newGrid, false, "New", "ND"}, {problem.oldGrid, true, "Old", "OD"}};
  for (const auto& entry : grids) {
    const bool haebaraSums = sums(criteria.haebara, entry.oldGrid);
    const bool slSums = stockingLord && sums(criteria.stockingLord, entry.oldGrid);
    if (!haebaraSums && !slSums) continue;
    double total = 0.0;
    double size = 0.0;
    int negatives = 0;
    int firstNegative = -1;
    bool positive = false;
    for (int i = 0; i < entry.grid.count; ++i) {
      const float w = entry.grid.weight[static_cast<std::size_t>(i)];
      total += w;
      size += std::fabs(w);
      if (w > 0.0f) positive = true;
      if (w < 0.0f && negatives++ == 0) firstNegative = i;
    }

    // A standardized criterion divides by the sum: at zero, or at rounding noise, its
    // values are no numbers or mean nothing.
    const bool zero = total == 0.0;
    const bool cancel = zero || std::fabs(total) < kNearlyZeroWeightSum * size;
    const bool haebaraDivides = haebaraSums && criteria.haebara.standardize && cancel;
    const bool slDivides = slSums && criteria.stockingLord.standardize && cancel;
    if (haebaraDivides || slDivides) {
      const char* named = criteriaText(haebaraDivides, slDivides);
      if (zero) {
        warnings.print(
            listing,
            "\n[Warning] The weights of the %s Form ability grid (option %s) sum to zero,"
            "\n          so the standardized %s cannot be evaluated;"
            "\n          give weights of 0 or above, not all 0.",
            entry.form, entry.option, named);
      } else {
        const bool both = haebaraDivides && slDivides;
        char sentences[400];
        std::snprintf(sentences, sizeof sentences,
                      "The weights of the %s Form ability grid (option %s) sum to nearly zero"
                      " (%g, while their sizes sum to %g), so the standardized %s %s by almost"
                      " nothing and %s values mean nothing; give weights of 0 or above, not"
                      " all 0.",
                      entry.form, entry.option, total, size, named,
                      both ? "divide" : "divides", both ? "their" : "its");
        warnings.write(listing, warningParagraph(sentences));
      }
    }

    // A criterion is a weighted sum of squares, never below 0 while every weight it
    // applies is at least 0. A weight below 0 taken as it stands (FS NO), or weights of
    // both signs divided by their sum, let it fall below 0; weights all below 0, divided
    // by their sum, count positively and are left alone.
    auto appliesNegative = [&](const CriterionOptions& options) {
      return negatives > 0 && (!options.standardize || positive);
    };
    const bool haebaraNegative =
        haebaraSums && !haebaraDivides && appliesNegative(criteria.haebara);
    const bool slNegative = slSums && !slDivides && appliesNegative(criteria.stockingLord);
    if (!haebaraNegative && !slNegative) continue;
    const bool both = haebaraNegative && slNegative;
    const std::size_t first = static_cast<std::size_t>(firstNegative);
    char sentences[600];
    std::snprintf(sentences, sizeof sentences,
                  "The %s Form ability grid (option %s) has %d %s below 0 (%s%g at point %g),"
                  " and the %s %s over it: a negative weight lets %s fall below zero, so %s"
                  " mean%s nothing. Give weights of 0 or above, as a distribution of abilities"
                  " has.",
                  entry.form, entry.option, negatives, negatives == 1 ? "weight" : "weights",
                  negatives == 1 ? "" : "the first ", entry.grid.weight[first],
                  entry.grid.theta[first], criteriaText(haebaraNegative, slNegative),
                  both ? "sum" : "sums", both ? "the criteria" : "the criterion",
                  both ? "their minima" : "its minimum", both ? "" : "s");
    warnings.write(listing, warningParagraph(sentences));
  }
}

}  // namespace varnik
