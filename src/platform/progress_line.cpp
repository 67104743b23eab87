/*
 * Redraws one console line in place with the count, the rate and the time left. update() reads the
 * clock, has text() build the line, and keeps its width and time for the next call. Without a
 * clock the line shows the count alone.
 */
#include "platform/progress_line.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace varnik {

namespace {

std::string duration(double seconds) {
  char text[48];
  // Rounded up before the unit is chosen: 59.2 becomes 60 and shows as "1 min 00 s".
  const long long whole = static_cast<long long>(std::ceil(seconds));
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%lld s", whole);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole % 3600 / 60);
  }
  return text;
}

}  // namespace

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ProgressLine::ProgressLine(TextOutput& console, std::string label, std::string unit, int total,
                           double (*seconds)())
    : console_(console),
      label_(std::move(label)),
      unit_(std::move(unit)),
      total_(total),
      seconds_(seconds),
      start_(seconds != nullptr ? seconds() : 0.0) {}

std::string ProgressLine::text(const std::string& label, const std::string& unit, int done,
                               int total, double elapsed) {
  char text[200];
  std::snprintf(text, sizeof text, "%s: %d / %d %s", label.c_str(), done, total, unit.c_str());
  std::string line = text;
  if (elapsed > 0.0 && done > 0) {
    const double rate = done / elapsed;
    std::snprintf(text, sizeof text, rate >= 100.0 ? ", %.0f per s" : ", %.3g per s", rate);
    line += text;
    // With 50 of 200 done in 10 s the rate is 5 per s, so 150 / 5 gives 30 s left.
    if (done < total) line += ", about " + duration((total - done) / rate) + " left";
  }
  return line;
}

void ProgressLine::update(int done) {
  if (total_ <= 0) return;
  const double now = seconds_ != nullptr ? seconds_() : 0.0;
  // The first draw and a count that reaches total_ skip the wait, so the final state is shown.
  if (drawn_ && done < total_ && now - lastDraw_ < kRedrawSeconds) return;
  const std::string line =
      text(label_, unit_, done, total_, seconds_ != nullptr ? now - start_ : -1.0);
  std::string drawn = "\r" + line;
  // Spaces cover the tail of a longer previous line: after 40 characters, a line of 35 gets 5.
  if (line.size() < width_) drawn.append(width_ - line.size(), ' ');
  width_ = line.size();
  console_.put(drawn);
  console_.flush();
  lastDraw_ = now;
  drawn_ = true;
}

}  // namespace varnik
