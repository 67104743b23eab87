#include "linking/svg_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace varnik {
namespace {

constexpr double kTight = 1e-12;

TEST(SvgChart, TicksAreRoundStepsCoveringTheRange) {
  struct Case {
    double low, high;
    int count;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {0.0, 1.0, 5, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}},
      {-3.0, 3.0, 6, {-3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0}},
      {0.93, 1.27, 6, {0.95, 1.0, 1.05, 1.1, 1.15, 1.2, 1.25}},
      {-0.261, -0.219, 5, {-0.26, -0.25, -0.24, -0.23, -0.22}},
      {0.0, 170.0, 4, {0.0, 50.0, 100.0, 150.0}},
  };
  for (const Case& c : cases) {
    const std::vector<double> ticks = niceTicks(c.low, c.high, c.count);
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << " " << c.high;
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], kTight);
  }
}

TEST(SvgChart, TextIsEscapedAndKeepsOnlyValidCharacters) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"a<b & \"c\" 'd'>", "a&lt;b &amp; &quot;c&quot; &#39;d&#39;&gt;"},
      {"item\x01\x1f end", "item end"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // UTF-8 kept
      {"bad\xff\xc3 x", "bad x"},                   // stray and cut-off bytes left out
      {"\xe2\x82\xac", "\xe2\x82\xac"},
  };
  for (const Case& c : cases) EXPECT_EQ(xmlText(c.text), c.expected) << c.text;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(SvgChart, AnnouncesWhatItDrawsAndBreaksCurvesAtMissingValues) {
  SvgChart chart("T & t", "x", "y");
  const double nan = std::nan("");
  chart.addCurve("broken", {0.0, 1.0, 2.0, 3.0}, {0.0, 1.0, nan, 3.0}, SeriesLook::Old);
  chart.addSegments("contour", {0.0, 0.0, 1.0, 1.0, 2.0, 2.0, 3.0, 3.0}, SeriesLook::Faint, false);
  chart.addPoints("points", {{0.5, 0.5, "first", "A&B"}, {nan, 1.0, "", ""}, {1.5, 2.5, "", ""}},
                  SeriesLook::Marker);
  EXPECT_EQ(chart.curveCount(), 2);
  EXPECT_EQ(chart.pointCount(), 2);
  const std::string svg = chart.svg("c7");
  EXPECT_NE(svg.find("data-curves=\"2\" data-points=\"2\""), std::string::npos);
  EXPECT_EQ(occurrences(svg, "class=\"curve\""), 2u);
  EXPECT_EQ(occurrences(svg, "class=\"point\""), 2u);
  EXPECT_NE(svg.find("id=\"c7-clip\""), std::string::npos);
  EXPECT_NE(svg.find("url(#c7-clip)"), std::string::npos);
  EXPECT_NE(svg.find(">A&amp;B</text>"), std::string::npos);
  EXPECT_NE(svg.find("<title>T &amp; t</title>"), std::string::npos);
  // The missing value starts a new piece (M) and each segment starts with M: 2 + 2 moves.
  const std::size_t broken = svg.find("d=\"M", svg.find("class=\"curve\""));
  const std::string path = svg.substr(broken, svg.find('"', broken + 3) - broken);
  EXPECT_EQ(occurrences(path, "M"), 2u) << path;
  EXPECT_EQ(occurrences(path, "L"), 1u) << path;
}

TEST(SvgChart, ContoursCrossCellEdgesWhereTheValueIsTheLevel) {
  struct Case {
    const char* name;
    std::vector<double> x, y, f;  // f x-major
    double level;
    std::vector<double> segments;
  };
  const Case cases[] = {
      // f = x + y on 0, 1, 2: the level 0.5 cuts the first cell's corner at (0.5, 0), (0, 0.5).
      {"plane", {0, 1, 2}, {0, 1, 2}, {0, 1, 2, 1, 2, 3, 2, 3, 4}, 0.5, {0.5, 0, 0, 0.5}},
      // f = x y on -1, 1: a saddle whose centre (0) lies on the side of the (-1, -1)
      // corner (1, not below 0), so the contour cuts off the corners with -1.
      {"saddle", {-1, 1}, {-1, 1}, {1, -1, -1, 1}, 0.0, {0, -1, 1, 0, 0, 1, -1, 0}},
      // A value that is not finite leaves its cell out.
      {"missing", {0, 1}, {0, 1}, {0, std::nan(""), 1, 2}, 0.5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> segments = contourSegments(c.x, c.y, c.f, c.level);
    ASSERT_EQ(segments.size(), c.segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
      EXPECT_NEAR(segments[i], c.segments[i], kTight);
    }
  }
}

}  // namespace
}  // namespace varnik
