// Reading listings in tests: the closing guide, lines, the final summary, and a
// line-by-line comparison that names the first line that differs.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace varnik::testing {

// The termcode guide that closes the listing of every completed run (no line end after it).
inline const char* const kTermCodeGuide =
    "\n\n===[How to Read a Termcode]===\n"
    "\nTermcode 1: Successful Execution! Terminated with gradient close to zero."
    "\n            The solution point is probably optimal."
    "\nTermcode 2: Probably Successful Execution! Terminated with stepsize small."
    "\n            The solution point is probably optimal."
    "\nTermcode 3: Probably Successful Execution! Lower point cannot be found."
    "\n            The solution point is probably optimal."
    "\nTermcode 4: Solutions are obtained since iteration limit has been exceeded."
    "\nTermcode 5: Too many large steps, function may be unbounded.";

// The lines of text without their line ends; a last line end adds no empty line.
std::vector<std::string> splitLines(const std::string& text);

// A gradient that vanishes at the minimum may come out as -0.000000; its sign is
// not part of the result, so such a column is written with a blank instead.
std::string withoutNegativeZeros(std::string text);

// Warning paragraphs on one line each: continuation lines ("\n" and ten blanks) joined to
// the line before with a blank, so a test names a warning's text without its wrap (the
// wrap is tested on its own).
std::string unwrapped(std::string text);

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
