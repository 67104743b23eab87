/*
 * Turns finished equating results into two texts, a section of the listing and a tab-separated
 * table; no score is equated here. Both go through results.methods and write one row per raw
 * score, led by the true-score rows when a method has them and by the observed scores otherwise. A
 * method must therefore hold at least one of the two. Values that are missing or not finite come
 * out as words, through the same few cell helpers.
 */
#include "equating/equating_report.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <algorithm>
#include <string>

namespace varnik {

namespace {

// Indexed by the numeric value of LinkingMethod, so the order must be that of the enumerators.
constexpr const char* kNames[kLinkingMethodCount] = {"Mean/Mean", "Mean/Sigma", "Haebara",
                                                     "Stocking-Lord"};

// Text beyond 63 characters is cut; with "%.10f" that leaves room for a sign and 51 digits before
// the point.
std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A listing cell: the number, or a word for what is not finite or not there.
std::string cell(double value, const char* format, int width) {
  std::string text;
  // NaN and infinity are worded before any formatting, since the C library's spelling of them
  // differs between platforms.
  if (std::isnan(value)) {
    text = "NA";
  } else if (std::isinf(value)) {
    text = value < 0.0 ? "-inf" : "inf";
  } else {
    text = formatted(format, value);
  }
  // Pads on the left, so words line up with numbers: NA in width 6 gets four blanks. A longer text
  // is kept whole and pushes the rest of its row to the right.
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

// A file cell: R and most readers take NA, -Inf and Inf.
std::string fileCell(double value) {
  if (std::isnan(value)) return "NA";
  if (std::isinf(value)) return value < 0.0 ? "-Inf" : "Inf";
  return formatted("%.10f", value);
}

// An index past the end gives NaN, which both cell functions write as NA. An empty error vector
// thus needs no test of its own.
double entry(const std::vector<double>& values, std::size_t r) {
  return r < values.size() ? values[r] : std::nan("");
}

void listForms(const EquatingResults& results, TextOutput& out) {
  out.print("\n\nNew Form: %d items, raw scores %d to %d; Old Form: %d items, raw scores %d to %d.",
            results.newItems, results.newLowest, results.newHighest, results.oldItems,
            results.oldLowest, results.oldHighest);
  out.put(results.wholeForms
              ? "\nThe forms equated are the whole files (ID blocks): every item, those left out by EX included."
              : "\nThe forms equated are the linked items of the two blocks.");
  out.print("\nSum of the lower asymptotes of the DR items: New %.6f, Old %.6f.",
            results.newLowerAsymptotes, results.oldLowerAsymptotes);
  if (results.nominalItems) {
    out.put("\nNR categories are scored 0 ... K-1 in the order given: nominal categories have no"
            " order, so these scores are a convention.");
  }
}

// The heading and the rows test the same three flags in the same order; a column added to one must
// be added to the other.
void listTable(const EquatingResults& results, const MethodEquating& method, bool jackknife,
               TextOutput& out) {
  const bool ts = !method.trueScores.empty();
  const bool os = method.observed.has_value();
  // Each numeric heading is as wide as its cell plus the two blanks before it: Theta takes 12
  // characters for 2 + 10, SE takes 8 for 2 + 6.
  out.put("\n\n   Raw");
  if (ts) out.put("       Theta   True score");
  if (ts && jackknife) out.put("      SE");
  if (os) out.put("    Observed");
  if (os && jackknife) out.put("      SE");
  if (ts) out.put("  Rule");
  // With both kinds of score the observed values are joined by row index, not by score, so both
  // must start at the same raw score. With observed scores alone the label is counted up from the
  // lowest: for a lowest score of 2, row 3 is score 5.
  const std::size_t rows = ts ? method.trueScores.size() : method.observed->equated.size();
  for (std::size_t r = 0; r < rows; ++r) {
    const int score = ts ? method.trueScores[r].score : method.observed->newForm.lowest + static_cast<int>(r);
    out.print("\n%6d", score);
    if (ts) {
      const TrueScoreRow& row = method.trueScores[r];
      out.put("  " + cell(row.theta, "%.6f", 10) + "  " + cell(row.equated, "%.6f", 11));
      if (jackknife) out.put("  " + cell(entry(method.trueErrors, r), "%.4f", 6));
    }
    if (os) {
      out.put("  " + cell(entry(method.observed->equated, r), "%.6f", 10));
      if (jackknife) out.put("  " + cell(entry(method.observedErrors, r), "%.4f", 6));
    }
    if (ts) out.print("  %s", trueScoreRule(method.trueScores[r].kind));
  }
  if (ts) {
    out.put("\n\nTrue scores: theta on the Old scale solves TCC_New(theta) = raw score (Newton's method"
            "\nin a bracket, until a step is below 1e-12 (1 + |theta|)); the true score is TCC_Old(theta).");
    out.put("\nlow: at or below the New Form's lowest true score, Kolen and Brennan's line from (0, 0) to"
            "\n(sum c New, sum c Old), raw score x sum c Old / sum c New, as plink's ts.low; high: likewise"
            "\nabove the highest; limit: no finite theta gives the score, which takes the Old Form's limit.");
  }
  // The note quotes the first equated score, so the observed table must not be empty.
  if (os) {
    out.print("\nObserved scores: equipercentile equating of the synthetic distributions below,"
              "\npercentile rank P(x) = F(x-1) + f(x)/2. At raw score %d the formula gives %.6f; plink sets"
              "\nthe lowest score's equivalent to 0.",
              method.observed->newForm.lowest, method.observed->equated.front());
  }
  if (jackknife) {
    out.print("\nSE: the jackknife over the common items (%d replicates used): the error from the"
              "\nchoice of common items, not from the sampling of examinees in the calibrations.",
              method.replicatesUsed);
  }
  (void)results;
}

// Needs method.observed to hold a value; listEquating tests that before the call.
void listDistributions(const EquatingResults& results, const MethodEquating& method,
                       TextOutput& out) {
  const ObservedScoreTable& table = *method.observed;
  out.print("\n\nRaw-score distributions: population 1 = the New grid (ND) on the Old scale, population 2"
            "\n= the Old grid (OD), weights divided by their sums; synthetic = %g x population 1 + %g x"
            "\npopulation 2.",
            results.synthetic1, results.synthetic2);
  out.put("\n\n   Raw   New: pop. 1      pop. 2   synthetic   Old: pop. 1      pop. 2   synthetic");
  // The rows cover the scores of both forms. If New starts at 0 with 31 scores and Old at 2 with
  // 25, the ends are max(31, 27) - 1 = 30, and the rows run from 0 to 30.
  const int lowest = std::min(table.newForm.lowest, table.oldForm.lowest);
  const int highest =
      std::max(table.newForm.lowest + static_cast<int>(table.newForm.synthetic.size()),
               table.oldForm.lowest + static_cast<int>(table.oldForm.synthetic.size())) - 1;
  // Writes one form's half of a row. A score outside that form's range leaves blanks as wide as
  // the three columns, which keeps the other form in place: for a form starting at 2, score 1
  // gives s = -1. The range is tested on synthetic alone, so the two population vectors must be as
  // long.
  auto three = [&](const ScoreDistributions& d, int score) {
    const int s = score - d.lowest;
    if (s < 0 || s >= static_cast<int>(d.synthetic.size())) {
      out.put("                                    ");
      return;
    }
    const std::size_t at = static_cast<std::size_t>(s);
    out.print("  %10.8f  %10.8f  %10.8f", d.population1[at], d.population2[at], d.synthetic[at]);
  };
  for (int score = lowest; score <= highest; ++score) {
    out.print("\n%6d", score);
    out.put("  ");
    three(table.newForm, score);
    out.put("  ");
    three(table.oldForm, score);
  }
  out.put("\n\nMoments (New Form's synthetic distribution; Old raw: the Old Form's)");
  out.put("\n                        Mean          SD    Skewness    Kurtosis");
  // Moments that are not there drop their line instead of printing NA.
  auto line = [&](const char* label, const std::optional<ScoreMoments>& m) {
    if (!m) return;
    out.print("\n%-18s%12.6f%12.6f%12.6f%12.6f", label, m->mean, m->sd, m->skewness, m->kurtosis);
  };
  line("New raw score", method.newMoments);
  line("Observed equated", method.observedMoments);
  line("True equated", method.trueMoments);
  line("Old raw score", method.oldMoments);
}

}  // namespace

const char* equatingMethodName(LinkingMethod method) { return kNames[static_cast<int>(method)]; }

// The listing and the table file share these words, and the notes under the listing's table
// explain low, high and limit by name, so a changed word must be changed there too.
const char* trueScoreRule(TrueScoreKind kind) {
  switch (kind) {
    case TrueScoreKind::Newton: return "newton";
    case TrueScoreKind::Low: return "low";
    case TrueScoreKind::High: return "high";
    case TrueScoreKind::Limit: return "limit";
  }
  return "";
}

void listEquating(const EquatingResults& results, bool jackknife, TextOutput& listing,
                  WarningLog& warnings) {
  listing.put("\n\n===[Score Equating: New Form raw scores to Old Form equivalents]===");
  listForms(results, listing);
  // Methods without constants are reported ahead of the tables, so their absence below is already
  // explained.
  for (LinkingMethod method : results.notApplied) {
    warnings.write(listing,
                   "\n" + warningParagraph(std::string("EQ asks for the ") + equatingMethodName(method) +
                                           " constants, but that method has no solution in this run,"
                                           " so its equating tables are left out."));
  }
  for (const MethodEquating& method : results.methods) {
    listing.print("\n\n--- %s constants: A = %.6f, B = %.6f ---", equatingMethodName(method.method),
                  method.constants.slope, method.constants.intercept);
    listTable(results, method, jackknife, listing);
    if (method.observed) listDistributions(results, method, listing);
  }
}

// Every row must fill the ten columns of the heading, whatever the method lacks. There is no
// jackknife flag here: without errors the two error columns remain and hold NA. With no methods
// the result is the heading alone.
std::string equatingTable(const EquatingResults& results) {
  std::string text = "method\tA\tB\tscore\ttheta\ttrue\ttrue_se\trule\tobserved\tobserved_se\n";
  for (const MethodEquating& method : results.methods) {
    const bool ts = !method.trueScores.empty();
    const std::size_t rows = ts ? method.trueScores.size() : method.observed->equated.size();
    for (std::size_t r = 0; r < rows; ++r) {
      const int score = ts ? method.trueScores[r].score : method.observed->newForm.lowest + static_cast<int>(r);
      // The method's keyword and constants are repeated on each row, so a row can be read without
      // the ones before it.
      text += std::string(kMethodKeywords[static_cast<int>(method.method)]) + "\t" + fileCell(method.constants.slope) +
              "\t" + fileCell(method.constants.intercept) + "\t" + std::to_string(score);
      if (ts) {
        const TrueScoreRow& row = method.trueScores[r];
        text += "\t" + fileCell(row.theta) + "\t" + fileCell(row.equated) + "\t" +
                fileCell(entry(method.trueErrors, r)) + "\t" + trueScoreRule(row.kind);
      } else {
        // Stands for theta, true, true_se and rule; the count must match the branch above or the
        // observed columns shift.
        text += "\tNA\tNA\tNA\tNA";
      }
      if (method.observed) {
        text += "\t" + fileCell(entry(method.observed->equated, r)) + "\t" +
                fileCell(entry(method.observedErrors, r));
      } else {
        text += "\tNA\tNA";
      }
      text += "\n";
    }
  }
  return text;
}

}  // namespace varnik
