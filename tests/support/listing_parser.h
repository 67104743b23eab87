// Reading listings in tests: lines, the final summary, and a line-by-line
// comparison that names the first line that differs.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace varnik::testing {

// The lines of text without their line ends; a last line end adds no empty line.
std::vector<std::string> splitLines(const std::string& text);

// A gradient that vanishes at the minimum may come out as -0.000000; its sign is
// not part of the result, so such a column is written with a blank instead.
std::string withoutNegativeZeros(std::string text);

struct SummarySolution {
  double slope = 0.0;
  double intercept = 0.0;
};

// The rows of "===[Final Summary of Solutions by Methods]===" by their method
// label ("Mean/Mean", "Mean/Sigma", "Haebara", "Stocking-Lord"); empty when the
// listing has no summary.
std::map<std::string, SummarySolution> finalSummary(const std::string& listing);

// Success when actual equals expected byte for byte; otherwise the number and
// both texts of the first line that differs (or the line end that one of them lacks).
::testing::AssertionResult sameText(const std::string& actual, const std::string& expected);

}  // namespace varnik::testing
