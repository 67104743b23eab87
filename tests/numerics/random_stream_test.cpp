#include "numerics/random_stream.h"

#include <gtest/gtest.h>

namespace varnik {
namespace {

// Reference values worked out from the generator's description by a separate
// implementation (integer arithmetic throughout, so uniform values are exact).
TEST(RandomStream, UniformDeviatesFromNegativeSeed) {
  RandomStream stream;
  int seed = -1000000000;
  const double expected[] = {0.35732070979301833, 0.6102191334909882, 0.16484520724594715,
                             0.33715985047565183, 0.006029898539437622};
  for (double e : expected) EXPECT_EQ(stream.uniformDeviate(seed), e);
  EXPECT_EQ(seed, 2122130996);
}

TEST(RandomStream, ZeroSeedIsTakenAsOne) {
  RandomStream stream;
  int seed = 0;
  EXPECT_EQ(stream.uniformDeviate(seed), 0.2853808990946861);
  EXPECT_EQ(seed, 1454538876);
  RandomStream fromMinusOne;
  int minusOne = -1;
  EXPECT_EQ(fromMinusOne.uniformDeviate(minusOne), 0.2853808990946861);
}

TEST(RandomStream, NormalDeviatesComeInPairs) {
  RandomStream stream;
  int seed = -1000000000;
  const double expected[] = {1.2348459341574571, -1.5985150292890722, -0.47395293542561884,
                             -0.975481773455367};
  for (double e : expected) EXPECT_DOUBLE_EQ(stream.normalDeviate(seed), e);

  // Both deviates of the first pair use the first two uniforms (the pair is
  // accepted at once); the spare draws none, so the next uniform is the third.
  RandomStream paired, plain;
  int pairedSeed = -1000000000, plainSeed = -1000000000;
  paired.normalDeviate(pairedSeed);
  paired.normalDeviate(pairedSeed);
  plain.uniformDeviate(plainSeed);
  plain.uniformDeviate(plainSeed);
  EXPECT_EQ(paired.uniformDeviate(pairedSeed), plain.uniformDeviate(plainSeed));
}

}  // namespace
}  // namespace varnik
