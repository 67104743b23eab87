/*
 * Renders a finished linking run as one HTML page with its SVG charts inline. htmlReportText first
 * gathers what several sections share into ReportData (final solutions, drawn abilities, curve
 * differences, flagged items), then appends the sections in page order. Each section function
 * returns a closed section element, with a short sentence in place of its charts where there is
 * nothing to draw. The chart counter passes by reference through the sections that draw, so that
 * chart ids stay unique on the page. writeHtmlReport stores the text only when the run's options
 * ask for it.
 */
#include "linking/html_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/program_info.h"
#include "criteria/criterion.h"
#include "criteria/target_curves.h"
#include "linking/curve_differences.h"
#include "linking/jackknife.h"
#include "linking/svg_chart.h"
#include "linking/transformed_parameters.h"
#include "numerics/thread_pool.h"

namespace varnik {

namespace {

// Stands for a value that cannot be computed: formatted prints it as a dash, and the landscape
// leaves it out of its lowest and highest value.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();
// Indexed by the value of LinkingMethod, like kMethodLooks below; the two tables must keep the
// same order.
constexpr const char* kMethodNames[kLinkingMethodCount] = {"Mean/Mean", "Mean/Sigma", "Haebara",
                                                           "Stocking-Lord"};
// landscapeSection turns a look back into a method index by subtracting SeriesLook::MeanMean, so
// these four looks must be consecutive enumerators in this order.
constexpr SeriesLook kMethodLooks[kLinkingMethodCount] = {
    SeriesLook::MeanMean, SeriesLook::MeanSigma, SeriesLook::Haebara, SeriesLook::StockingLord};
// Points of a drawn curve over the Old grid's range.
constexpr int kCurvePoints = 61;
// Items whose curves are drawn one chart each.
constexpr int kItemCharts = 6;
// The criterion landscape: points per axis at most and at least, and contour levels. A
// large form gets fewer points, so that both criteria together take about
// kLandscapeTerms curve terms (a few tenths of a second on a few threads).
constexpr int kLandscapePoints = 25;
// A very large form still gets this many points per axis, even if that exceeds kLandscapeTerms. It
// must stay above 1, because the axis steps divide by points - 1.
constexpr int kFewestLandscapePoints = 9;
constexpr double kLandscapeTerms = 1.2e8;
constexpr int kContourLevels = 10;
// Beyond this many bytes of an item's curves its chart is left out rather than held.
constexpr std::size_t kCurveMemory = std::size_t(256) << 20;

// The classes hint, name, charts, warnings and notes are written by the section functions below,
// so a renamed class has to change in both places.
const char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em auto;max-width:1200px;color:#111;"
    "background:#fff;line-height:1.35}"
    "h1{font-size:1.5em}h2{font-size:1.2em;border-bottom:1px solid #bbb;margin-top:1.6em}"
    "p.hint{color:#444;font-style:italic;margin:.3em 0 .8em}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "td,th{border:1px solid #ccc;padding:.2em .6em;text-align:right;font-variant-numeric:"
    "tabular-nums}th{background:#f0f0f0}td.name,th.name{text-align:left}"
    ".charts{display:flex;flex-wrap:wrap;gap:12px}"
    "svg.chart{background:#fff;font-size:11px}"
    "svg.chart .plot-area{fill:none;stroke:#555;stroke-width:1}"
    "svg.chart .grid{stroke:#e4e4e4;stroke-width:1}"
    "svg.chart .identity{stroke:#777;stroke-width:1;stroke-dasharray:3 3}"
    "svg.chart .density rect,svg.chart rect.density{fill:#c9d3dd;fill-opacity:.6}"
    "svg.chart .chart-title{font-size:13px;font-weight:bold}"
    "svg.chart .point-label{font-size:10px}"
    "ul.warnings li,ul.notes li{margin-bottom:.4em}";

// The format must take exactly one double. A value that is not finite becomes a numeric character
// reference for a dash, so the result goes into the page as it is; passing it through xmlText
// would show the reference as text.
std::string formatted(const char* format, double value) {
  if (!std::isfinite(value)) return "&#8211;";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Opens the section element and leaves it open: the caller appends the closing tag on every way
// out, early returns included. Heading and hint are escaped here, the id is not.
std::string section(const std::string& id, const std::string& heading, const std::string& hint) {
  return "<section id=\"" + id + "\">\n<h2>" + xmlText(heading) + "</h2>\n<p class=\"hint\">" +
         xmlText(hint) + "</p>\n";
}

// A slope of 0 counts as not applied because onNewScale and parameterSection divide by the slope.
// Negative slopes pass.
bool applied(const std::optional<LinkingSolution>& solution) {
  return solution && std::isfinite(solution->slope) && std::isfinite(solution->intercept) &&
         solution->slope != 0.0;
}

// The held curves of the Old Form at oldPoints and of the New Form at newPoints, each on its
// own scale: the expected scores always, each term's curve only with terms, and then not
// at all (held false) when they would take more than kCurveMemory.
struct FormCurves {
  // While this is false the two members below hold nothing to draw, so callers test it first.
  bool held = false;
  criteria::HeldTargets oldForm;
  criteria::HeldTargets newForm;
};

// Count, abilities and weights are replaced together, as they describe the same points and must
// agree in length.
void setPoints(AbilityGrid& grid, const std::vector<double>& points) {
  grid.count = static_cast<int>(points.size());
  grid.theta.assign(points.begin(), points.end());
  grid.weight.assign(points.size(), 1.0f);
}

// Gets curves at arbitrary abilities by putting them in place of the grids of a copied problem and
// letting TargetCurves compute its targets there. The run's own grids stay untouched. The two
// point lists may differ in length, which testCurveSection uses to fetch several New Form curves
// in one call.
FormCurves curvesAt(const LinkingProblem& problem, const std::vector<double>& oldPoints,
                    const std::vector<double>& newPoints, bool terms, ThreadPool* threads) {
  LinkingProblem copy = problem;
  setPoints(copy.oldGrid, oldPoints);
  setPoints(copy.newGrid, newPoints);
  FormCurves curves;
  // Asked before TargetCurves is built, so that an item beyond the limit costs no memory. Without
  // terms the limit plays no part.
  if (terms && TargetCurves::bytesNeeded(copy) > kCurveMemory) return curves;
  const TargetCurves held(copy, terms ? kCurveMemory : 0, threads);
  // In the direction NewToOld the Old Form is the target, held at the Old grid's points; OldToNew
  // holds the New Form at the New grid's.
  const criteria::HeldTargets* oldForm = held.held(criteria::Direction::NewToOld);
  const criteria::HeldTargets* newForm = held.held(criteria::Direction::OldToNew);
  if (oldForm == nullptr || newForm == nullptr) return curves;
  // Terms may be held for only the first points of a grid. The charts read a term at every point,
  // so a partly held curve counts as not held.
  if (terms && (oldForm->keptPoints < copy.oldGrid.count ||
                newForm->keptPoints < copy.newGrid.count)) {
    return curves;
  }
  curves.held = true;
  // Copied into the result, because the TargetCurves object ends with this call.
  curves.oldForm = *held.held(criteria::Direction::NewToOld);
  curves.newForm = *held.held(criteria::Direction::OldToNew);
  return curves;
}

// Everything the charts read, computed once.
struct ReportData {
  // The first two members are references, so the data must not outlive the run records it was
  // built from.
  const LinkingProblem& problem;
  const RunResults& results;
  // By LinkingMethod value, empty for a method without a final solution. A filled entry can still
  // be unusable for drawing, which is what applied tests.
  std::array<std::optional<LinkingSolution>, kLinkingMethodCount> solutions;
  bool stockingLord = false;
  std::vector<double> theta;  // the Old scale's drawn abilities
  CurveDifferences differences;
  std::vector<bool> flagged;  // per item: labelled in the parameter plots
};

std::vector<double> drawnAbilities(const AbilityGrid& grid) {
  double low = 0.0, high = 0.0;
  if (grid.count > 0) {
    // Starting from the first point rather than from 0 keeps a grid of 1 to 3 from being stretched
    // down to 0.
    low = high = grid.theta[0];
    for (int i = 1; i < grid.count; ++i) {
      low = std::min(low, static_cast<double>(grid.theta[static_cast<std::size_t>(i)]));
      high = std::max(high, static_cast<double>(grid.theta[static_cast<std::size_t>(i)]));
    }
  }
  // An empty grid or one with a single ability has no width: no points give -1 to 1, a single
  // point at 0.5 gives -0.5 to 1.5. Without this every drawn ability would be the same.
  if (!(high > low)) {
    low -= 1.0;
    high += 1.0;
  }
  std::vector<double> theta(kCurvePoints);
  for (int i = 0; i < kCurvePoints; ++i) {
    // Equal steps with both ends included: a grid from -4 to 4 gives 61 abilities that are 8 / 60,
    // about 0.133, apart.
    theta[static_cast<std::size_t>(i)] = low + (high - low) * i / (kCurvePoints - 1);
  }
  return theta;
}

// The New scale's abilities that the method puts at theta on the Old scale: (theta - B) / A.
std::vector<double> onNewScale(const std::vector<double>& theta, const LinkingSolution& s) {
  std::vector<double> points;
  // With A = 1.2 and B = 0.3 the Old ability 1.5 is read at (1.5 - 0.3) / 1.2 = 1.0 on the New
  // scale. The caller must have checked applied first, as A = 0 has no inverse.
  for (double t : theta) points.push_back((t - s.intercept) / s.slope);
  return points;
}

// ---- summary ----

std::string summarySection(const RunRecordsView& run, const ReportData& data,
                           const IoContext& io) {
  const std::optional<JackknifeResults>& jackknife = run.results.jackknife;
  std::string s = section("summary", "Summary",
                          "Each method's slope A and intercept B put the New Form on the Old "
                          "scale as A theta + B; the criteria are their values at that solution "
                          "(smaller is closer).");
  s += "<table>\n<tr><th class=\"name\">Method</th><th>A</th><th>B</th>";
  if (jackknife) s += "<th>SE of A</th><th>SE of B</th>";
  s += "<th>Haebara criterion</th>";
  if (data.stockingLord) s += "<th>Stocking-Lord criterion</th>";
  s += "</tr>\n";
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    // A method the model does not define gets no row, whereas a defined method without a solution
    // keeps its row and says so.
    if (m == static_cast<int>(LinkingMethod::StockingLord) && !data.stockingLord) continue;
    const std::optional<LinkingSolution>& solution = data.solutions[static_cast<std::size_t>(m)];
    s += std::string("<tr><td class=\"name\">") + kMethodNames[m] + "</td>";
    if (!solution) {
      // Spans the A and B columns, so that the error and criterion cells after it stay under their
      // headings.
      s += "<td colspan=\"2\">not applied</td>";
    } else {
      s += "<td>" + formatted("%.6f", solution->slope) + "</td><td>" +
           formatted("%.6f", solution->intercept) + "</td>";
    }
    if (jackknife) {
      const MethodJackknife& method = jackknife->methods[static_cast<std::size_t>(m)];
      s += "<td>" + formatted("%.6f", method.errorSlope) + "</td><td>" +
           formatted("%.6f", method.errorIntercept) + "</td>";
    }
    for (Method criterion : {Method::Haebara, Method::StockingLord}) {
      if (criterion == Method::StockingLord && !data.stockingLord) continue;
      // Evaluated afresh at the row's solution, for the moment methods too. Each criterion column
      // thus compares all methods on the same measure, each criterion under its own options.
      // Without a solution the cell shows a dash.
      const double value =
          solution ? criterionValue(run.problem, run.criteria.of(criterion), criterion,
                                    Vector2{solution->slope, solution->intercept},
                                    run.resources)
                   : kUndefined;
      s += "<td>" + formatted("%.6g", value) + "</td>";
    }
    s += "</tr>\n";
  }
  s += "</table>\n";
  if (io.warnings.lines().empty()) {
    s += "<p>The run wrote no warning.</p>\n";
  } else {
    s += "<h3>Warnings</h3>\n<ul class=\"warnings\">\n";
    for (const std::string& line : io.warnings.lines()) s += "<li>" + xmlText(line) + "</li>\n";
    s += "</ul>\n";
  }
  return s + "</section>\n";
}

// ---- curve differences ----

std::string differencesSection(const ReportData& data) {
  std::string s = section("differences", "Curve differences",
                          "Weighted root mean square differences between the Old Form's curves "
                          "and the New Form's after each method, over the Old grid: for the test "
                          "in score points, for an item in probability.");
  // The loop over three methods leaves out Stocking-Lord, which relies on it being the last one.
  const int methods = data.stockingLord ? 4 : 3;
  s += "<table>\n<tr><th class=\"name\">Curves</th>";
  for (int m = 0; m < methods; ++m) s += std::string("<th>") + kMethodNames[m] + "</th>";
  s += "</tr>\n";
  if (data.stockingLord) {
    s += "<tr><td class=\"name\">test characteristic curves</td>";
    for (int m = 0; m < methods; ++m) {
      s += "<td>" + formatted("%.6f", data.differences.testCurves[static_cast<std::size_t>(m)]) +
           "</td>";
    }
    s += "</tr>\n";
  }
  // The items that differ most under Haebara, at most ten.
  std::vector<int> order;
  const std::size_t haebara = static_cast<std::size_t>(LinkingMethod::Haebara);
  for (int j = 0; j < data.problem.itemCount; ++j) order.push_back(j);
  // Largest Haebara difference first, equal ones in item order. A NaN compares false with
  // everything, so the second condition is what sends such items to the end: differences 0.02,
  // NaN, 0.05 give the third item, the first, then the second.
  std::stable_sort(order.begin(), order.end(), [&](int first, int second) {
    const double a = data.differences.items[static_cast<std::size_t>(first)][haebara];
    const double b = data.differences.items[static_cast<std::size_t>(second)][haebara];
    return a > b || (std::isfinite(a) && !std::isfinite(b));
  });
  if (order.size() > 10) order.resize(10);
  for (int j : order) {
    // Labels and notes are text from outside the page, so they are escaped before they go between
    // tags.
    s += "<tr><td class=\"name\">item " + xmlText(itemLabel(data.problem, j)) + "</td>";
    for (int m = 0; m < methods; ++m) {
      s += "<td>" +
           formatted("%.6f", data.differences.items[static_cast<std::size_t>(j)]
                                                    [static_cast<std::size_t>(m)]) +
           "</td>";
    }
    s += "</tr>\n";
  }
  s += "</table>\n";
  if (!data.differences.notes.empty()) {
    s += "<ul class=\"notes\">\n";
    for (const std::string& note : data.differences.notes) s += "<li>" + xmlText(note) + "</li>\n";
    s += "</ul>\n";
  }
  return s + "</section>\n";
}

// ---- test characteristic curves ----

std::string testCurveSection(const ReportData& data, ThreadPool* threads, int& chartNumber) {
  std::string s = section("tcc", "Test characteristic curves",
                          "The expected test score over the Old Form's abilities: after a good "
                          "link the New Form's curves lie on the Old Form's; the bars show the "
                          "Old grid's weights.");
  if (!data.stockingLord) {
    return s + "<p>The model has no test characteristic curve.</p>\n</section>\n";
  }
  // New Form points: untransformed at theta itself, then each applied method's.
  std::vector<double> newPoints = data.theta;
  std::vector<int> drawn;
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const std::optional<LinkingSolution>& solution = data.solutions[static_cast<std::size_t>(m)];
    if (!applied(solution)) continue;
    const std::vector<double> points = onNewScale(data.theta, *solution);
    newPoints.insert(newPoints.end(), points.begin(), points.end());
    drawn.push_back(m);
  }
  // Asks for expected scores only, so the memory limit for item curves does not apply here.
  const FormCurves curves = curvesAt(data.problem, data.theta, newPoints, false, threads);
  if (!curves.held) return s + "<p>The curves are too large to draw.</p>\n</section>\n";
  SvgChart chart("Test characteristic curves", "ability (Old scale)", "expected score", 760, 420);
  const std::size_t n = data.theta.size();
  // Cuts one block of n scores out of the joined list, beginning at from.
  auto scores = [&](const std::vector<double>& all, std::size_t from) {
    return std::vector<double>(all.begin() + static_cast<std::ptrdiff_t>(from),
                               all.begin() + static_cast<std::ptrdiff_t>(from + n));
  };
  std::vector<double> theta, weight;
  for (int i = 0; i < data.problem.oldGrid.count; ++i) {
    theta.push_back(data.problem.oldGrid.theta[static_cast<std::size_t>(i)]);
    weight.push_back(data.problem.oldGrid.weight[static_cast<std::size_t>(i)]);
  }
  chart.addDensity("Old grid weights", theta, weight);
  chart.addCurve("Old Form", data.theta, curves.oldForm.scores, SeriesLook::Old);
  chart.addCurve("New Form untransformed", data.theta, scores(curves.newForm.scores, 0),
                 SeriesLook::New);
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    // Block 0 is the untransformed curve, hence k + 1. If only Mean/Mean and Haebara were applied,
    // Haebara has k = 1 and its 61 scores start at 122.
    chart.addCurve(std::string("New Form, ") + kMethodNames[drawn[k]], data.theta,
                   scores(curves.newForm.scores, (k + 1) * n), kMethodLooks[drawn[k]]);
  }
  s += chart.svg("chart" + std::to_string(++chartNumber));
  return s + "</section>\n";
}

// ---- parameters ----

// Old against transformed New parameters of the method: slopes, and locations (DR, GR,
// PC: difficulties, boundaries or steps) or intercepts (NR, MC).
std::string parameterSection(const ReportData& data, int& chartNumber) {
  // Stocking-Lord where the model defines it, otherwise Haebara. If that one was not applied the
  // section says so and does not fall back on another method.
  const LinkingMethod method = data.stockingLord ? LinkingMethod::StockingLord
                                                 : LinkingMethod::Haebara;
  const std::optional<LinkingSolution>& solution =
      data.solutions[static_cast<std::size_t>(method)];
  std::string s = section(
      "parameters", "Parameters",
      std::string("Old Form parameters against the New Form's put on the Old scale by the ") +
          kMethodNames[static_cast<int>(method)] +
          " solution: points off the dashed identity line are items that drifted; labelled "
          "items are the flagged ones.");
  if (!applied(solution)) return s + "<p>The method was not applied.</p>\n</section>\n";
  const double A = solution->slope;
  const double B = solution->intercept;
  const Form& oldForm = data.problem.oldForm;
  const Form& newForm = data.problem.newForm;
  std::vector<ChartPoint> slopes, locations;
  // Adds one parameter of item j as a point, Old value across and New value up. Only flagged items
  // get a visible label, which keeps a long form readable; the title names every point. A title
  // longer than the buffer is cut off.
  auto add = [&](std::vector<ChartPoint>& to, int j, const char* what, double oldValue,
                 double newValue) {
    const std::string label = itemLabel(data.problem, j);
    char title[200];
    std::snprintf(title, sizeof title, "%s %s: Old %.4f, New on the Old scale %.4f",
                  label.c_str(), what, oldValue, newValue);
    to.push_back(ChartPoint{oldValue, newValue, title,
                            data.flagged[static_cast<std::size_t>(j)] ? label : ""});
  };
  // Each item's entries where its block lays them out, by its block's model.
  bool intercepts = false;
  // Block by block, because a form can mix models and each block has its own layout and its own
  // rule for transforming parameters.
  for (const ItemBlock& block : blocksOf(data.problem)) {
    const ModelFacts& facts = modelFacts(block.model);
    const ItemEntries entries = itemEntries(block);
    intercepts = intercepts || facts.slopesPerCategory;
    for (int i = 0; i < block.itemCount; ++i) {
      const int j = block.firstItem + i;
      // Start of the item's slopes in the form's flat array: the block's offset plus the item's
      // place in the block times the entries per item. Offset 10 with 2 entries per item puts the
      // block's fourth item (i = 3) at 16.
      const std::size_t a = block.aOffset + static_cast<std::size_t>(i) * entries.a;
      const std::size_t b = block.bOffset + static_cast<std::size_t>(i) * entries.b;
      const int categories = data.problem.categoryCount[static_cast<std::size_t>(j)];
      if (!facts.readsCategoryCounts) {
        // Dividing the slope by A and moving the location to A b + B leaves a (theta - b)
        // unchanged on the new scale. With A = 1.2 and B = 0.3, a slope of 1.2 becomes 1.0 and a
        // location of 0.5 becomes 0.9.
        add(slopes, j, "a", oldForm.a[a], newForm.a[a] / A);
        add(locations, j, "b", oldForm.b[b], A * newForm.b[b] + B);
      } else if (!facts.slopesPerCategory) {
        add(slopes, j, "a", oldForm.a[a], newForm.a[a] / A);
        // Starts at 1, so entry 0 of the item's locations is not plotted: an item with four
        // categories adds three points beside its one slope.
        for (int k = 1; k < categories; ++k) {
          const std::string what = "b" + std::to_string(k);
          add(locations, j, what.c_str(), oldForm.b[b + k], A * newForm.b[b + k] + B);
        }
      } else {
        // These models have a slope and an intercept per category, plus any leading columns the
        // model stores in front, so both arrays are walked together.
        const int columns = categories + facts.leadingColumns;
        for (int k = 0; k < columns; ++k) {
          const std::string slope = "a" + std::to_string(k), intercept = "c" + std::to_string(k);
          const double newSlope = newForm.a[a + k];
          add(slopes, j, slope.c_str(), oldForm.a[a + k], newSlope / A);
          // The intercept gives up B times the new slope, so that slope * theta + intercept keeps
          // its value. With A = 1.2, B = 0.3, slope 1.2 and intercept 0.5 the new pair is 1.0 and
          // 0.2: theta = 1 gave 1.7, and its image 1.5 gives 1.7 again.
          add(locations, j, intercept.c_str(), oldForm.b[b + k],
              newForm.b[b + k] - B * (newSlope / A));
        }
      }
    }
  }
  SvgChart slopeChart("Slopes", "Old Form", "New Form on the Old scale", 480, 400);
  slopeChart.addIdentityLine();
  slopeChart.addPoints("items", slopes, SeriesLook::Haebara);
  // One block with category intercepts is enough to name the whole chart after them, even if other
  // blocks add difficulties to it.
  SvgChart locationChart(intercepts ? "Intercepts" : "Locations", "Old Form",
                         "New Form on the Old scale", 480, 400);
  locationChart.addIdentityLine();
  locationChart.addPoints(intercepts ? "category intercepts" : "difficulties, boundaries, steps",
                          locations, SeriesLook::StockingLord);
  // The two charts are appended in separate statements because each one advances chartNumber;
  // within one expression the order of the two increments would not be fixed.
  s += "<div class=\"charts\">\n" + slopeChart.svg("chart" + std::to_string(++chartNumber));
  s += locationChart.svg("chart" + std::to_string(++chartNumber)) + "</div>\n";
  return s + "</section>\n";
}

// ---- item characteristic curves ----

std::string itemCurveSection(const ReportData& data, ThreadPool* threads, int& chartNumber) {
  const std::size_t haebara = static_cast<std::size_t>(LinkingMethod::Haebara);
  const std::optional<LinkingSolution>& solution = data.solutions[haebara];
  std::string s = section("items", "Items whose curves differ most",
                          "The common items with the largest share of the Haebara criterion: "
                          "each category's curve of the Old Form (solid) and of the New Form put "
                          "on the Old scale by the Haebara solution (dashed).");
  if (!applied(solution)) return s + "<p>The method was not applied.</p>\n</section>\n";
  std::vector<int> order;
  for (int j = 0; j < data.problem.itemCount; ++j) {
    // Items without a finite difference are dropped here, so the sort below can use a plain
    // comparison. A form may therefore show fewer than kItemCharts charts.
    if (std::isfinite(data.differences.items[static_cast<std::size_t>(j)][haebara])) {
      order.push_back(j);
    }
  }
  std::stable_sort(order.begin(), order.end(), [&](int first, int second) {
    return data.differences.items[static_cast<std::size_t>(first)][haebara] >
           data.differences.items[static_cast<std::size_t>(second)][haebara];
  });
  if (order.size() > static_cast<std::size_t>(kItemCharts)) order.resize(kItemCharts);
  s += "<div class=\"charts\">\n";
  const std::vector<double> newPoints = onNewScale(data.theta, *solution);
  for (int j : order) {
    // Reducing the problem to one item makes the held terms this item's curves alone, and the
    // memory limit is then judged per item.
    const LinkingProblem alone = withItemAlone(data.problem, j);
    const FormCurves curves = curvesAt(alone, data.theta, newPoints, true, threads);
    // An item too large to hold is passed over without a chart and without using up a chart
    // number.
    if (!curves.held) continue;
    char title[160];
    std::snprintf(title, sizeof title, "Item %s (difference %.4f)",
                  itemLabel(data.problem, j).c_str(),
                  data.differences.items[static_cast<std::size_t>(j)][haebara]);
    SvgChart chart(title, "ability (Old scale)", "probability", 380, 260);
    // The same axes for every item, the full probability range included, so that the charts can be
    // compared by eye.
    chart.setRange(data.theta.front(), data.theta.back(), 0.0, 1.0);
    const std::size_t terms = static_cast<std::size_t>(curves.oldForm.termsPerPoint);
    for (std::size_t t = 0; t < terms; ++t) {
      std::vector<double> oldCurve, newCurve;
      for (std::size_t i = 0; i < data.theta.size(); ++i) {
        // Terms are stored point by point, all curves of one ability together. With four curves,
        // curve t = 1 at point i = 3 is entry 3 * 4 + 1 = 13.
        oldCurve.push_back(curves.oldForm.terms[i * terms + t]);
        newCurve.push_back(curves.newForm.terms[i * terms + t]);
      }
      // The legend names the first pair alone; each curve's hover title says which it is.
      const std::string category = t > 0 ? ", curve " + std::to_string(t + 1) : "";
      chart.addCurve("Old Form" + category, data.theta, oldCurve, SeriesLook::Old, t == 0);
      chart.addCurve("New Form, Haebara" + category, data.theta, newCurve, SeriesLook::Haebara,
                     t == 0);
    }
    s += chart.svg("chart" + std::to_string(++chartNumber));
  }
  return s + "</div>\n</section>\n";
}

// ---- criterion landscape ----

std::string landscapeSection(const RunRecordsView& run, const ReportData& data,
                             int& chartNumber) {
  std::string s = section("landscape", "Criteria around their minima",
                          "Contours of each criterion over slope A and intercept B: one clear "
                          "basin around the solution is a well-defined link; the marks show the "
                          "moment solutions, the first solutions and the search's minima.");
  // The range covers every marked point, widened so that the basin shows around them.
  std::vector<std::pair<ChartPoint, SeriesLook>> marks;
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const std::optional<LinkingSolution>& solution = data.solutions[static_cast<std::size_t>(m)];
    if (m == static_cast<int>(LinkingMethod::StockingLord) && !data.stockingLord) continue;
    if (!applied(solution)) continue;
    char title[160];
    std::snprintf(title, sizeof title, "%s: A %.6f, B %.6f", kMethodNames[m], solution->slope,
                  solution->intercept);
    marks.push_back({ChartPoint{solution->slope, solution->intercept, title, ""}, kMethodLooks[m]});
  }
  const SearchDetail* details[2] = {&data.results.searchDetails.haebara,
                                    &data.results.searchDetails.stockingLord};
  for (const SearchDetail* detail : details) {
    // Read from the second entry on, so a search that holds one minimum or none adds no mark.
    for (std::size_t k = 1; k < detail->minima.size(); ++k) {
      const SearchMinimum& minimum = detail->minima[k];
      char title[160];
      std::snprintf(title, sizeof title, "%s search minimum: A %.6f, B %.6f, criterion %.6g",
                    detail == details[0] ? "Haebara" : "Stocking-Lord", minimum.slope,
                    minimum.intercept, minimum.criterion);
      marks.push_back({ChartPoint{minimum.slope, minimum.intercept, title, ""}, SeriesLook::Marker});
    }
  }
  if (marks.empty()) return s + "<p>No method was applied.</p>\n</section>\n";
  // Starting from the first mark is possible because an empty list has returned above.
  double aLow = marks[0].first.x, aHigh = aLow, bLow = marks[0].first.y, bHigh = bLow;
  for (const auto& mark : marks) {
    aLow = std::min(aLow, mark.first.x);
    aHigh = std::max(aHigh, mark.first.x);
    bLow = std::min(bLow, mark.first.y);
    bHigh = std::max(bHigh, mark.first.y);
  }
  // Half the width of each axis: three quarters of the marks' spread, but never less than a floor,
  // since marks that coincide have no spread. Slopes from 1.0 to 1.2 give max(0.15, 0.15 * 1.2) =
  // 0.18 around 1.1, an axis from 0.92 to 1.28. Intercepts from 0.1 to 0.3 give the floor 0.3, an
  // axis from -0.1 to 0.5.
  const double aHalf = std::max(0.75 * (aHigh - aLow), 0.15 * std::max(0.2, std::fabs(aHigh)));
  const double bHalf = std::max(0.75 * (bHigh - bLow), 0.3);
  const double aCentre = (aLow + aHigh) / 2.0, bCentre = (bLow + bHigh) / 2.0;
  // Terms of one criterion value: every item's curves at both grids' points.
  double terms = 0.0;
  for (int j = 0; j < run.problem.itemCount; ++j) {
    // An item with a category count of 0 still counts as one curve.
    terms += std::max(1, run.problem.categoryCount[static_cast<std::size_t>(j)]);
  }
  terms *= run.problem.oldGrid.count + run.problem.newGrid.count;
  const int methods = data.stockingLord ? 2 : 1;
  // The work grows with the square of the points per axis, hence the root. 1000 curves at 200 grid
  // points are 200000 terms, two criteria 400000, and the root of 1.2e8 / 400000 = 300 gives 17
  // points. Small forms are capped at 25. The inner maximum keeps a problem without terms from
  // dividing by 0.
  const int points = std::max(
      kFewestLandscapePoints,
      std::min(kLandscapePoints,
               static_cast<int>(std::sqrt(kLandscapeTerms / (methods * std::max(terms, 1.0))))));
  std::vector<double> slopes(static_cast<std::size_t>(points));
  std::vector<double> intercepts(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) {
    // Runs from -1 to 1, so the first and last point lie exactly one half width from the centre.
    const double t = -1.0 + 2.0 * i / (points - 1);
    slopes[static_cast<std::size_t>(i)] = aCentre + t * aHalf;
    intercepts[static_cast<std::size_t>(i)] = bCentre + t * bHalf;
  }
  s += "<div class=\"charts\">\n";
  for (Method method : {Method::Haebara, Method::StockingLord}) {
    if (method == Method::StockingLord && !data.stockingLord) continue;
    // Each point alone on one thread, with the run's kept target curves: the bits of a
    // serial run.
    std::vector<double> values(slopes.size() * intercepts.size());
    // Carries no thread pool, because the points themselves are what is shared out among the
    // threads.
    const CriterionResources serial{run.resources.targets, nullptr};
    auto task = [&](int index) {
      // One index covers the whole plane, slope by slope: with 25 points per axis, index 53 is
      // slope 2 and intercept 3. Each task writes only its own element, so the tasks need no lock.
      // contourSegments receives the values in this same layout.
      const std::size_t i = static_cast<std::size_t>(index) / intercepts.size();
      const std::size_t k = static_cast<std::size_t>(index) % intercepts.size();
      values[static_cast<std::size_t>(index)] =
          slopes[i] == 0.0 ? kUndefined
                           : criterionValue(run.problem, run.criteria.of(method), method,
                                            Vector2{slopes[i], intercepts[k]}, serial);
    };
    if (run.resources.threads != nullptr) {
      run.resources.threads->parallelFor(static_cast<int>(values.size()), task);
    } else {
      for (int index = 0; index < static_cast<int>(values.size()); ++index) task(index);
    }
    // Starting at infinity and minus infinity means that without one finite value high stays below
    // low, and the test below then skips the contours. A constant criterion is skipped the same
    // way.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (double v : values) {
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    const char* name = method == Method::Haebara ? "Haebara criterion" : "Stocking-Lord criterion";
    SvgChart chart(name, "slope A", "intercept B", 520, 420);
    chart.setRange(slopes.front(), slopes.back(), intercepts.front(), intercepts.back());
    if (high > low) {
      // Levels spaced as the squares of equal steps: near a minimum, where the criterion
      // grows as a square, the contours lie about equally far apart.
      for (int l = 1; l <= kContourLevels; ++l) {
        const double t = static_cast<double>(l) / (kContourLevels + 1);
        // With low = 0 and high = 121 the ten levels are 1, 4, 9 and so on up to 100. Dividing by
        // kContourLevels + 1 keeps the last level below the highest value, where there would be
        // little left to enclose.
        const double level = low + (high - low) * t * t;
        std::vector<double> segments = contourSegments(slopes, intercepts, values, level);
        if (segments.empty()) continue;
        chart.addSegments(l == 1 ? "contours (lowest first)" : "level " + std::to_string(l),
                          segments, SeriesLook::Faint, l == 1);
      }
    }
    // One list per method and a last one for the search minima, so that each gets a single legend
    // entry however many marks it has.
    std::vector<std::vector<ChartPoint>> bySeries(kLinkingMethodCount + 1);
    for (const auto& mark : marks) {
      const int series = mark.second == SeriesLook::Marker ? kLinkingMethodCount
                                                          : static_cast<int>(mark.second) -
                                                                static_cast<int>(SeriesLook::MeanMean);
      bySeries[static_cast<std::size_t>(series)].push_back(mark.first);
    }
    for (int m = 0; m <= kLinkingMethodCount; ++m) {
      if (bySeries[static_cast<std::size_t>(m)].empty()) continue;
      chart.addPoints(m < kLinkingMethodCount ? kMethodNames[m] : "search minima",
                      bySeries[static_cast<std::size_t>(m)],
                      m < kLinkingMethodCount ? kMethodLooks[m] : SeriesLook::Marker);
    }
    s += chart.svg("chart" + std::to_string(++chartNumber));
  }
  return s + "</div>\n</section>\n";
}

// ---- jackknife ----

std::string jackknifeSection(const ReportData& data, int& chartNumber) {
  // Read unchecked: htmlReportText calls this only when the run has jackknife results.
  const JackknifeResults& jackknife = *data.results.jackknife;
  std::string s = section("jackknife", "Jackknife replicates",
                          "Each point is a method's (A, B) with one common item left out; a "
                          "point far from the cloud, labelled when flagged, is an item the link "
                          "leans on.");
  s += "<div class=\"charts\">\n";
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const MethodJackknife& method = jackknife.methods[static_cast<std::size_t>(m)];
    if (!method.defined || method.replicates.empty()) continue;
    std::vector<ChartPoint> points;
    for (std::size_t j = 0; j < method.replicates.size(); ++j) {
      const Replicate& replicate = method.replicates[j];
      // Replicates that were not used have no (A, B) worth plotting. The loop still counts them,
      // because index j is also the number of the item left out.
      if (replicate.status != Replicate::Status::Used) continue;
      const std::string label = itemLabel(data.problem, static_cast<int>(j));
      // The flag list may be shorter than the replicates; an item beyond its end counts as not
      // flagged.
      const bool flagged = j < method.flags.size() && method.flags[j];
      char title[160];
      std::snprintf(title, sizeof title, "without %s: A %.6f, B %.6f", label.c_str(),
                    replicate.solution.slope, replicate.solution.intercept);
      points.push_back(ChartPoint{replicate.solution.slope, replicate.solution.intercept, title,
                                  flagged ? label : ""});
    }
    SvgChart chart(std::string(kMethodNames[m]) + " replicates", "slope A", "intercept B", 380,
                   300);
    chart.addPoints("without one item", points, kMethodLooks[m]);
    // The solution with all items is drawn over the replicates as the reference for how far each
    // one moved.
    if (method.full) {
      chart.addPoints("all items",
                      {ChartPoint{method.full->slope, method.full->intercept, "all items", ""}},
                      SeriesLook::Marker);
    }
    s += chart.svg("chart" + std::to_string(++chartNumber));
  }
  return s + "</div>\n</section>\n";
}

// ---- equating ----

std::string equatingSection(const EquatingResults& equating, int& chartNumber) {
  std::string s = section("equating", "Score conversion",
                          "How far each New Form raw score's Old Form equivalent lies from the raw "
                          "score itself, by the true-score and the observed-score tables of each "
                          "method: above 0 the New Form was the harder.");
  SvgChart chart("Old Form equivalent minus New Form raw score", "New Form raw score",
                 "equivalent - raw score", 620, 420);
  // The zero line is itself a curve of the chart, which the test for an empty chart further down
  // has to allow for.
  chart.addCurve("no difference",
                 {static_cast<double>(equating.newLowest), static_cast<double>(equating.newHighest)},
                 {0.0, 0.0}, SeriesLook::Faint);
  for (const MethodEquating& method : equating.methods) {
    const int m = static_cast<int>(method.method);
    if (!method.trueScores.empty()) {
      std::vector<double> x, y;
      for (const TrueScoreRow& row : method.trueScores) {
        x.push_back(row.score);
        // Plots the difference instead of the equivalent, which would hug the diagonal: raw score
        // 20 with the equivalent 21.5 is drawn at 1.5.
        y.push_back(row.equated - row.score);
      }
      chart.addCurve(std::string("true score, ") + kMethodNames[m], x, y, kMethodLooks[m]);
    }
    if (method.observed) {
      std::vector<ChartPoint> points;
      for (std::size_t k = 0; k < method.observed->equated.size(); ++k) {
        // The observed-score table is indexed from the New Form's lowest score: with a lowest
        // score of 5, entry 0 belongs to score 5 and entry 3 to score 8.
        const int score = method.observed->newForm.lowest + static_cast<int>(k);
        char title[120];
        std::snprintf(title, sizeof title, "%s observed score: %d to %.4f", kMethodNames[m],
                      score, method.observed->equated[k]);
        points.push_back(ChartPoint{static_cast<double>(score),
                                    method.observed->equated[k] - score, title, ""});
      }
      chart.addPoints(std::string("observed score, ") + kMethodNames[m], points,
                      kMethodLooks[m]);
    }
  }
  // One curve and no points means only the zero line was added. Returning here leaves the chart
  // number unused.
  if (chart.curveCount() == 1 && chart.pointCount() == 0) {
    return s + "<p>No table was made.</p>\n</section>\n";
  }
  s += chart.svg("chart" + std::to_string(++chartNumber));
  return s + "</section>\n";
}

}  // namespace

std::string htmlReportText(const RunRecordsView& run, const IoContext& io) {
  // Filled by position, so the order must follow the members of ReportData. The three empty braces
  // are the solutions, differences and flags, which are set below.
  ReportData data{run.problem, run.results, {}, stockingLordDefined(run.problem),
                  drawnAbilities(run.problem.oldGrid), {}, {}};
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    data.solutions[static_cast<std::size_t>(m)] =
        finalSolution(stockingLordDefined(run.problem), run.results, static_cast<LinkingMethod>(m));
  }
  // Reuses the differences if the run already computed them, so that they are worked out only when
  // no other output needed them.
  data.differences = run.results.curveDifferences
                         ? *run.results.curveDifferences
                         : computeCurveDifferences(run.problem, run.criteria, run.results,
                                                   run.resources);
  // Flagged: by the jackknife where it ran; otherwise the items whose curves differ by
  // more than the guide's "worth a look" under Haebara.
  data.flagged.assign(static_cast<std::size_t>(run.problem.itemCount), false);
  // With a jackknife a flag from any one method is enough. Without one the Haebara difference
  // decides, and an item whose difference is NaN stays unflagged, since the comparison is then
  // false.
  for (int j = 0; j < run.problem.itemCount; ++j) {
    const std::size_t item = static_cast<std::size_t>(j);
    if (run.results.jackknife) {
      for (const MethodJackknife& method : run.results.jackknife->methods) {
        if (item < method.flags.size() && method.flags[item]) data.flagged[item] = true;
      }
    } else {
      data.flagged[item] =
          data.differences.items[item][static_cast<std::size_t>(LinkingMethod::Haebara)] >
          kHaebaraLookAt;
    }
  }

  // May be null, in which case landscapeSection evaluates its points one after another.
  ThreadPool* threads = run.resources.threads;
  int chartNumber = 0;
  std::string page =
      "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
      "<meta charset=\"utf-8\"/>\n<title>Linking report: " +
      xmlText(io.controlFileName) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  char heading[256];
  // Cut to the buffer if too long, and escaped only afterwards, so that the cut cannot fall inside
  // an escape.
  std::snprintf(heading, sizeof heading, "%s %s: %s model, %d common items", kProgramName,
                kProgramVersion, modelFacts(run.problem.model).keyword, run.problem.itemCount);
  page += "<h1>Linking report</h1>\n<p>" + xmlText(heading) + "; control file " +
          xmlText(io.controlFileName) + ", listing " + xmlText(io.listingFileName) + ".</p>\n";
  page += summarySection(run, data, io);
  page += differencesSection(data);
  page += testCurveSection(data, threads, chartNumber);
  page += parameterSection(data, chartNumber);
  page += itemCurveSection(data, threads, chartNumber);
  page += landscapeSection(run, data, chartNumber);
  // These last two sections depend on optional results and leave no trace in the page when the run
  // did not produce them.
  if (run.results.jackknife) page += jackknifeSection(data, chartNumber);
  if (run.equating != nullptr) page += equatingSection(*run.equating, chartNumber);
  page += "</body>\n</html>\n";
  return page;
}

void writeHtmlReport(const RunRecordsView& run, IoContext& io) {
  // Returns before any text is built, so a run that did not ask for the report does not pay for
  // the landscape's criterion values.
  if (!run.options.given.htmlReport) return;
  io.putResultFile(run.options.htmlReportFileName, htmlReportText(run, io));
}

}  // namespace varnik
