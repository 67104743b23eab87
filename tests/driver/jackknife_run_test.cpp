// Whole runs with option JK: where the section goes, what it says for a search and for
// a single item, the table file beside the listing, and the same outputs on any number
// of threads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "support/listing_parser.h"
#include "support/run_harness.h"

namespace varnik::testing {
namespace {

// Without a newline in it, because OneItemHasNoReplicateAndASearchIsNotRepeated joins it directly
// to the text that has to follow.
const std::string kSectionHeading = "===[Jackknife Linking Errors over the Common Items]===";
// Expected only of a run whose control has LM. One test checks that it is absent without LM and
// another that it is present with it, so a change of wording shows up in the second.
const std::string kNoSearch = "\nThe replicates do not search for other local minima (option LM).";

// The listing rounds and the table does not, so the test goes from the table to the listing: it
// reads each row's numbers, prints them in the listing's format and looks for that text.
TEST(JackknifeRun, TheSectionFollowsTheFinalSummaryAndTheTableMatchesIt) {
  const std::string folder = makeTempFolder();
  std::string listing;
  const ProgramRun run = runControlText(folder, kSixDriftedItems + "JK items.tsv BY", &listing);
  ASSERT_EQ(run.status, 0) << run.console;
  const std::size_t summary = listing.find("===[Final Summary of Solutions by Methods]===");
  const std::size_t section = listing.find(kSectionHeading);
  const std::size_t guide = listing.find("===[How to Read a Termcode]===");
  ASSERT_NE(section, std::string::npos);
  // A summary that is not found gives npos, the largest size_t, so this comparison fails then too.
  EXPECT_LT(summary, section);
  EXPECT_LT(section, guide);
  EXPECT_EQ(listing.find(kNoSearch), std::string::npos);

  // Each table row holds the listing's replicate values to all their digits.
  const std::vector<std::string> rows = splitLines(readFile(folder + "/items.tsv"));
  // One header row and six items. The loop below indexes rows 1 to 6, so a wrong count has to stop
  // the test here.
  ASSERT_EQ(rows.size(), 7u);
  for (int j = 1; j <= 6; ++j) {
    const std::string& row = rows[static_cast<std::size_t>(j)];
    std::vector<std::string> columns;
    std::size_t start = 0;
    // Two tabs side by side give an empty column rather than none, so the later columns keep their
    // indices.
    for (std::size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1) {
      columns.push_back(row.substr(start, tab - start));
    }
    // The last column has no tab after it, so the loop ends before taking it.
    columns.push_back(row.substr(start));
    // item, then slope, intercept, status, move, typical move and flag of each method.
    ASSERT_EQ(columns.size(), 26u) << row;
    // Slope and intercept are columns 6m + 1 and 6m + 2: 1 and 2 for the first method, 19 and 20
    // for the fourth. Index 25, after the four blocks of six, is not read here.
    std::vector<double> values;
    for (int m = 0; m < 4; ++m) {
      for (int c = 1; c <= 2; ++c) {
        values.push_back(std::stod(columns[static_cast<std::size_t>(6 * m + c)]));
      }
    }
    std::string cells;
    for (double value : values) {
      char cell[16];
      // A value of 1.0712345 becomes "   1.071235": two spaces, then nine characters with six
      // decimals.
      std::snprintf(cell, sizeof cell, "  %9f", value);
      cells += cell;
    }
    char number[8];
    // The newline and the width of four tie the match to the start of a line, as in "\n   1".
    // Number and cells are searched for as one string, so all eight values have to stand in this
    // order on the item's own line.
    std::snprintf(number, sizeof number, "\n%4d", j);
    EXPECT_NE(listing.find(number + cells), std::string::npos) << row;
  }
}

TEST(JackknifeRun, OneItemHasNoReplicateAndASearchIsNotRepeated) {
  std::string listing;
  // With one common item, leaving it out leaves nothing to link, yet the run still ends with
  // status 0. The expected text runs from one heading to the next, which shows that no table
  // stands between them.
  ASSERT_EQ(runControlText(makeTempFolder(),
                           "MO DR NI 1 NE DI 1 0 0.2 OL DI 1.1 0.2 0.2 JK BY", &listing)
                .status,
            0);
  EXPECT_NE(listing.find(kSectionHeading +
                         "\n\nThere is no replicate: leaving out the only common item leaves no"
                         " item to link.\n\n===[How to Read a Termcode]==="),
            std::string::npos)
      << listing;

  ASSERT_EQ(runControlText(makeTempFolder(), kSixDriftedItems + "LM 1 0 / 5 0.5 0.001 NO JK BY", &listing)
                .status,
            0);
  EXPECT_NE(listing.find(kNoSearch), std::string::npos);
}

// The common items in the Old file's order, X9 on the New Form only.
TEST(JackknifeRun, RowsCarryTheIdentifiersOfTheCommonItems) {
  // The two files list the common items in different orders, so numbering by the New file would
  // put A2 first and fail. X9 stands between common items in the New file, which shows that it
  // takes no number.
  const std::string folder = makeTempFolder();
  writeFile(folder + "/new.txt", "A2 0.8 -0.4 0.2\nX9 1 0 0.1\nA1 1.2 -1.0 0.15\nB3 1.5 0.0 0.1\n");
  writeFile(folder + "/old.txt", "A1 1.10 -1.30 0.15\nB3 1.37 -0.18 0.1\nA2 0.72 -0.66 0.2\n");
  std::string listing;
  ASSERT_EQ(runControlText(folder, "MO DR NI 3 NE ID new.txt OL ID old.txt JK ids.tsv BY", &listing)
                .status,
            0);
  const std::string heading = "\nItem  ID   MM.Slope";
  EXPECT_NE(listing.find(heading), std::string::npos) << listing;
  const std::vector<std::string> rows = splitLines(readFile(folder + "/ids.tsv"));
  ASSERT_EQ(rows.size(), 4u);
  // rfind with position 0 can match only at index 0, so this tests how the row starts.
  EXPECT_EQ(rows[0].rfind("item\tid\tMM_slope\t", 0), 0u);
  const char* identifiers[] = {"A1", "B3", "A2"};
  for (int j = 1; j <= 3; ++j) {
    const std::string start = std::to_string(j) + "\t" + identifiers[j - 1] + "\t";
    EXPECT_EQ(rows[static_cast<std::size_t>(j)].rfind(start, 0), 0u) << rows[static_cast<std::size_t>(j)];
    // Three spaces and one digit fill the number's width of four, which holds for j below 10.
    EXPECT_NE(listing.find("\n   " + std::to_string(j) + "  " + identifiers[j - 1] + "   "),
              std::string::npos);
  }
}

// The results file's jackknife key holds the table's numbers unrounded, and a run
// without JK has no such key.
TEST(JackknifeRun, TheResultsFileHoldsTheJackknife) {
  const std::string folder = makeTempFolder();
  ASSERT_EQ(runControlText(folder, kSixDriftedItems + "JK items.tsv RF run.json BY").status, 0);
  const nlohmann::json results = nlohmann::json::parse(readFile(folder + "/run.json"));
  const nlohmann::json& jackknife = results.at("jackknife");
  // at() throws on a key that is not there, so each lookup also checks that the key exists.
  EXPECT_EQ(jackknife.at("commonItems"), 6);
  EXPECT_EQ(jackknife.at("tableFile"), "items.tsv");
  EXPECT_EQ(jackknife.at("methods").at("haebara").at("used"), 6);
  EXPECT_GT(jackknife.at("methods").at("stockingLord").at("seScale").get<double>(), 0.0);
  const std::vector<std::string> rows = splitLines(readFile(folder + "/items.tsv"));
  ASSERT_EQ(jackknife.at("items").size(), 6u);
  for (std::size_t j = 0; j < 6; ++j) {
    const nlohmann::json& item = jackknife.at("items")[j];
    // The item number counts from 1 and the array from 0. The table has a header row besides, so
    // array entry j belongs to rows[j + 1].
    EXPECT_EQ(item.at("item"), j + 1);
    // Without identifiers the key is still written, with null as its value.
    EXPECT_TRUE(item.at("id").is_null());
    const nlohmann::json& haebara = item.at("haebara");
    EXPECT_EQ(haebara.at("status"), "used");
    // Columns 13 and 18 of the table are HA_slope and HA_flag (item, then six columns for
    // each of MM and MS).
    auto column = [&](int wanted) {
      std::size_t start = 0;
      // Each pass steps past one tab, so column(0) is the item number and column(13) starts after
      // the thirteenth tab. The index has to be below the row's column count: npos + 1 wraps to 0
      // and would start again at the front of the row.
      for (int c = 0; c < wanted; ++c) start = rows[j + 1].find('\t', start) + 1;
      return rows[j + 1].substr(start, rows[j + 1].find('\t', start) - start);
    };
    // Compared without a tolerance: both texts have to read back as the same double, which a
    // rounded table would fail.
    EXPECT_EQ(haebara.at("A").get<double>(), std::stod(column(13)));
    EXPECT_EQ(haebara.at("flagged").get<bool>(), column(18) == "1");
  }
  // The warnings still close the file.
  const auto ordered = nlohmann::ordered_json::parse(readFile(folder + "/run.json"));
  // The order is read through ordered_json because nlohmann::json sorts its keys, and there
  // "warnings" could come last by the alphabet alone.
  EXPECT_EQ(std::prev(ordered.end()).key(), "warnings");
  EXPECT_EQ(std::prev(ordered.end(), 2).key(), "jackknife");

  // Run in the same folder under the same name, so the check passes only if the earlier results
  // file is replaced.
  ASSERT_EQ(runControlText(folder, kSixDriftedItems + "RF run.json BY").status, 0);
  EXPECT_FALSE(nlohmann::json::parse(readFile(folder + "/run.json")).contains("jackknife"));
}

// The control text is the same for both runs and only the thread setting differs. Each run has its
// own folder, so neither can read what the other wrote, and the run on one thread is the
// reference.
TEST(JackknifeRun, ParallelOutputsAreTheSameOnOneAndThreeThreads) {
  const std::string control = kSixDriftedItems + "JK items.tsv BY";
  std::string listings[2];
  std::string tables[2];
  const char* threads[] = {"1", "3"};
  for (int t = 0; t < 2; ++t) {
    const std::string folder = makeTempFolder();
    writeFile(folder + "/run.inp", control);
    const ProgramRun run = runProgramIn(folder, {"run.inp"}, "", 1000000000LL, threads[t]);
    ASSERT_EQ(run.status, 0) << run.console;
    listings[t] = readFile(folder + "/run.inp.out");
    tables[t] = readFile(folder + "/items.tsv");
  }
  EXPECT_TRUE(sameText(listings[1], listings[0]));
  EXPECT_EQ(tables[1], tables[0]);
}

// JS puts the median screen beside Flag in the listing, the table and the results file,
// and changes nothing else.
TEST(JackknifeRun, JSAddsTheMedianScreenBesideTheFlag) {
  const std::string folder = makeTempFolder();
  std::string plain;
  std::string screened;
  ASSERT_EQ(runControlText(folder, kSixDriftedItems + "JK items.tsv RF run.json BY", &plain).status, 0);
  // Read before the second run, which writes its own table under the same name.
  const std::string plainTable = readFile(folder + "/items.tsv");
  ASSERT_EQ(runControlText(folder, kSixDriftedItems + "JK items.tsv RF run.json JS BY", &screened).status, 0);
  // The newline at the end shows that Median is the last column of the heading.
  EXPECT_NE(screened.find("   HA.Share  Flag         Median\n"), std::string::npos) << screened;
  EXPECT_NE(screened.find("\nMedian: the methods whose Move(j) exceeds c times the median"),
            std::string::npos);
  const std::vector<std::string> rows = splitLines(readFile(folder + "/items.tsv"));
  const std::vector<std::string> plainRows = splitLines(plainTable);
  ASSERT_EQ(rows.size(), plainRows.size());
  // The two new columns close the first method's block, before the second method's slope, so each
  // block grows from six columns to eight.
  EXPECT_NE(rows[0].find("\tMM_flag\tMM_median_move\tMM_median_flag\tMS_slope"), std::string::npos);
  const nlohmann::json results = nlohmann::json::parse(readFile(folder + "/run.json"));
  const nlohmann::json& first = results.at("jackknife").at("items")[0].at("haebara");
  EXPECT_TRUE(first.contains("medianMove"));
  EXPECT_TRUE(first.contains("medianFlagged"));
  // Without the two columns of each method, each row is the plain run's.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Row 0 is split and compared as well, so the column names are covered along with the values.
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (std::size_t tab; (tab = rows[r].find('\t', start)) != std::string::npos; start = tab + 1) {
      columns.push_back(rows[r].substr(start, tab - start));
    }
    columns.push_back(rows[r].substr(start));
    // One item column, four blocks of eight and one last column: eight more than the plain table's
    // 26.
    ASSERT_EQ(columns.size(), 34u);
    std::string kept = columns[0];
    for (int m = 0; m < 4; ++m) {
      // Columns 8m + 7 and 8m + 8 are passed over. For m = 2 this keeps 17 to 22 and drops 23 and
      // 24.
      for (int c = 1; c <= 6; ++c) kept += "\t" + columns[static_cast<std::size_t>(8 * m + c)];
    }
    // The blocks end at index 32, so 33 is the closing column, which is index 25 in the plain
    // table.
    kept += "\t" + columns[33];
    EXPECT_EQ(kept, plainRows[r]);
  }
}

// Five identified DR items, A1 and C4 in group P, B3 and C5 in group Q; A2 is in no group.
void writeGroupForms(const std::string& folder) {
  // A2 comes first here but third in the Old file, and neither group's items are neighbours in
  // either file, so a group cannot be mistaken for a run of adjacent rows.
  writeFile(folder + "/new.txt",
            "A2 0.8 -0.4 0.2\nA1 1.2 -1.0 0.15\nB3 1.5 0.0 0.1\nC4 1.0 0.5 0.2\nC5 0.9 1.1 0.15\n");
  writeFile(folder + "/old.txt",
            "A1 1.10 -1.30 0.15\nB3 1.37 -0.18 0.1\nA2 0.72 -0.66 0.2\nC4 0.90 0.95 0.20\n"
            "C5 0.83 1.03 0.15\n");
}

std::string finalSummary(const std::string& listing) {
  // Cuts from the heading to the blank line before the next one, or to the end of the listing if
  // none follows. If the heading is missing, substr throws, so two missing summaries cannot
  // compare as equal.
  const std::size_t start = listing.find("===[Final Summary of Solutions by Methods]===");
  return listing.substr(start, listing.find("\n\n===", start + 1) - start);
}

// Each group's replicate is the run without its items (EX), and EX naming a group leaves
// out all of them.
TEST(JackknifeRun, AGroupIsLeftOutWholeAsEXLeavesItsItemsOut) {
  // NI counts the items that are still linked after EX: 5 for the full run, 3 without a pair and 4
  // without A2.
  auto forms = [](int linked) {
    return "MO DR NI " + std::to_string(linked) +
           " NE ID new.txt OL ID old.txt IG P A1 C4 / IG Q B3 C5 / ";
  };
  const std::string folder = makeTempFolder();
  writeGroupForms(folder);
  std::string listing;
  ASSERT_EQ(runControlText(folder, forms(5) + "JK groups.tsv BY", &listing).status, 0);
  EXPECT_NE(listing.find("\nReplicate j links the forms without group j (of 3 groups of the 5 "
                         "common items,"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("\n  P: A1 C4\n  Q: B3 C5\n"), std::string::npos);
  const std::vector<std::string> rows = splitLines(readFile(folder + "/groups.tsv"));
  // A2 is in no group and counts as a group of its own, which makes three rows below the header.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].rfind("group\tname\titems\tMM_slope\t", 0), 0u);
  // Ordered by their first items in the Old file's order: A1, B3, A2.
  const char* starts[] = {"1\tP\tA1,C4\t", "2\tQ\tB3,C5\t", "3\tA2\tA2\t"};
  const char* left[] = {"A1 C4", "B3 C5", "A2"};
  const int linked[] = {3, 3, 4};
  for (int g = 0; g < 3; ++g) {
    SCOPED_TRACE(left[g]);
    const std::string& row = rows[static_cast<std::size_t>(g + 1)];
    ASSERT_EQ(row.rfind(starts[g], 0), 0u) << row;
    std::string without;
    // The replicate's reference is an ordinary run on the same two files, with the group's items
    // named one by one in EX.
    ASSERT_EQ(runControlText(folder, forms(linked[g]) + "EX " + left[g] + " / BY", &without).status, 0);
    const std::string summary = finalSummary(without);
    // Columns 4, 5 (MM), 10, 11 (MS), 16, 17 (HA), 22, 23 (SL) hold the replicate's A and B.
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (std::size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1) {
      columns.push_back(row.substr(start, tab - start));
    }
    const char* names[] = {"Mean/Mean      ", "Mean/Sigma     ", "Haebara        ", "Stocking-Lord  "};
    for (int m = 0; m < 4; ++m) {
      char line[64];
      // The indices count from 0, so they are one less than the columns named above: 3 and 4 for
      // Mean/Mean, 21 and 22 for Stocking-Lord. The names are padded to 15 characters, as the
      // summary prints them.
      std::snprintf(line, sizeof line, "\n%s%9f   %9f", names[m],
                    std::stod(columns[static_cast<std::size_t>(3 + 6 * m)]),
                    std::stod(columns[static_cast<std::size_t>(4 + 6 * m)]));
      EXPECT_NE(summary.find(line), std::string::npos) << line << summary;
    }
  }
  std::string byGroup;
  std::string byItems;
  ASSERT_EQ(runControlText(folder, forms(3) + "EX Q / BY", &byGroup).status, 0);
  ASSERT_EQ(runControlText(folder, forms(3) + "EX B3 C5 / BY", &byItems).status, 0);
  EXPECT_EQ(finalSummary(byGroup), finalSummary(byItems));
  // The listing names the items themselves and counts two, although EX was given only the group's
  // name.
  EXPECT_NE(byGroup.find("Left out by EX                        2  B3 C5"), std::string::npos);
}

}  // namespace
}  // namespace varnik::testing
