// The run's one random stream: a combined multiplicative congruential generator
// with a 32-entry shuffle, and polar normal deviates drawn from it. Its users (the
// RN and RU grids in control-file order, then the local-minima search) share one
// RandomSource.
#pragma once

namespace varnik {

class RandomStream {
public:
  // A double in (0, 1). A seed of zero or below asks the stream to initialize itself;
  // afterwards seed carries the first generator's state between calls.
  double uniformDeviate(int& seed);
  // A standard normal deviate; every second call returns the spare of a pair.
  double normalDeviate(int& seed);

private:
  static constexpr int kTableSize = 32;

  int state2_ = 123456789;  // second generator
  int table_[kTableSize] = {};
  int last_ = 0;            // last output, also picks the next table entry
  bool haveSpare_ = false;
  double spare_ = 0.0;
};

// Largest seed option RS takes: the clock's seeds are the calendar time modulo
// 2147483647, so RS reaches each of them and nothing beyond.
constexpr int kMaxRandomSeed = 2147483646;

// The run's stream with the seed that carries its first generator's state
// between draws. Before the first draw seed holds minus the start seed (zero or
// below makes the stream initialize itself); afterwards it is the state, above zero.
struct RandomSource {
  RandomStream stream;
  int seed = 0;
  // The positive seed the stream starts from: RS with it repeats every draw.
  int startSeed = 1;

  // The clock's seed, the calendar time modulo 2147483647 (0 starts the stream as 1 does).
  void seedFromClock(long long now) {
    seed = -static_cast<int>(now % 2147483647LL);
    startSeed = seed == 0 ? 1 : -seed;
  }
  // positiveSeed in 1 ... kMaxRandomSeed.
  void setSeed(int positiveSeed) {
    seed = -positiveSeed;
    startSeed = positiveSeed;
  }
  // True once a draw has been taken: a new seed could no longer repeat the run.
  bool started() const { return seed > 0; }
  double uniform() { return stream.uniformDeviate(seed); }
};

}  // namespace varnik
