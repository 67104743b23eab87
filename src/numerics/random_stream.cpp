/*
 * Each uniform draw steps two integer generators, the first in the caller's seed and the second in
 * the stream, then subtracts the second from a shuffled earlier output of the first. Normal
 * deviates consume uniforms in pairs, so both kinds of draw advance the same sequence. The first
 * draw needs a seed of zero or below, which fills the table later draws read.
 */
#include "numerics/random_stream.h"

#include <cmath>

namespace varnik {

namespace {

// Generator 1 and 2: modulus, multiplier and Schrage's quotient and remainder.
constexpr int kModulus1 = 2147483563;
constexpr int kMultiplier1 = 40014;
constexpr int kQuotient1 = 53668;
constexpr int kRemainder1 = 12211;
constexpr int kModulus2 = 2147483399;
constexpr int kMultiplier2 = 40692;
constexpr int kQuotient2 = 52774;
constexpr int kRemainder2 = 3791;
constexpr int kTableDivisor = 67108862;  // 1 + (kModulus1 - 1) / 32
constexpr double kOutputScale = 4.656613057391769e-10;  // 1 / kModulus1
constexpr double kLargestOutput = 0.99999988;            // keeps the result below 1
constexpr int kWarmUpSteps = 40;                          // 8 discarded, then 32 table entries

// state = multiplier x state mod modulus, without overflow (Schrage).
int schrageStep(int state, int multiplier, int quotient, int remainder, int modulus) {
  int k = state / quotient;
  state = multiplier * (state - k * quotient) - k * remainder;
  // With generator 1, state 53668 gives k = 1 and 0 - 12211; adding the modulus yields 2147471352,
  // which is 40014 x 53668.
  if (state < 0) state += modulus;
  return state;
}

}  // namespace

double RandomStream::uniformDeviate(int& seed) {
  if (seed <= 0) {
    seed = seed == 0 ? 1 : -seed;
    state2_ = seed;
    for (int j = kWarmUpSteps - 1; j >= 0; --j) {
      seed = schrageStep(seed, kMultiplier1, kQuotient1, kRemainder1, kModulus1);
      if (j < kTableSize) table_[j] = seed;
    }
    last_ = table_[0];
  }
  seed = schrageStep(seed, kMultiplier1, kQuotient1, kRemainder1, kModulus1);
  state2_ = schrageStep(state2_, kMultiplier2, kQuotient2, kRemainder2, kModulus2);
  // Once seeded, last_ lies in 1 to kModulus1 - 1, so even 2147483562 gives index 31.
  int j = last_ / kTableDivisor;
  last_ = table_[j] - state2_;
  table_[j] = seed;
  if (last_ < 1) last_ += kModulus1 - 1;
  double result = last_ * kOutputScale;
  return result > kLargestOutput ? kLargestOutput : result;
}

double RandomStream::normalDeviate(int& seed) {
  if (haveSpare_) {
    haveSpare_ = false;
    return spare_;
  }
  double a, b, rsq;
  do {
    a = 2.0 * uniformDeviate(seed) - 1.0;
    b = 2.0 * uniformDeviate(seed) - 1.0;
    rsq = b * b + a * a;
  } while (rsq >= 1.0 || rsq == 0.0);
  double fac = std::sqrt(-2.0 * std::log(rsq) / rsq);
  spare_ = a * fac;
  haveSpare_ = true;
  return b * fac;
}

}  // namespace varnik
