// Whole runs of a jackknife on forms of 100 common items: the replicates started from
// the full solutions, and with JF from the start point; the listing says which, and
// the two agree within where minimizations stop.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

// 100 DR items; the Old Form is the New Form placed at A = 1.1, B = -0.2, every item
// moved a little so that each replicate moves.
std::string hundredItems() {
  std::string text = "MO DR NI 100\nNE DI\n";
  std::string old = "OL DI\n";
  char line[96];
  for (int j = 0; j < 100; ++j) {
    const double a = 0.6 + 0.012 * ((j * 37) % 100);
    const double b = -2.0 + 0.04 * ((j * 23) % 100);
    std::snprintf(line, sizeof line, "%.4f %.4f 0.15\n", a, b);
    text += line;
    const double drift = 0.02 * ((j % 5) - 2);
    std::snprintf(line, sizeof line, "%.4f %.4f 0.15\n", a / 1.1, 1.1 * b - 0.2 + drift);
    old += line;
  }
  return text + old;
}

const std::string kFromFull =
    "\nwith the same options; HA and SL from the method's solution above, moved by a"
    "\nNewton step for the part left out, and minimized on from there unless the"
    "\nminimizer's gradient test passes at once (forms of 100 common items or more).";
const std::string kFromStart = "\nfrom the start point of the first solutions with the same options.";

// The three errors of a method's row of the section's summary.
std::vector<double> errorsOf(const std::string& listing, const std::string& method) {
  const std::size_t section = listing.find("===[Jackknife Linking Errors");
  const std::size_t row = listing.find("\n" + method, section);
  std::istringstream in(listing.substr(row + 1 + method.size(), 80));
  double slope = 0.0;
  double intercept = 0.0;
  std::vector<double> errors(3, 0.0);
  in >> slope >> intercept >> errors[0] >> errors[1] >> errors[2];
  return errors;
}

TEST(NewtonJackknifeRun, ReplicatesFromTheFullSolutionsAgreeWithJFsFromTheStartPoint) {
  const std::string folder = makeTempFolder();
  std::string fast;
  std::string scratch;
  ASSERT_EQ(runControlText(folder, hundredItems() + "JK fast.tsv BY", &fast).status, 0);
  const ProgramRun run = runControlText(folder, hundredItems() + "JK scratch.tsv JF OP BY", &scratch);
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_NE(fast.find(kFromFull), std::string::npos);
  EXPECT_EQ(fast.find(kFromStart), std::string::npos);
  EXPECT_NE(scratch.find(kFromStart), std::string::npos);
  EXPECT_EQ(scratch.find(kFromFull), std::string::npos);
  EXPECT_NE(scratch.find("\nJF\n"), std::string::npos);  // the echo
  EXPECT_NE(scratch.find(". JF: ** The jackknife links every replicate from the start point **"),
            std::string::npos);

  // Every replicate's A and B within 1e-4 (the HA and SL columns 13, 14 and 19, 20).
  const std::vector<std::string> fastRows = splitLines(readFile(folder + "/fast.tsv"));
  const std::vector<std::string> scratchRows = splitLines(readFile(folder + "/scratch.tsv"));
  ASSERT_EQ(fastRows.size(), 101u);
  ASSERT_EQ(scratchRows.size(), 101u);
  const auto columnsOf = [](const std::string& row) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (std::size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1) {
      columns.push_back(row.substr(start, tab - start));
    }
    columns.push_back(row.substr(start));
    return columns;
  };
  for (std::size_t r = 1; r < fastRows.size(); ++r) {
    const std::vector<std::string> a = columnsOf(fastRows[r]);
    const std::vector<std::string> b = columnsOf(scratchRows[r]);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t c : {13u, 14u, 19u, 20u}) {
      EXPECT_NEAR(std::stod(a[c]), std::stod(b[c]), 1e-4) << "row " << r << " column " << c;
    }
    EXPECT_EQ(a[15], "used");
    EXPECT_EQ(a[21], "used");
  }
  for (const char* method : {"Haebara", "Stocking-Lord"}) {
    const std::vector<double> a = errorsOf(fast, method);
    const std::vector<double> b = errorsOf(scratch, method);
    for (int k = 0; k < 3; ++k) {
      EXPECT_GT(b[k], 0.0) << method;
      EXPECT_NEAR(a[k], b[k], 0.01 * b[k]) << method << " error " << k;
    }
  }
}

}  // namespace
}  // namespace varnik::testing
