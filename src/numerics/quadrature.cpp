#include "numerics/quadrature.h"

#include <cmath>
#include <vector>


namespace varnik {

namespace {

constexpr double kPiToMinusQuarter = 0.7511255444649425;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kMaxNewtonRounds = 50;
constexpr double kRootTolerance = 3e-14;

// Ascending exchange sort: every later value strictly smaller than the one at
// position i is swapped into position i.
void exchangeSort(std::vector<float>& values) {
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (values[j] < values[i]) {
        float kept = values[i];
        values[i] = values[j];
        values[j] = kept;
      }
    }
  }
}

}  // namespace

bool gaussHermiteGrid(float* theta, float* weight, int count) {
  if (count <= 0) return true;
  const int n = count;
  const int m = (n + 1) / 2;
  const double sqrtTwo = std::sqrt(2.0);
  const double sqrtPi = std::sqrt(kPi);
  // Roots come largest first: x_1 > x_2 > ...; the guesses need x_1, x_2 and x_(i-2).
  double root1 = 0.0, root2 = 0.0, rootBeforeLast = 0.0, rootLast = 0.0;
  double z = 0.0;
  for (int i = 1; i <= m; ++i) {
    if (i == 1) {
      z = std::sqrt(double(2 * n + 1)) - 1.85575 * std::pow(double(2 * n + 1), -0.16667);
    } else if (i == 2) {
      z = z - 1.14 * std::pow(double(n), 0.426) / z;
    } else if (i == 3) {
      z = 1.86 * z - 0.86 * root1;
    } else if (i == 4) {
      z = 1.91 * z - 0.91 * root2;
    } else {
      z = 2.0 * z - rootBeforeLast;
    }
    // Newton's method on the orthonormal Hermite recurrence.
    double pp = 0.0;
    bool converged = false;
    for (int round = 0; round < kMaxNewtonRounds && !converged; ++round) {
      double p1 = kPiToMinusQuarter;
      double p2 = 0.0;
      for (int j = 1; j <= n; ++j) {
        double p3 = p2;
        p2 = p1;
        p1 = z * std::sqrt(2.0 / j) * p2 - std::sqrt(double(j - 1) / j) * p3;
      }
      pp = std::sqrt(2.0 * n) * p2;
      double z1 = z;
      z = z1 - p1 / pp;
      converged = std::fabs(z - z1) <= kRootTolerance;
    }
    if (!converged) return false;

    // x_i = z sits at n - i in ascending order, x_(n+1-i) = -z at i - 1 (the
    // middle root of an odd rule is written twice and ends as -z).
    double w = 2.0 / (pp * pp);
    theta[n - i] = static_cast<float>(z * sqrtTwo);
    weight[n - i] = static_cast<float>(w / sqrtPi);
    theta[i - 1] = static_cast<float>(-z * sqrtTwo);
    weight[i - 1] = static_cast<float>(w / sqrtPi);

    if (i == 1) root1 = z;
    if (i == 2) root2 = z;
    rootBeforeLast = rootLast;
    rootLast = z;
  }
  return true;
}

void normalGrid(float* theta, float* weight, int count, float mean, float sd, float width) {
  if (count <= 0) return;
  if (count == 1) {
    // The spacing would divide by zero; one point carries the whole distribution.
    theta[0] = mean;
    weight[0] = 1.0f;
    return;
  }
  const double step = (double(width) / (count - 1)) * sd * 2.0;
  const double start = double(mean) - double(width) * sd;
  for (int i = 0; i < count; ++i) theta[i] = static_cast<float>(start + i * step);
  // The density is recomputed from the stored point in the second pass, so no
  // work array is needed and the value is the same.
  auto density = [&](int i) {
    double d = double(theta[i]) - mean;
    return std::exp(-0.5 * (d * d) / (double(sd) * sd)) / (double(sd) * std::sqrt(kTwoPi));
  };
  double total = 0.0;
  for (int i = 0; i < count; ++i) total = total + density(i) * step;
  for (int i = 0; i < count; ++i) weight[i] = static_cast<float>(density(i) / total * step);
}

void betaGrid(float* theta, float* weight, int count, float alpha, float beta, float lower,
              float upper) {
  if (count <= 0) return;
  const double step = (double(upper) - lower) / count;
  for (int i = 0; i < count; ++i) theta[i] = static_cast<float>(lower + (step * 0.5 + i * step));
  double total = 0.0;
  for (int i = 0; i < count; ++i) {
    total = total + betaDensity(theta[i], alpha, beta, lower, upper) * step;
  }
  for (int i = 0; i < count; ++i) {
    weight[i] =
        static_cast<float>(betaDensity(theta[i], alpha, beta, lower, upper) / total * step);
  }
}

void normalRandomGrid(RandomStream& stream, int& seed, float* theta, int count, float mean,
                      float sd) {
  if (count <= 0) return;
  std::vector<float> draws(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    draws[i] = static_cast<float>(stream.normalDeviate(seed) * sd + mean);
  }
  exchangeSort(draws);
  for (int i = 0; i < count; ++i) theta[i] = draws[i];
}

void uniformRandomGrid(RandomStream& stream, int& seed, float* theta, int count, float lower,
                       float upper) {
  if (count <= 0) return;
  const float range = static_cast<float>(double(upper) - lower);
  std::vector<float> draws(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    draws[i] = static_cast<float>(lower + stream.uniformDeviate(seed) * range);
  }
  exchangeSort(draws);
  for (int i = 0; i < count; ++i) theta[i] = draws[i];
}

double logGamma(float x) {
  static const double kCoefficients[6] = {76.18009172947146,     -86.50532032941678,
                                          24.01409824083091,     -1.231739572450155,
                                          0.001208650973866179, -5.395239384953e-06};
  const double xx = x;
  double t = xx + 5.5;
  t = t - (xx + 0.5) * std::log(t);
  double ser = 1.000000000190015;
  double y = xx;
  for (double c : kCoefficients) {
    y = y + 1.0;
    ser = ser + c / y;
  }
  return std::log(2.5066282746310007 * ser / xx) - t;
}

double betaFunction(float a, float b) {
  // ln B(a, b) = ln G(a) + (ln G(b) - ln G(a + b)), the bracket held as floats.
  float logGammaB = static_cast<float>(logGamma(b));
  float difference =
      static_cast<float>(logGammaB - logGamma(static_cast<float>(double(a) + b)));
  return std::exp(logGamma(a) + difference);
}

double betaDensity(float x, float alpha, float beta, float lower, float upper) {
  const float d = static_cast<float>(double(upper) - lower);
  return 1.0 / (betaFunction(alpha, beta) * d) * std::pow((double(upper) - x) / d, beta - 1.0) *
         std::pow((double(x) - lower) / d, alpha - 1.0);
}

}  // namespace varnik
