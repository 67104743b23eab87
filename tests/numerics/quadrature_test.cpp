#include "numerics/quadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>


namespace varnik {
namespace {

constexpr double kFloatAccuracy = 1e-6;  // points and weights are rounded to float

struct Grid {
  std::vector<float> theta, weight;
  explicit Grid(int n) : theta(n, -99.0f), weight(n, -99.0f) {}
};

Grid gaussHermite(int n) {
  Grid g(n);
  gaussHermiteGrid(g.theta.data(), g.weight.data(), n);
  return g;
}

void expectGrid(const Grid& g, const std::vector<double>& theta,
                const std::vector<double>& weight) {
  ASSERT_EQ(g.theta.size(), theta.size());
  for (std::size_t i = 0; i < theta.size(); ++i) {
    EXPECT_NEAR(g.theta[i], theta[i], kFloatAccuracy) << "point " << i;
    EXPECT_NEAR(g.weight[i], weight[i], kFloatAccuracy) << "weight " << i;
  }
}

// Rules of the standard normal (roots of the probabilists' Hermite polynomials,
// weights n! / (n He_(n-1)(x))^2).
TEST(GaussHermiteGrid, SmallRulesOfTheStandardNormal) {
  const double r10 = std::sqrt(10.0), r6 = std::sqrt(6.0);
  const double inner5 = std::sqrt(5.0 - r10), outer5 = std::sqrt(5.0 + r10);
  const double w5inner = 4.8 / (224.0 - 64.0 * r10), w5outer = 4.8 / (224.0 + 64.0 * r10);
  const double inner4 = std::sqrt(3.0 - r6), outer4 = std::sqrt(3.0 + r6);
  const double w4inner = 0.25 / (3.0 - r6), w4outer = 0.25 / (3.0 + r6);
  expectGrid(gaussHermite(1), {0.0}, {1.0});
  expectGrid(gaussHermite(2), {-1.0, 1.0}, {0.5, 0.5});
  expectGrid(gaussHermite(4), {-outer4, -inner4, inner4, outer4},
             {w4outer, w4inner, w4inner, w4outer});
  expectGrid(gaussHermite(5), {-outer5, -inner5, 0.0, inner5, outer5},
             {w5outer, w5inner, 8.0 / 15.0, w5inner, w5outer});
}

TEST(GaussHermiteGrid, LargestEvenRuleIsAscendingSymmetricAndSumsToOne) {
  const int n = 180;
  Grid g = gaussHermite(n);
  double total = 0.0;
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      EXPECT_LT(g.theta[i - 1], g.theta[i]) << i;
    }
    EXPECT_EQ(g.theta[i], -g.theta[n - 1 - i]) << i;
    EXPECT_EQ(g.weight[i], g.weight[n - 1 - i]) << i;
    total += g.weight[i];
  }
  EXPECT_GT(g.theta[n / 2], 0.0f);  // no point at 0
  EXPECT_NEAR(total, 1.0, 1e-5);
}

TEST(GaussHermiteGrid, NewtonFailureIsReported) {
  // For 212 points the Newton iteration for the second root does not settle.
  Grid g(212);
  EXPECT_FALSE(gaussHermiteGrid(g.theta.data(), g.weight.data(), 212));
  EXPECT_TRUE(gaussHermiteGrid(g.theta.data(), g.weight.data(), 180));
}

TEST(Grids, CountOfZeroOrLessWritesNothing) {
  Grid g(1);
  RandomStream stream;
  int seed = -5;
  for (int count : {0, -4}) {
    gaussHermiteGrid(g.theta.data(), g.weight.data(), count);
    normalGrid(g.theta.data(), g.weight.data(), count, 0.0f, 1.0f, 4.0f);
    betaGrid(g.theta.data(), g.weight.data(), count, 1.0f, 1.0f, 0.0f, 1.0f);
    normalRandomGrid(stream, seed, g.theta.data(), count, 0.0f, 1.0f);
    uniformRandomGrid(stream, seed, g.theta.data(), count, 0.0f, 1.0f);
  }
  EXPECT_EQ(g.theta[0], -99.0f);
  EXPECT_EQ(g.weight[0], -99.0f);
  EXPECT_EQ(seed, -5) << "no deviate may be drawn";
}

// Weights are normal densities at the points normalized to sum 1, so for
// points k sd from the mean they are exp(-k^2/2) / sum exp(-j^2/2).
TEST(NormalGrid, PointsSpanTheWidthWithNormalWeights) {
  struct Case {
    int n;
    float mean, sd, width;
    std::vector<double> theta;
    std::vector<float> weight;
  };
  const Case cases[] = {
      {9, 0.0f, 1.0f, 4.0f, {-4, -3, -2, -1, 0, 1, 2, 3, 4},
       {0.0001338306174147874f, 0.004431861452758312f, 0.053991127759218216f,
        0.2419714480638504f, 0.3989434838294983f, 0.2419714480638504f, 0.053991127759218216f,
        0.004431861452758312f, 0.0001338306174147874f}},
      {7, 2.0f, 0.5f, 3.0f, {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5},
       {0.004433047957718372f, 0.05400558188557625f, 0.24203622341156006f, 0.3990502655506134f,
        0.24203622341156006f, 0.05400558188557625f, 0.004433047957718372f}},
      // One point: no spacing exists; the point sits at the mean with all the weight.
      {1, 0.75f, 2.0f, 4.0f, {0.75}, {1.0f}},
  };
  for (const Case& c : cases) {
    Grid g(c.n);
    normalGrid(g.theta.data(), g.weight.data(), c.n, c.mean, c.sd, c.width);
    for (int i = 0; i < c.n; ++i) {
      EXPECT_EQ(g.theta[i], static_cast<float>(c.theta[i])) << c.n << " point " << i;
      EXPECT_FLOAT_EQ(g.weight[i], c.weight[i]) << c.n << " weight " << i;
    }
  }
}

TEST(BetaGrid, CellMidpointsWithBetaWeights) {
  // alpha = beta = 1: the uniform distribution, equal weights 1/n.
  Grid flat(5);
  betaGrid(flat.theta.data(), flat.weight.data(), 5, 1.0f, 1.0f, -2.0f, 3.0f);
  expectGrid(flat, {-1.5, -0.5, 0.5, 1.5, 2.5}, {0.2, 0.2, 0.2, 0.2, 0.2});
  // alpha = 2, beta = 3 on [0, 1]: weights proportional to x (1 - x)^2 at the
  // midpoints, 49 : 75 : 45 : 7 out of 176.
  Grid skew(4);
  betaGrid(skew.theta.data(), skew.weight.data(), 4, 2.0f, 3.0f, 0.0f, 1.0f);
  expectGrid(skew, {0.125, 0.375, 0.625, 0.875},
             {49.0 / 176.0, 75.0 / 176.0, 45.0 / 176.0, 7.0 / 176.0});
}

TEST(BetaFunctions, KnownValues) {
  struct Case { float x; double logGamma; };
  const Case cases[] = {{1.0f, 0.0},
                        {0.5f, 0.5723649429247004},   // ln sqrt(pi)
                        {2.5f, 0.2846828704729196},   // ln (3 sqrt(pi) / 4)
                        {5.0f, 3.1780538303479458},   // ln 24
                        {10.0f, 12.801827480081469}};  // ln 9!
  for (const Case& c : cases) EXPECT_NEAR(logGamma(c.x), c.logGamma, 1e-9) << c.x;
  EXPECT_NEAR(betaFunction(2.0f, 3.0f), 1.0 / 12.0, 1e-7);
  // Beta(2, 3) density 12 u (1 - u)^2 at u = 0.5 is 1.5; on [1, 3] it is halved.
  EXPECT_NEAR(betaDensity(2.0f, 2.0f, 3.0f, 1.0f, 3.0f), 0.75, 1e-6);
}

// Reference draws worked out from the generator's description by a separate
// implementation; the second grid continues the stream of the first.
TEST(RandomGrids, DrawFromOneStreamAndComeOutSorted) {
  RandomStream stream;
  int seed = -1000000000;
  std::vector<float> uniform(6), normal(5);
  uniformRandomGrid(stream, seed, uniform.data(), 6, -2.0f, 3.0f);
  normalRandomGrid(stream, seed, normal.data(), 5, 1.0f, 2.0f);
  // Drawn as -0.2134, 1.0511, -1.1758, -0.3142, -1.9699, -1.6869.
  const std::vector<float> expectedUniform = {-1.9698505401611328f, -1.6869456768035889f,
                                              -1.1757739782333374f, -0.314200758934021f,
                                              -0.21339644491672516f, 1.051095724105835f};
  // Drawn as 0.0392, 1.4969, 0.9502, -0.4081, 1.4995.
  const std::vector<float> expectedNormal = {-0.408089816570282f, 0.03920343518257141f,
                                             0.9502218961715698f, 1.4968749284744263f,
                                             1.4995309114456177f};
  EXPECT_EQ(uniform, expectedUniform);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(normal[i], expectedNormal[i]) << i;
}

}  // namespace
}  // namespace varnik
