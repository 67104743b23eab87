// The jackknife's section of the listing and its per-item table file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/model_facts.h"
#include "linking/jackknife.h"

namespace varnik {

namespace {

// Names as the final summary gives them (15 columns wide); kMethodKeywords prefix the columns.
constexpr const char* kMethodNames[kLinkingMethodCount] = {"Mean/Mean      ", "Mean/Sigma     ",
                                                           "Haebara        ", "Stocking-Lord  "};

// Each marker is as wide as the "%9f" number it replaces.
constexpr const char* kUndefinedCell = "undefined";
constexpr const char* kOmittedCell = "  omitted";
// Fills the intercept cell beside kOmittedCell when the method could not be applied; an excluded
// replicate puts its termcode in that cell instead.
constexpr const char* kNotAppliedCell = "   n.appl";

// The format must give nine characters for a finite value, as "%9f" and "%9.6f" do for ordinary
// magnitudes, because the marker for NaN or infinity is printed nine wide and the columns line up
// only if both agree.
void putNumber(TextOutput& out, const char* format, double value) {
  if (std::isfinite(value)) {
    out.print(format, value);
  } else {
    out.print("%9s", kUndefinedCell);
  }
}

// Writes one method's line under the heading that listJackknife prints; the widths and gaps here
// and in that heading have to change together.
void putSummaryRow(TextOutput& out, int m, const MethodJackknife& method) {
  // A method not applied to all items is listed at (0, 0), as in the final summary.
  const LinkingSolution full = method.full.value_or(LinkingSolution{});
  out.print("\n%s%9f   %9f", kMethodNames[m], full.slope, full.intercept);
  // A standard error is NaN when fewer than two replicates count, and putNumber then shows it as
  // undefined.
  for (double error : {method.errorSlope, method.errorIntercept, method.errorScale}) {
    out.put("  ");
    putNumber(out, "%9f", error);
  }
  out.print("  %4d  %4d", method.used, method.leftOut);
}

// Every case writes 22 characters, two gaps of two and two cells of nine, which is also the width
// of a method's pair of headings. A new status needs the same width or the columns to its right
// shift.
void putReplicateCells(TextOutput& out, const Replicate& replicate) {
  switch (replicate.status) {
    case Replicate::Status::Used:
      out.print("  %9f  %9f", replicate.solution.slope, replicate.solution.intercept);
      break;
    case Replicate::Status::NotApplied:
      out.print("  %s  %s", kOmittedCell, kNotAppliedCell);
      break;
    case Replicate::Status::Excluded:
      // Right-aligned to nine characters, so "termc.3" gets two leading blanks and codes of up to
      // three digits fit. The temporary string lives until the print call has finished, which
      // keeps its c_str() valid.
      out.print("  %s  %9s", kOmittedCell, ("termc." + std::to_string(replicate.termCode)).c_str());
      break;
  }
}

// Joins the keywords of the methods that flag this replicate, in method order with single blanks,
// for example "MM HA"; the result is empty when none does. With median set it reads medianFlags
// instead of flags, which the caller asks for only when the median screen was run.
std::string flagText(const JackknifeResults& jackknife, std::size_t item, bool median = false) {
  std::string text;
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const MethodJackknife& method = jackknife.methods[m];
    // The test of defined comes first, so the flag vectors of a method without results are not
    // indexed.
    if (!method.defined || !(median ? method.medianFlags[item] : method.flags[item])) continue;
    if (!text.empty()) text += ' ';
    text += kMethodKeywords[m];
  }
  return text;
}

// "%.17g", or NA for a value that is not a number.
std::string tableNumber(double value) {
  // Infinities become NA too, not only NaN.
  if (!std::isfinite(value)) return "NA";
  // The longest "%.17g" text has 24 characters (sign, 17 digits, point and an exponent such as
  // e-308), so 40 leaves room for it and the terminating null.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Unlike the listing's cells, the table keeps the reason in one word without blanks, such as
// "termcode_3" for an excluded replicate.
std::string statusText(const Replicate& replicate) {
  switch (replicate.status) {
    case Replicate::Status::Used: return "used";
    case Replicate::Status::NotApplied: return "not_applied";
    case Replicate::Status::Excluded: break;
  }
  return "termcode_" + std::to_string(replicate.termCode);
}

}  // namespace

void listJackknife(const JackknifeResults& jackknife, bool searchGiven, TextOutput& out) {
  out.put("\n\n===[Jackknife Linking Errors over the Common Items]===\n");
  const bool grouped = !jackknife.groups.empty();
  const int count = jackknife.replicateCount();
  // Returns before any per-replicate vector is indexed; jackknifeTable uses the same limit and
  // then writes its heading only.
  if (count < 2) {
    out.print(grouped ? "\nThere is no replicate: leaving out the only group of common items (IG) leaves no item to link."
                      : "\nThere is no replicate: leaving out the only common item leaves no item to link.");
    return;
  }
  const char* unit = grouped ? "group" : "item";
  if (grouped) {
    out.print("\nReplicate j links the forms without group j (of %d groups of the %d common items,",
              count, jackknife.itemCount);
    out.put("\noption IG; an item of no group is a group of its own) by every method,");
  } else {
    out.print("\nReplicate j links the forms without common item j (of %d) by every method,",
              jackknife.itemCount);
  }
  if (jackknife.newtonStarts) {
    // Said only where it applies, so that smaller forms keep their listing.
    out.put("\nwith the same options; HA and SL from the method's solution above, moved by a");
    out.put("\nNewton step for the part left out, and minimized on from there unless the");
    out.put("\nminimizer's gradient test passes at once (forms of 100 common items or more).");
  } else {
    out.put("\nfrom the start point of the first solutions with the same options.");
  }
  if (searchGiven) out.put("\nThe replicates do not search for other local minima (option LM).");
  out.print("\nA replicate is left out when its method cannot be applied without the %s,", unit);
  out.put("\nor when its minimization ends with a termcode other than 1 or 2.");
  // For example, two replicates with slopes 1.0 and 1.2 have mean 1.1 and a sum of squares of
  // 0.02, so SE = sqrt(0.5 * 0.02) = 0.1.
  out.put("\nSE = sqrt((n - 1) / n * sum of (value - mean)^2 over the n replicates used);");
  out.put("\nSE.Scale is that of A * theta + B, as root mean square over the Old Form's grid.");
  out.put("\n\nMethod            Slope     Intercept  SE.Slope  SE.Intcpt   SE.Scale  Used  Left");
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    if (jackknife.methods[m].defined) putSummaryRow(out, m, jackknife.methods[m]);
  }

  // Only runs where a minimization ended without a minimum say how the restarts went.
  bool firstNote = true;
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const MethodJackknife& method = jackknife.methods[m];
    if (!method.defined || method.restarted == 0) continue;
    if (firstNote) out.put("\n");
    firstNote = false;
    // With restarted = 3 and restartedCounted = 2 the note reads "3 replicates ... were minimized
    // again", "2 then reached" and "1 is left out"; the last number is the difference of the two
    // counters.
    out.print("\n%s: %d replicate%s ended with a termcode other than 1 or 2 and %s minimized again",
              kMethodKeywords[m], method.restarted, method.restarted == 1 ? "" : "s",
              method.restarted == 1 ? "was" : "were");
    out.print("\n    from the method's solution above; %d then reached termcode 1 or 2 and count,",
              method.restartedCounted);
    out.print("\n    %d %s left out with the code of the second minimization.",
              method.restarted - method.restartedCounted,
              method.restarted - method.restartedCounted == 1 ? "is" : "are");
  }

  out.put(grouped ? "\n\n   [Replicates without One Group of Common Items]\n"
                  : "\n\n   [Replicates without One Common Item]\n");
  // With identifiers (group names), a column as wide as the longest of them follows the number.
  int identifierWidth = 0;
  // The width stays 0 when there are no identifiers, and the ID column is then dropped from both
  // the heading and the rows.
  if (grouped) {
    for (const ItemGroup& group : jackknife.groups) {
      identifierWidth = std::max(identifierWidth, static_cast<int>(group.name.size()));
    }
  } else {
    for (const std::string& identifier : jackknife.identifiers) {
      identifierWidth = std::max(identifierWidth, static_cast<int>(identifier.size()));
    }
  }
  out.put(grouped ? "\nGroup" : "\nItem");
  if (identifierWidth > 0) out.print("  %-*s", identifierWidth, grouped ? "Name" : "ID");
  if (grouped) out.put("  Items");
  // The headings skip undefined methods by the same test as the cells below, so each pair of cells
  // stands under its own method.
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    if (jackknife.methods[m].defined) out.print("   %s.Slope  %s.Intcpt", kMethodKeywords[m], kMethodKeywords[m]);
  }
  out.put(jackknife.medianScreen ? "   HA.Share  Flag         Median" : "   HA.Share  Flag");
  for (int j = 0; j < count; ++j) {
    const std::size_t item = static_cast<std::size_t>(j);
    if (grouped) {
      // The number is five wide to match "Group"; the item rows use four to match "Item".
      out.print("\n%5d  %-*s  %5zu", j + 1, identifierWidth, jackknife.groups[item].name.c_str(),
                jackknife.groups[item].items.size());
    } else {
      out.print("\n%4d", j + 1);
      if (identifierWidth > 0) out.print("  %-*s", identifierWidth, jackknife.identifiers[item].c_str());
    }
    for (const MethodJackknife& method : jackknife.methods) {
      if (method.defined) putReplicateCells(out, method.replicates[item]);
    }
    out.put("  ");
    // Read for every replicate whether or not the Haebara method is defined, so haebaraShares
    // needs one entry per replicate.
    putNumber(out, "%9.6f", jackknife.haebaraShares[item]);
    const std::string flags = flagText(jackknife, item);
    // Option JS: the median screen's methods in a column of their own after Flag's widest.
    const std::string medianFlags = jackknife.medianScreen ? flagText(jackknife, item, true) : "";
    // Flag's text is padded to 11 characters, the width of "MM MS HA SL", even when it is empty,
    // so that the median flags stay under their own heading. Without median flags nothing is
    // padded, and a row with no flags ends at its share.
    if (!medianFlags.empty()) {
      out.print("  %-11s  %s", flags.c_str(), medianFlags.c_str());
    } else if (!flags.empty()) {
      out.print("  %s", flags.c_str());
    }
  }
  if (grouped) {
    out.put("\n\nThe groups of more than one item:");
    for (const ItemGroup& group : jackknife.groups) {
      if (group.items.size() < 2) continue;
      out.print("\n  %s:", group.name.c_str());
      // Members are zero-based positions in identifiers, so a grouped result must carry the
      // identifiers of all common items.
      for (int member : group.items) {
        out.print(" %s", jackknife.identifiers[static_cast<std::size_t>(member)].c_str());
      }
    }
  }
  out.print("\n\nomitted n.appl: the method cannot be applied without the %s;", unit);
  out.print("\nomitted termc.N: the minimization without the %s ended with termcode N.", unit);
  out.print("\nHA.Share: the %s's part of the Haebara criterion at the Haebara solution.", unit);
  out.print("\nFlag: the methods whose scale moves, without the %s, by more than twice the", unit);
  out.put("\ntypical move of the other removals: Move(j) > 2 * root mean square of Dist(k)");
  out.put("\nover the other replicates k used, where Move(j) is the root mean square over the");
  out.put("\nOld Form's grid of (A(-j) * theta + B(-j)) - (A * theta + B), and Dist(k) the");
  out.put("\nsame for replicate k against the mean A and B of the replicates other than j");
  out.put("\n(a Move below 0.001 is never flagged).");
  // The remaining lines explain the Median column, which is printed only with the median screen.
  if (!jackknife.medianScreen) return;
  out.put("\nMedian: the methods whose Move(j) exceeds c times the median of Move(k) over the");
  // The factors are indexed by method, so the labels in the text must keep the order of the
  // methods.
  out.print("\nother replicates k used, c = %.2f (MM), %.2f (MS), %.2f (HA), %.2f (SL): as many",
            kMedianFlagFactors[0], kMedianFlagFactors[1], kMedianFlagFactors[2], kMedianFlagFactors[3]);
  out.put("\nclean items flagged as by Flag, but a second drifted item cannot hide the first.");
}

// Builds the heading and then one line per replicate. Both walk the methods in the same order with
// the same tests of defined and medianScreen; a column added to one must be added at the same
// place in the other, or the values slide under wrong names.
std::string jackknifeTable(const JackknifeResults& jackknife) {
  const bool identified = !jackknife.identifiers.empty();
  const bool grouped = !jackknife.groups.empty();
  std::string table = grouped ? "group\tname\titems" : identified ? "item\tid" : "item";
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    if (!jackknife.methods[m].defined) continue;
    for (const char* column : {"slope", "intercept", "status", "move", "typical_move", "flag"}) {
      table += std::string("\t") + kMethodKeywords[m] + "_" + column;
    }
    if (jackknife.medianScreen) {
      for (const char* column : {"median_move", "median_flag"}) {
        table += std::string("\t") + kMethodKeywords[m] + "_" + column;
      }
    }
  }
  table += "\tHA_share\n";
  const int count = jackknife.replicateCount();
  // With fewer than two replicates the loop body never runs and the table is its heading line
  // alone.
  for (int j = 0; count >= 2 && j < count; ++j) {
    const std::size_t item = static_cast<std::size_t>(j);
    table += std::to_string(j + 1);
    if (grouped) {
      // items: the identifiers of the group's items, separated by commas.
      table += "\t" + jackknife.groups[item].name + "\t";
      for (std::size_t k = 0; k < jackknife.groups[item].items.size(); ++k) {
        if (k > 0) table += ",";
        table += jackknife.identifiers[static_cast<std::size_t>(jackknife.groups[item].items[k])];
      }
    } else if (identified) {
      table += "\t" + jackknife.identifiers[item];
    }
    for (const MethodJackknife& method : jackknife.methods) {
      if (!method.defined) continue;
      const Replicate& replicate = method.replicates[item];
      // An excluded replicate still gives the slope and intercept where its minimization ended,
      // whereas the listing shows it as omitted. Readers of the table therefore have to check the
      // status column before using these values.
      const bool solved = replicate.status != Replicate::Status::NotApplied;
      table += "\t" + (solved ? tableNumber(replicate.solution.slope) : "NA");
      table += "\t" + (solved ? tableNumber(replicate.solution.intercept) : "NA");
      table += "\t" + statusText(replicate);
      table += "\t" + tableNumber(method.moves[item]);
      table += "\t" + tableNumber(method.typicalMoves[item]);
      // Flags are always 0 or 1, even in a row whose move is NA.
      table += method.flags[item] ? "\t1" : "\t0";
      if (jackknife.medianScreen) {
        table += "\t" + tableNumber(method.medianMoves[item]);
        table += method.medianFlags[item] ? "\t1" : "\t0";
      }
    }
    // The share closes the line after the last method's columns, as HA_share closes the heading.
    table += "\t" + tableNumber(jackknife.haebaraShares[item]) + "\n";
  }
  return table;
}

}  // namespace varnik
