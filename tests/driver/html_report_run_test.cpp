// Whole runs with option HR: the echo, the page's sections for each kind of run, names
// refused, no page from a run that stops, and the same page on any number of threads.
// That the page renders is shown in a browser (scripts/browser_test.sh).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_harness.h"

namespace varnik::testing {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(HtmlReportRun, ThePageHoldsEverySectionOfTheRun) {
  struct Case {
    const char* name;
    std::string control;
    std::vector<std::string> sections;  // ids present
    std::vector<std::string> absent;
    std::size_t charts;
  };
  const std::string nominal = withOptions(exampleFile("nr_example.inp"), "HR page.html");
  const Case cases[] = {
      // TCC, slopes and locations, six item charts, two landscapes.
      {"DR", kSixDriftedItems + "HR page.html OP BY",
       {"summary", "differences", "tcc", "parameters", "items", "landscape"},
       {"id=\"jackknife\""}, 11},
      // Four replicate clouds besides.
      {"DR with JK", kSixDriftedItems + "HR page.html JK BY",
       {"summary", "tcc", "landscape", "jackknife"}, {"id=\"equating\""}, 15},
      // The conversion chart besides.
      {"DR with EQ", kSixDriftedItems + "HR page.html EQ BO HA SL BY", {"tcc", "equating"},
       {"id=\"jackknife\""}, 12},
      // No test characteristic curve, one landscape, five item charts.
      {"NR", nominal, {"summary", "parameters", "items", "landscape"},
       {"Test characteristic curves</title>", "id=\"jackknife\""}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder();
    std::string listing;
    const ProgramRun run = runControlText(folder, c.control, &listing);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(contains(listing, "\nHR page.html"));
    const std::string page = readFile(folder + "/page.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_TRUE(contains(page, "</html>\n"));
    for (const std::string& id : c.sections) {
      EXPECT_TRUE(contains(page, "<section id=\"" + id + "\">")) << id;
    }
    for (const std::string& part : c.absent) EXPECT_FALSE(contains(page, part)) << part;
    EXPECT_EQ(occurrences(page, "<svg "), c.charts);
    // Nothing is fetched: no script, no link, no source elsewhere.
    EXPECT_FALSE(contains(page, "<script"));
    EXPECT_FALSE(contains(page, " src="));
    EXPECT_FALSE(contains(page, " href="));
  }
  const std::string folder = makeTempFolder();
  std::string listing;
  ASSERT_EQ(runControlText(folder, kSixDriftedItems + "HR page.html OP BY", &listing).status, 0);
  EXPECT_TRUE(contains(listing, ". HR: ** The report with charts is saved in a file: < page.html > **"));
}

TEST(HtmlReportRun, ANameOfAnotherFileIsRefusedAndAStoppedRunWritesNoPage) {
  struct Case {
    const char* name;
    std::string options;
  };
  const Case cases[] = {
      {"the results file", "RF same.html HR same.html"},
      {"the results file after it", "HR same.html RF same.html"},
      {"the jackknife table", "JK same.html HR same.html"},
      {"the listing", "HR run.inp.out"},
      {"the control file", "HR run.inp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeTempFolder();
    const ProgramRun run = runControlText(folder, kSixDriftedItems + c.options + " BY");
    EXPECT_NE(run.status, 0);
    // RF may leave the results of the stopped run there, but never a page.
    if (fileExists(folder + "/same.html")) {
      EXPECT_FALSE(contains(readFile(folder + "/same.html"), "<html"));
    }
  }
  // An option read after HR stops the run: the page is not written.
  const std::string folder = makeTempFolder();
  const ProgramRun run = runControlText(folder, kSixDriftedItems + "HR page.html RS 0 BY");
  EXPECT_NE(run.status, 0);
  EXPECT_FALSE(fileExists(folder + "/page.html"));
}

TEST(HtmlReportRun, TheSamePageOnOneAndThreeThreads) {
  std::string pages[2];
  const char* threads[] = {"1", "3"};
  for (int t = 0; t < 2; ++t) {
    const std::string folder = makeTempFolder();
    writeFile(folder + "/run.inp", kSixDriftedItems + "HR page.html JK LM 1 0 / 8 0.5 0.001 NO BY");
    const ProgramRun run = runProgramIn(folder, {"run.inp"}, "", 1000000000LL, threads[t]);
    ASSERT_EQ(run.status, 0) << run.console;
    pages[t] = readFile(folder + "/page.html");
  }
  EXPECT_FALSE(pages[0].empty());
  EXPECT_EQ(pages[1], pages[0]);
}

}  // namespace
}  // namespace varnik::testing
