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

// The run's stream with the seed that carries its first generator's state
// between draws; the run starts it from a seed of zero or below taken from the clock.
struct RandomSource {
  RandomStream stream;
  int seed = 0;
  double uniform() { return stream.uniformDeviate(seed); }
};

}  // namespace varnik
