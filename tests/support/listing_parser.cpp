/*
 * Text helpers that split, normalise and read program output so that tests can compare it. The
 * first three change layout only, while finalSummary turns the table rows into numbers keyed by
 * method label. sameText splits both texts with splitLines to report where they part. Nothing is
 * shared between calls.
 */
#include "support/listing_parser.h"

#include <cstdio>
#include <sstream>

namespace varnik::testing {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string withoutNegativeZeros(std::string text) {
  // The trailing blank belongs to the pattern, so -0.0000001 is left alone. Overwriting the sign
  // keeps the column width, and it breaks the match, so searching again from the same place moves
  // on.
  for (std::size_t at = text.find("-0.000000 "); at != std::string::npos;
       at = text.find("-0.000000 ", at)) {
    text[at] = ' ';
  }
  return text;
}

std::string unwrapped(std::string text) {
  const std::string joint = "\n          ";
  for (std::size_t at = text.find(joint); at != std::string::npos; at = text.find(joint, at)) {
    text.replace(at, joint.size(), " ");
  }
  return text;
}

std::map<std::string, SummarySolution> finalSummary(const std::string& listing) {
  std::map<std::string, SummarySolution> solutions;
  const std::size_t start = listing.find("===[Final Summary of Solutions by Methods]===");
  // Starting one past the heading keeps the search from finding the heading itself.
  if (start == std::string::npos) return solutions;
  // The summary is the last section but for the termcode guide, which has no such rows.
  const std::size_t end = listing.find("===[", start + 1);
  const std::string summary = listing.substr(start, end == std::string::npos ? end : end - start);
  for (const char* label : {"Mean/Mean", "Mean/Sigma", "Haebara", "Stocking-Lord"}) {
    // The line end in front ties the label to the start of a row, so the same words inside a line
    // do not count.
    const std::string row = std::string("\n") + label + " ";
    const std::size_t at = summary.find(row);
    if (at == std::string::npos) continue;
    SummarySolution solution;
    // A row without two readable numbers is left out of the map rather than reported as zeros.
    if (std::sscanf(summary.c_str() + at + row.size(), "%lf %lf", &solution.slope,
                    &solution.intercept) == 2) {
      solutions[label] = solution;
    }
  }
  return solutions;
}

::testing::AssertionResult sameText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const std::vector<std::string> a = splitLines(actual);
  const std::vector<std::string> e = splitLines(expected);
  for (std::size_t i = 0; i < a.size() || i < e.size(); ++i) {
    const bool hasActual = i < a.size();
    const bool hasExpected = i < e.size();
    if (hasActual && hasExpected && a[i] == e[i]) continue;
    return ::testing::AssertionFailure()
           << "line " << i + 1 << "\n  actual:   " << (hasActual ? "\"" + a[i] + "\"" : "(none)")
           << "\n  expected: " << (hasExpected ? "\"" + e[i] + "\"" : "(none)") << "\n"
           << a.size() << " lines against " << e.size() << " expected";
  }
  // Splitting drops line ends, so "a\n" and "a" both give one line and get this far; only the last
  // line end can differ.
  const bool actualEnds = !actual.empty() && actual.back() == '\n';
  return ::testing::AssertionFailure()
         << "the lines agree, but " << (actualEnds ? "only the actual text" : "only the expected text")
         << " ends with a line end";
}

}  // namespace varnik::testing
