// One line on a terminal that shows how far a long stage has got (done / total, the rate
// and the time left), written over itself in place. Only for a console that is a
// terminal: piped output keeps its lines as they are.
#pragma once

#include <string>

#include "platform/platform.h"

namespace varnik {

class ProgressLine {
public:
  // label names the stage ("Search"), unit what is counted ("starts"); seconds is a
  // steady clock (null: no rate and no time left).
  ProgressLine(TextOutput& console, std::string label, std::string unit, int total,
               double (*seconds)());

  // Shows that done of total are finished: redrawn at most every kRedrawSeconds, and
  // always for the first and the last.
  void update(int done);

  // The line's text for done of total after elapsed seconds (elapsed < 0: unknown).
  static std::string text(const std::string& label, const std::string& unit, int done,
                          int total, double elapsed);

private:
  static constexpr double kRedrawSeconds = 0.2;
  TextOutput& console_;
  std::string label_;
  std::string unit_;
  int total_;
  double (*seconds_)();
  double start_ = 0.0;
  double lastDraw_ = 0.0;
  bool drawn_ = false;
  std::size_t width_ = 0;  // of the text last drawn, to blank what a shorter one leaves
};

// Seconds of a steady clock, for rates.
double steadySeconds();

}  // namespace varnik
