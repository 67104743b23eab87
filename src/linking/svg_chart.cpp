/*
 * Collects curves, point sets, one density and an optional identity line, and turns them into the
 * text of a single SVG element. The add methods and setRange() just store what they are given.
 * svg() then takes the axis ranges from drawnRange(), maps data to pixels and appends the parts in
 * painting order: grid, density, identity line, curves, points, and the legend below the plot.
 * Within a kind, the order of the add calls decides both what lies on top and the order in the
 * legend. Caller-supplied names, labels and ids go through xmlText() on their way out.
 * contourSegments() stands apart from the class and returns segments in the layout addSegments()
 * takes.
 */
#include "linking/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace varnik {

namespace {

// Plot area inside the chart's box: room for tick labels left and below, the title above.
constexpr double kLeft = 62.0;
constexpr double kRight = 14.0;
constexpr double kTop = 30.0;
// Must hold the tick labels, whose baseline is 15 below the plot, and the axis label, 34 below it.
constexpr double kBottom = 46.0;
constexpr double kLegendRow = 16.0;
// The legend's first row, below the x axis's label.
constexpr double kLegendGap = 10.0;

// The strings point at the literals in lookOf(), so a Look can be copied and kept without owning
// anything.
struct Look {
  const char* colour;
  const char* dash;  // "" for a solid line
  double width;
};

// Dark to light and solid to dotted, so that the series differ in grey too.
Look lookOf(SeriesLook look) {
  switch (look) {
    case SeriesLook::Old: return {"#000000", "", 2.4};
    case SeriesLook::New: return {"#8c8c8c", "2 3", 1.6};
    case SeriesLook::MeanMean: return {"#1b7837", "5 5", 1.6};
    case SeriesLook::MeanSigma: return {"#d95f02", "4 2 1 2", 1.6};
    case SeriesLook::Haebara: return {"#2c5aa0", "12 3", 1.6};
    case SeriesLook::StockingLord: return {"#b2182b", "6 2 2 2 2 2", 1.6};
    case SeriesLook::Faint: return {"#9aa5b1", "", 0.8};
    case SeriesLook::Marker: return {"#000000", "", 1.2};
  }
  // Reached only for a value outside the enumerators, since the switch has a case for each.
  return {"#000000", "", 1.0};
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Snapping tiny values to 0.0 also removes a negative zero: niceTicks() starts at ceil(low /
// step), which is -0.0 for a low of -0.4 and a step of 1, and %g would print that as "-0".
std::string tickText(double value) {
  if (std::fabs(value) < 1e-12) value = 0.0;
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A marker per look: its shape as a path around (x, y), so points differ without colour.
std::string markerPath(SeriesLook look, double x, double y) {
  char text[160];
  const double r = 3.6;
  switch (look) {
    case SeriesLook::MeanMean:  // square
    case SeriesLook::Old:
      std::snprintf(text, sizeof text, "M%.2f %.2fh%.2fv%.2fh%.2fz", x - r, y - r, 2 * r, 2 * r,
                    -2 * r);
      break;
    case SeriesLook::MeanSigma:  // triangle
      std::snprintf(text, sizeof text, "M%.2f %.2fL%.2f %.2fL%.2f %.2fz", x, y - r - 0.8, x + r,
                    y + r, x - r, y + r);
      break;
    case SeriesLook::StockingLord:  // diamond
      std::snprintf(text, sizeof text, "M%.2f %.2fL%.2f %.2fL%.2f %.2fL%.2f %.2fz", x, y - r - 1,
                    x + r + 1, y, x, y + r + 1, x - r - 1, y);
      break;
    // The cross is two open strokes with no closing z, so it shows by its stroke alone; svg()
    // draws it with no fill.
    case SeriesLook::Marker:  // cross
      std::snprintf(text, sizeof text, "M%.2f %.2fL%.2f %.2fM%.2f %.2fL%.2f %.2f", x - r, y - r,
                    x + r, y + r, x - r, y + r, x + r, y - r);
      break;
    // Two half arcs, from the left edge to the right and back, because an SVG arc whose ends
    // coincide draws nothing.
    default:  // circle
      std::snprintf(text, sizeof text, "M%.2f %.2fa%.2f %.2f 0 1 0 %.2f 0a%.2f %.2f 0 1 0 %.2f 0z",
                    x - r, y, r, r, 2 * r, r, r, -2 * r);
      break;
  }
  return text;
}

bool finitePair(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// Length of the valid UTF-8 sequence starting at text[i], or 0.
std::size_t utf8Length(const std::string& text, std::size_t i) {
  // Lead bytes 0xC0 and 0xC1 could only begin overlong forms and those from 0xF5 up would exceed
  // the Unicode range, so they get length 0, as does a stray continuation byte.
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2
                                        : lead >= 0xE0 && lead < 0xF0 ? 3
                                        : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                      : 0;
  // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
  // is rejected without reading past it.
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string xmlText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // This branch moves i itself and its continue goes to the for loop, past the ++i that serves
      // the escaped characters. A valid sequence is copied or dropped whole; an invalid byte is
      // skipped alone, so that reading resumes at the very next byte. Newline and tab stay, while
      // a carriage return is dropped with the other control characters.
      default: {
        const std::size_t length = utf8Length(text, i);
        const bool control = static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t';
        if (length > 0 && !control) out.append(text, i, length);
        i += length > 0 ? length : 1;
        continue;
      }
    }
    ++i;
  }
  return out;
}

// The rough step (high - low) / count is split into a power of ten and a fraction from 1 up to 10,
// and the fraction is rounded to 1, 2, 5 or 10. For 0 to 1 with count 6 the rough step is 0.167,
// the power 0.1 and the fraction 1.67, so the step is 0.2 and the ticks are 0, 0.2 ... 1. The
// number of ticks can therefore differ from count.
std::vector<double> niceTicks(double low, double high, int count) {
  std::vector<double> ticks;
  // Written as a negation so that a NaN bound also ends here, as an empty or reversed range does,
  // with low as the single tick.
  if (!(high > low) || count < 1) return {low};
  const double rough = (high - low) / count;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double fraction = rough / power;
  const double step = (fraction < 1.5 ? 1.0 : fraction < 3.5 ? 2.0 : fraction < 7.5 ? 5.0 : 10.0) *
                      power;
  // The small tolerances keep a tick that rounding has pushed just outside low or high. Each tick
  // is k times the step, not a running sum, so errors do not build up along the axis.
  for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; k += 1.0) {
    ticks.push_back(k * step);
  }
  return ticks;
}

SvgChart::SvgChart(std::string title, std::string xLabel, std::string yLabel, int width,
                   int height)
    : title_(std::move(title)),
      xLabel_(std::move(xLabel)),
      yLabel_(std::move(yLabel)),
      width_(width),
      height_(height) {}

// Pairs up to the shorter of the two vectors. Non-finite pairs are stored too, because svg() needs
// them to know where to break the line.
void SvgChart::addCurve(const std::string& name, const std::vector<double>& x,
                        const std::vector<double>& y, SeriesLook look, bool inLegend) {
  Curve curve{name, {}, false, inLegend, look};
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    curve.coordinates.push_back(x[i]);
    curve.coordinates.push_back(y[i]);
  }
  curves_.push_back(std::move(curve));
}

// Takes four numbers per segment; svg() lifts the pen at each multiple of four, so a list of
// another layout would be joined up wrongly.
void SvgChart::addSegments(const std::string& name, const std::vector<double>& segments,
                           SeriesLook look, bool inLegend) {
  curves_.push_back(Curve{name, segments, true, inLegend, look});
}

void SvgChart::addPoints(const std::string& name, const std::vector<ChartPoint>& points,
                         SeriesLook look) {
  pointSets_.push_back(PointSet{name, points, look});
}

// A chart holds one density, and a second call replaces the first. height needs an entry for each
// x, since svg() indexes it by the positions in x.
void SvgChart::addDensity(const std::string& name, const std::vector<double>& x,
                          const std::vector<double>& height) {
  densityName_ = name;
  densityX_ = x;
  densityHeight_ = height;
}

void SvgChart::addIdentityLine() { identity_ = true; }

// The bounds are used exactly as given, with no margin and no matching of the axes for the
// identity line. Each minimum must differ from its maximum, because svg() divides by the
// differences.
void SvgChart::setRange(double xMin, double xMax, double yMin, double yMax) {
  fixedRange_ = true;
  range_ = Range{xMin, xMax, yMin, yMax};
}

// Counts by the same finite test svg() applies before drawing a point, so that data-points agrees
// with the point paths in the output.
int SvgChart::pointCount() const {
  int count = 0;
  for (const PointSet& set : pointSets_) {
    for (const ChartPoint& point : set.points) count += finitePair(point.x, point.y) ? 1 : 0;
  }
  return count;
}

// Curves and points determine the range; density bars do not take part, so a chart with a density
// alone gets the unit square unless setRange() was called.
SvgChart::Range SvgChart::drawnRange() const {
  if (fixedRange_) return range_;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  Range r{kInfinity, -kInfinity, kInfinity, -kInfinity};
  auto take = [&r](double x, double y) {
    // A pair with one non-finite coordinate is ignored whole, as it is not drawn either.
    if (!finitePair(x, y)) return;
    r.xMin = std::min(r.xMin, x);
    r.xMax = std::max(r.xMax, x);
    r.yMin = std::min(r.yMin, y);
    r.yMax = std::max(r.yMax, y);
  };
  for (const Curve& curve : curves_) {
    for (std::size_t i = 0; i + 1 < curve.coordinates.size(); i += 2) {
      take(curve.coordinates[i], curve.coordinates[i + 1]);
    }
  }
  for (const PointSet& set : pointSets_) {
    for (const ChartPoint& point : set.points) take(point.x, point.y);
  }
  // Still true of the infinite starting values when no finite pair was found.
  if (!(r.xMin <= r.xMax)) return Range{0.0, 1.0, 0.0, 1.0};
  // Adds 5% of the span on each side: -4 to 4 becomes -4.4 to 4.4. A single value has no span and
  // would make svg() divide by zero, so it gets a tenth of its size or at least 0.5: 20 becomes 18
  // to 22, and 0 becomes -0.5 to 0.5.
  auto widen = [](double& low, double& high) {
    const double span = high - low;
    const double margin = span > 0.0 ? 0.05 * span : std::max(0.5, 0.1 * std::fabs(low));
    low -= margin;
    high += margin;
  };
  if (identity_) {
    // Both axes alike, so that the identity line is the diagonal.
    r.xMin = r.yMin = std::min(r.xMin, r.yMin);
    r.xMax = r.yMax = std::max(r.xMax, r.yMax);
  }
  // Done after the axes were made alike: equal ranges get equal margins and so stay equal.
  widen(r.xMin, r.xMax);
  widen(r.yMin, r.yMax);
  return r;
}

// Appends in painting order, since later SVG elements cover earlier ones. height_ covers the plot
// and its labels only; the legend's rows are added below it, so the element is taller than the
// height the chart was given.
std::string SvgChart::svg(const std::string& id) const {
  const Range r = drawnRange();
  int legendEntries = 0;
  for (const Curve& curve : curves_) legendEntries += curve.inLegend ? 1 : 0;
  // This count must follow the same conditions as the legend loops at the end, or the height
  // reserved would not match the rows drawn.
  legendEntries += static_cast<int>(pointSets_.size()) + (densityX_.empty() ? 0 : 1);
  const double plotWidth = width_ - kLeft - kRight;
  // Entries of up to about 28 characters side by side.
  const int legendColumns = std::max(1, std::min(3, static_cast<int>(plotWidth / 170.0)));
  // Rounds up. At the default width of 560 the plot is 484 wide, which gives two columns, so five
  // entries take three rows; no entries take none.
  const int legendRows = (legendEntries + legendColumns - 1) / legendColumns;
  const double plotHeight = height_ - kTop - kBottom;
  const double totalHeight = height_ + kLegendGap + legendRows * kLegendRow;
  auto px = [&](double x) { return kLeft + (x - r.xMin) / (r.xMax - r.xMin) * plotWidth; };
  // Turned over, since SVG's y grows downwards: yMax lands on the plot's top edge and yMin on its
  // bottom edge.
  auto py = [&](double y) { return kTop + (r.yMax - y) / (r.yMax - r.yMin) * plotHeight; };
  // Coordinates far outside are clamped, so that a wild value cannot blow up the path.
  auto cx = [&](double x) { return std::max(-1e4, std::min(1e4, px(x))); };
  auto cy = [&](double y) { return std::max(-1e4, std::min(1e4, py(y))); };

  std::string s;
  char text[256];
  std::snprintf(text, sizeof text,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"%s\" class=\"chart\" width=\"%d\" "
                "height=\"%.0f\" viewBox=\"0 0 %d %.0f\" data-curves=\"%d\" data-points=\"%d\" "
                "role=\"img\">\n",
                xmlText(id).c_str(), width_, totalHeight, width_, totalHeight, curveCount(),
                pointCount());
  s += text;
  s += "<title>" + xmlText(title_) + "</title>\n";
  s += "<text class=\"chart-title\" x=\"" + number(kLeft) + "\" y=\"18\">" + xmlText(title_) +
       "</text>\n";
  s += "<defs><clipPath id=\"" + xmlText(id) + "-clip\"><rect x=\"" + number(kLeft) + "\" y=\"" + number(kTop) +
       "\" width=\"" + number(plotWidth) + "\" height=\"" + number(plotHeight) +
       "\"/></clipPath></defs>\n";
  s += "<rect class=\"plot-area\" x=\"" + number(kLeft) + "\" y=\"" + number(kTop) +
       "\" width=\"" + number(plotWidth) + "\" height=\"" + number(plotHeight) + "\"/>\n";

  // Ticks and grid lines.
  s += "<g class=\"axis\">\n";
  for (double tick : niceTicks(r.xMin, r.xMax, 6)) {
    const double x = px(tick);
    s += "<line class=\"grid\" x1=\"" + number(x) + "\" y1=\"" + number(kTop) + "\" x2=\"" +
         number(x) + "\" y2=\"" + number(kTop + plotHeight) + "\"/>";
    s += "<text x=\"" + number(x) + "\" y=\"" + number(kTop + plotHeight + 15) +
         "\" text-anchor=\"middle\">" + tickText(tick) + "</text>\n";
  }
  for (double tick : niceTicks(r.yMin, r.yMax, 5)) {
    const double y = py(tick);
    s += "<line class=\"grid\" x1=\"" + number(kLeft) + "\" y1=\"" + number(y) + "\" x2=\"" +
         number(kLeft + plotWidth) + "\" y2=\"" + number(y) + "\"/>";
    s += "<text x=\"" + number(kLeft - 5) + "\" y=\"" + number(y + 4) +
         "\" text-anchor=\"end\">" + tickText(tick) + "</text>\n";
  }
  s += "<text class=\"axis-label\" x=\"" + number(kLeft + plotWidth / 2) + "\" y=\"" +
       number(kTop + plotHeight + 34) + "\" text-anchor=\"middle\">" + xmlText(xLabel_) +
       "</text>\n";
  s += "<text class=\"axis-label\" transform=\"translate(14 " + number(kTop + plotHeight / 2) +
       ") rotate(-90)\" text-anchor=\"middle\">" + xmlText(yLabel_) + "</text>\n";
  // From here to the group's end everything is cut at the plot area, point labels included. This
  // matters most with a range from setRange(), which may leave data outside.
  s += "</g>\n<g clip-path=\"url(#" + xmlText(id) + "-clip)\">\n";

  if (!densityX_.empty()) {
    double largest = 0.0;
    for (double h : densityHeight_) largest = std::max(largest, std::fabs(h));
    // Bars as wide as the closest neighbours' spacing allows.
    double spacing = plotWidth;
    // Looks for the smallest non-zero gap in pixels; repeated positions are passed over, as a zero
    // gap would shrink the bars to the minimum. Gaps of 10 give bars 8 wide, and gaps of 20 reach
    // the limit of 12.
    for (std::size_t i = 1; i < densityX_.size(); ++i) {
      const double gap = std::fabs(px(densityX_[i]) - px(densityX_[i - 1]));
      if (gap > 0.0) spacing = std::min(spacing, gap);
    }
    const double barWidth = std::max(1.0, std::min(12.0, 0.8 * spacing));
    s += "<g class=\"density\">";
    // With all heights zero no bar is drawn, which also avoids dividing by a zero largest.
    for (std::size_t i = 0; i < densityX_.size() && largest > 0.0; ++i) {
      const double h = std::fabs(densityHeight_[i]) / largest * plotHeight / 4.0;
      std::snprintf(text, sizeof text, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"/>",
                    px(densityX_[i]) - barWidth / 2, kTop + plotHeight - h, barWidth, h);
      s += text;
    }
    s += "</g>\n";
  }
  if (identity_) {
    // The stretch of y = x that both axes cover; the two ranges can differ only when setRange()
    // fixed them.
    const double low = std::max(r.xMin, r.yMin);
    const double high = std::min(r.xMax, r.yMax);
    s += "<line class=\"identity\" x1=\"" + number(px(low)) + "\" y1=\"" + number(py(low)) +
         "\" x2=\"" + number(px(high)) + "\" y2=\"" + number(py(high)) + "\"/>\n";
  }
  for (const Curve& curve : curves_) {
    const Look look = lookOf(curve.look);
    std::string d;
    // True while the previous point was drawn and can be joined to. A non-finite point clears it,
    // so the next finite one starts with M. If a segment's first end is not finite, its second end
    // becomes a lone M, which draws nothing.
    bool pen = false;
    for (std::size_t i = 0; i + 1 < curve.coordinates.size(); i += 2) {
      const double x = curve.coordinates[i];
      const double y = curve.coordinates[i + 1];
      const bool startsSegment = curve.segments && i % 4 == 0;
      if (!finitePair(x, y)) {
        pen = false;
        continue;
      }
      std::snprintf(text, sizeof text, "%s%.2f %.2f", pen && !startsSegment ? "L" : "M", cx(x),
                    cy(y));
      d += text;
      pen = true;
    }
    // A curve with no finite point still gets its path, so the number of curve paths equals
    // data-curves.
    if (d.empty()) d = "M0 0";
    std::snprintf(text, sizeof text,
                  "<path class=\"curve\" fill=\"none\" stroke=\"%s\" stroke-width=\"%.1f\"%s%s%s "
                  "d=\"",
                  look.colour, look.width, *look.dash ? " stroke-dasharray=\"" : "", look.dash,
                  *look.dash ? "\"" : "");
    s += text;
    s += d + "\"><title>" + xmlText(curve.name) + "</title></path>\n";
  }
  for (const PointSet& set : pointSets_) {
    const Look look = lookOf(set.look);
    // The cross has no area to fill, so it gets a heavier stroke instead.
    const bool filled = set.look != SeriesLook::Marker;
    for (const ChartPoint& point : set.points) {
      if (!finitePair(point.x, point.y)) continue;
      std::snprintf(text, sizeof text, "<path class=\"point\" fill=\"%s\" fill-opacity=\"0.75\" "
                    "stroke=\"%s\" stroke-width=\"%.1f\" d=\"",
                    filled ? look.colour : "none", look.colour, filled ? 0.6 : 1.8);
      s += text;
      s += markerPath(set.look, cx(point.x), cy(point.y)) + "\"><title>" +
           xmlText(point.title.empty() ? set.name : point.title) + "</title></path>\n";
      if (!point.label.empty()) {
        s += "<text class=\"point-label\" x=\"" + number(cx(point.x) + 6) + "\" y=\"" +
             number(cy(point.y) - 5) + "\">" + xmlText(point.label) + "</text>\n";
      }
    }
  }
  s += "</g>\n";

  // Legend below the axis label, at most three entries to a row.
  s += "<g class=\"legend\">\n";
  int entry = 0;
  // Hands out places row by row and moves on, so each entry must call it exactly once. With two
  // columns at the default size, entry 3 goes to column 1 of row 1: x = 62 + 242 = 304, y = 360 +
  // 10 + 16 = 386.
  auto legendPlace = [&](double& x, double& y) {
    x = kLeft + (entry % legendColumns) * (plotWidth / legendColumns);
    y = height_ + kLegendGap + (entry / legendColumns) * kLegendRow;
    ++entry;
  };
  for (const Curve& curve : curves_) {
    if (!curve.inLegend) continue;
    const Look look = lookOf(curve.look);
    double x, y;
    legendPlace(x, y);
    std::snprintf(text, sizeof text,
                  "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" "
                  "stroke-width=\"%.1f\"%s%s%s/>",
                  x, y - 4, x + 26, y - 4, look.colour, look.width,
                  *look.dash ? " stroke-dasharray=\"" : "", look.dash, *look.dash ? "\"" : "");
    s += text;
    s += "<text x=\"" + number(x + 31) + "\" y=\"" + number(y) + "\">" + xmlText(curve.name) +
         "</text>\n";
  }
  for (const PointSet& set : pointSets_) {
    const Look look = lookOf(set.look);
    double x, y;
    legendPlace(x, y);
    // Centred at x + 13, the middle of the 26 wide line sample a curve gets, so that all entries'
    // texts start at x + 31.
    s += std::string("<path fill=\"") + (set.look != SeriesLook::Marker ? look.colour : "none") +
         "\" stroke=\"" + look.colour + "\" stroke-width=\"1.2\" d=\"" +
         markerPath(set.look, x + 13, y - 4) + "\"/>";
    s += "<text x=\"" + number(x + 31) + "\" y=\"" + number(y) + "\">" + xmlText(set.name) +
         "</text>\n";
  }
  if (!densityX_.empty()) {
    double x, y;
    legendPlace(x, y);
    s += "<rect class=\"density\" x=\"" + number(x + 8) + "\" y=\"" + number(y - 9) +
         "\" width=\"10\" height=\"9\"/>";
    s += "<text x=\"" + number(x + 31) + "\" y=\"" + number(y) + "\">" + xmlText(densityName_) +
         "</text>\n";
  }
  s += "</g>\n</svg>\n";
  return s;
}

// Works cell by cell, so the segments come in grid order and are not chained into lines. f must
// hold x.size() * y.size() values; a grid with fewer than two positions on an axis has no cells
// and gives an empty result.
std::vector<double> contourSegments(const std::vector<double>& x, const std::vector<double>& y,
                            const std::vector<double>& f, double level) {
  std::vector<double> segments;
  const std::size_t ny = y.size();
  auto value = [&](std::size_t i, std::size_t k) { return f[i * ny + k]; };
  for (std::size_t i = 0; i + 1 < x.size(); ++i) {
    for (std::size_t k = 0; k + 1 < ny; ++k) {
      // Corners counter-clockwise from (i, k); edge e runs from corner e to corner e + 1.
      const double cx[4] = {x[i], x[i + 1], x[i + 1], x[i]};
      const double cy[4] = {y[k], y[k], y[k + 1], y[k + 1]};
      const double v[4] = {value(i, k), value(i + 1, k), value(i + 1, k + 1), value(i, k + 1)};
      if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) ||
          !std::isfinite(v[3])) {
        continue;
      }
      double px[4], py[4];
      bool crossed[4];
      int crossings = 0;
      for (int e = 0; e < 4; ++e) {
        const int n = (e + 1) % 4;
        // A value equal to level counts as above it, so each corner has one side and a cell has 0,
        // 2 or 4 crossings. A crossed edge has different end values, so the division below is
        // never by zero. With ends 1 and 3 and level 1.5, t is 0.25.
        crossed[e] = (v[e] < level) != (v[n] < level);
        if (!crossed[e]) continue;
        const double t = (level - v[e]) / (v[n] - v[e]);
        px[e] = cx[e] + t * (cx[n] - cx[e]);
        py[e] = cy[e] + t * (cy[n] - cy[e]);
        ++crossings;
      }
      auto join = [&](int a, int b) {
        segments.insert(segments.end(), {px[a], py[a], px[b], py[b]});
      };
      // The contour enters by one edge and leaves by the other, so the two crossed edges are
      // joined in index order.
      if (crossings == 2) {
        int first = -1;
        for (int e = 0; e < 4; ++e) {
          if (!crossed[e]) continue;
          if (first < 0) {
            first = e;
          } else {
            join(first, e);
          }
        }
      } else if (crossings == 4) {
        // A saddle: the centre's side decides which corners the contour cuts off.
        const double centre = (v[0] + v[1] + v[2] + v[3]) / 4.0;
        // Edges 0 and 1 meet at corner 1, and edges 2 and 3 at corner 3, so this cuts off those
        // two and leaves corners 0 and 2 connected through the centre. Otherwise corners 0 and 2
        // are cut off: values 0, 3, 0, 3 with level 1 have centre 1.5, above the level while
        // corner 0 is below.
        if ((centre < level) == (v[0] < level)) {
          join(0, 1);
          join(2, 3);
        } else {
          join(3, 0);
          join(1, 2);
        }
      }
    }
  }
  return segments;
}

}  // namespace varnik
