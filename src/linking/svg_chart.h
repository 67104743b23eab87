// Line and point charts as inline SVG, drawn without any plotting library: axes with
// rounded ticks, a legend, curves told apart by dash pattern and lightness as well as by
// colour (so they stay readable in grey), points with a hover title and, where asked,
// a visible label. Every chart says what it holds (data-curves, data-points) so that a
// browser can check that all of it was drawn.
#pragma once

#include <string>
#include <vector>

namespace varnik {

// The looks a chart can give a series; each differs from the others in grey as well.
enum class SeriesLook { Old, New, MeanMean, MeanSigma, Haebara, StockingLord, Faint, Marker };

// One plotted point: where, its hover text, and a label drawn beside it (empty: none).
struct ChartPoint {
  double x = 0.0;
  double y = 0.0;
  std::string title;
  std::string label;
};

class SvgChart {
public:
  SvgChart(std::string title, std::string xLabel, std::string yLabel, int width = 560,
           int height = 360);

  // A polyline through the points in order; non-finite points break it. A curve out of
  // the legend looks like one in it.
  void addCurve(const std::string& name, const std::vector<double>& x,
                const std::vector<double>& y, SeriesLook look, bool inLegend = true);
  // Separate segments (x0 y0 x1 y1 each) drawn as one curve, as a contour level is.
  void addSegments(const std::string& name, const std::vector<double>& segments, SeriesLook look,
                   bool inLegend);
  void addPoints(const std::string& name, const std::vector<ChartPoint>& points, SeriesLook look);
  // Faint bars from the x axis, the largest reaching a quarter of the height: a density.
  void addDensity(const std::string& name, const std::vector<double>& x,
                  const std::vector<double>& height);
  // The line y = x across the drawn range.
  void addIdentityLine();
  // Fixes the drawn range; otherwise it covers every series, with a margin.
  void setRange(double xMin, double xMax, double yMin, double yMax);

  int curveCount() const { return static_cast<int>(curves_.size()); }
  int pointCount() const;
  // The chart as an <svg> element; id must be unique in the page (its clip path takes it).
  std::string svg(const std::string& id) const;

private:
  struct Curve {
    std::string name;
    std::vector<double> coordinates;  // x0 y0 x1 y1 ...
    bool segments = false;
    bool inLegend = true;
    SeriesLook look;
  };
  struct PointSet {
    std::string name;
    std::vector<ChartPoint> points;
    SeriesLook look;
  };
  struct Range {
    double xMin, xMax, yMin, yMax;
  };
  Range drawnRange() const;

  std::string title_, xLabel_, yLabel_;
  int width_, height_;
  std::vector<Curve> curves_;
  std::vector<PointSet> pointSets_;
  std::vector<double> densityX_, densityHeight_;
  std::string densityName_;
  bool identity_ = false;
  bool fixedRange_ = false;
  Range range_{0.0, 1.0, 0.0, 1.0};
};

// Text for XML content and attribute values: & < > " ' escaped, other control
// characters and invalid UTF-8 left out.
std::string xmlText(const std::string& text);

// About count rounded tick values (1, 2 or 5 times a power of ten) from low to high.
std::vector<double> niceTicks(double low, double high, int count);

// The contour of f = level over the grid x by y (f x-major: f[i * y.size() + k] at x[i],
// y[k]) by marching squares, as segments x0 y0 x1 y1, each end interpolated linearly on
// a cell's edge; a saddle cell is split by its centre's mean value. Cells with a value
// that is not finite are left out.
std::vector<double> contourSegments(const std::vector<double>& x, const std::vector<double>& y,
                                    const std::vector<double>& f, double level);

}  // namespace varnik
