/*
 * Reads item parameters from flexMIRT, BILOG-MG, PARSCALE and CSV files into the SourceItem list
 * of a SourceFile. readSourceFile picks a reader by the file's format word; the reader pulls text
 * through a Lines object, which also holds the line number that error messages quote, converts
 * fields with numberOf and integerOf, and appends the finished items. Slope-intercept parameters
 * become thresholds or steps on the way, while a number taken over as it stands keeps its source
 * text beside it. The first malformed field ends the reading through failDataReading.
 */
#include "input/source_formats.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core/model_facts.h"
#include "core/run_error.h"
#include "input/control_reader.h"

namespace varnik {

namespace {

// sourceFormatOf hands out pointers to these rows; they stay valid because the table has static
// storage. The two-letter words are repeated as literals in readSourceFile, so a new row here also
// needs a branch there, or a file of that format would yield no items.
constexpr SourceFormat kFormats[] = {
    {"FX", "flexMIRT parameter file", 1.0f, true},
    {"BG", "BILOG-MG parameter file", 1.7f, false},
    {"PS", "PARSCALE parameter file", 1.7f, false},
    {"CS", "CSV table with a header row", 1.0f, true},
};

constexpr double kPi = 3.14159265358979323846;

// Empty text counts as blank. The set is wider than the one trimmed strips: nextFilled skips a
// line holding only a form feed, but trimmed would leave that character in a field.
bool isBlank(const std::string& text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f') return false;
  }
  return true;
}

// The two ends close in on each other, and the comparison of first and last stops them on text
// that is all blanks, so such text gives an empty string instead of running past the end.
std::string trimmed(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return text.substr(first, last - first);
}

// The lines of the open file, numbered from 1, without their CR before LF.
class Lines {
public:
  // Only references are kept, so the input and the SourceFile must outlive this object. The
  // readers append items to the same SourceFile meanwhile; only its name and format are read here.
  Lines(TextInput& input, const SourceFile& file) : input_(input), file_(file) {}
  bool next(std::string& line) {
    if (!input_.readLine(line)) return false;
    // Counted before the length check, so that the message names the line that is too long.
    ++number_;
    if (line.size() > kMaxLineLength) {
      failDataReading("Line " + std::to_string(number_) + " of " + fileText() + " has more than " +
                      std::to_string(kMaxLineLength) + " characters.");
    }
    // Removed only after the length check, so a CR counts toward the limit. The test for an empty
    // line is needed because back() is undefined on an empty string.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
  // The next line that is not blank; false at the end.
  bool nextFilled(std::string& line) {
    // Skipped blank lines still pass through next and are counted, so number() stays the line's
    // true position in the file.
    while (next(line)) {
      if (!isBlank(line)) return true;
    }
    return false;
  }
  // The line last read, or 0 before the first. A reader that needs an item's number after reading
  // further must save it, as readParscale does in its rows.
  int number() const { return number_; }
  std::string fileText() const { return "the item-parameter file " + file_.name; }

  // "Line 7, field 5 (slope a) of the item-parameter file new.prm: " + problem.
  [[noreturn]] void failField(int field, const std::string& name, const std::string& problem) const {
    failDataReading("Line " + std::to_string(number_) + ", field " + std::to_string(field) + " (" +
                    name + ") of " + fileText() + ": " + problem);
  }
  [[noreturn]] void failLine(const std::string& problem) const {
    failDataReading("Line " + std::to_string(number_) + " of " + fileText() + ": " + problem);
  }
  // Quotes the current line, so it suits only an item whose line was the last one read.
  [[noreturn]] void failItem(const std::string& identifier, const std::string& problem) const {
    failDataReading("Item " + identifier + " on line " + std::to_string(number_) + " of " +
                    fileText() + " " + problem);
  }
  // Chooses between two names only, because just the fixed-width readers call it: for FX and CS,
  // running out of lines is the normal end of the table.
  [[noreturn]] void failEnded(const std::string& expected) const {
    failDataReading("The " + std::string(file_.format == "BG" ? "BILOG-MG" : "PARSCALE") +
                    " file " + file_.name + " ended after line " + std::to_string(number_) +
                    ", where " + expected + " belongs.");
  }

private:
  TextInput& input_;
  const SourceFile& file_;
  int number_ = 0;
};

// A value of a field as a double within single-precision range (the store keeps floats).
double numberOf(const Lines& lines, const std::string& text, int field, const std::string& name) {
  double value = 0.0;
  // Tested apart from the parse, so that a missing value gets its own message instead of a quoted
  // empty text.
  if (text.empty()) lines.failField(field, name, "expected a number, but the field is empty.");
  if (!parseDoubleWord(text, value)) {
    lines.failField(field, name, "expected a number, but read " + quotedText(text) + ".");
  }
  // The value is still a double here: 1e39 parses well but exceeds FLT_MAX, about 3.4e38, and
  // could not be stored as a float.
  if (std::fabs(value) > static_cast<double>(FLT_MAX)) {
    lines.failField(field, name, quotedText(text) + " lies beyond the range of single-precision numbers.");
  }
  return value;
}

// Works on the value and not on the spelling, so 3.0 counts as 3. The limit of one million also
// keeps the cast to int within range.
int integerOf(const Lines& lines, const std::string& text, int field, const std::string& name) {
  const double value = numberOf(lines, text, field, name);
  if (value != std::floor(value) || std::fabs(value) > 1e6) {
    lines.failField(field, name, "expected a whole number, but read " + quotedText(text) + ".");
  }
  return static_cast<int>(value);
}

// Sets what is known before the numbers; values and texts start empty and are filled by add in the
// order of the model. That order is slope, threshold, asymptote for DR; slope, then boundaries or
// steps for GR and PC; all category slopes, then all intercepts for NR. DR items carry 1 as their
// number of categories.
SourceItem newItem(const std::string& identifier, int line, ModelKind model, int categories,
                   bool layoutLC) {
  SourceItem item;
  item.identifier = identifier;
  item.line = line;
  item.model = model;
  item.categories = categories;
  item.layoutLC = layoutLC;
  return item;
}

// Keeps values and texts the same length, so that one index serves both. The text is given when
// the number stands in the source as it is; a computed or assumed value goes in without one.
void add(SourceItem& item, double value, std::string text = "") {
  item.values.push_back(value);
  item.texts.push_back(std::move(text));
}

// A threshold of the slope-intercept form: -c / a.
double thresholdOf(const Lines& lines, const std::string& identifier, double intercept, double slope) {
  // The curve depends on a theta + c = a (theta - b), which gives b = -c/a: intercept 1.5 and
  // slope 0.5 make a threshold of -3. A zero slope would divide by zero, so it ends the reading.
  // The message quotes the current line, so call this before reading on.
  if (slope == 0.0) lines.failItem(identifier, "has slope 0, so its threshold -c/a is not defined.");
  return -intercept / slope;
}

// ---------------------------------------------------------------------------------------------
// FX: tab-delimited lines; 1 = an item, 0 = a group.

std::vector<std::string> tabFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // Empty fields between two tabs are kept, since the position decides a field's meaning. Only
    // those at the end are dropped below, so that trailing tabs do not upset the field count: 1,
    // A, empty, 5, empty becomes four fields.
    fields.push_back(trimmed(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  while (!fields.empty() && fields.back().empty()) fields.pop_back();
  return fields;
}

// The trend contrasts of a nominal item of K categories: row k (0 ... K-1), column j
// (1 ... K-1): k for j = 1, sin(pi (j - 1) k / (K - 1)) beyond.
// The angle is reduced to the first half-turn in integers first, so that the zeros and
// ones of the sine are exact (sin(pi) in double is 1.2e-16, which would turn an
// intercept of 0 into one of 1.2e-16).
double trendContrast(int k, int j, int categories) {
  if (j == 1) return k;
  // Angles are counted in units of pi / half, so a full turn is 2 * half. For k = 3, j = 2 and 5
  // categories, half is 4 and turn is 3; folding at the quarter-turn makes it 1, and the result is
  // sin(pi/4) = 0.7071, the same as sin(3 pi/4).
  const int half = categories - 1;  // pi
  int turn = ((j - 1) * k) % (2 * half);
  double sign = 1.0;
  if (turn >= half) {
    // The second half-turn repeats the first with the sign changed. For k = 3, j = 3 and 5
    // categories, turn is 6, which becomes 2 with sign -1; as 2 is half of 4, the next test but
    // one returns exactly -1.
    turn -= half;
    sign = -1.0;
  }
  if (turn == 0) return 0.0;
  if (2 * turn == half) return sign;
  if (2 * turn > half) turn = half - turn;  // sin(pi - x) = sin(x)
  return sign * std::sin(kPi * turn / half);
}

// Takes the items of reading.group only. A line is checked from left to right: type, group, model
// and categories must be settled before the number of fields can be judged, and that count must
// hold before the parameters are fetched by index.
void readFlexmirt(Lines& lines, SourceFile& file, const SourceReading& reading) {
  std::string line;
  int otherGroupItems = 0;
  while (lines.nextFilled(line)) {
    // The line is not blank, so at least one field is left after the trailing empty ones are
    // dropped, and f[0] exists.
    const std::vector<std::string> f = tabFields(line);
    if (f[0] == "0") continue;  // a group's line: its prior, not an item
    if (f[0] != "1") {
      lines.failField(1, "line type", "expected 1 for an item or 0 for a group, but read " +
                                          quotedText(f[0]) + ".");
    }
    if (f.size() < 6) {
      lines.failLine("an item line has at least 6 tab-separated fields (type, label, group, "
                     "factors, model, categories), but this one has " + std::to_string(f.size()) + ".");
    }
    const std::string& label = f[1];
    const int group = integerOf(lines, f[2], 3, "group");
    // Decided before the other fields are read, so an item of another group may have a model or
    // several factors that would be refused here. The count serves the message at the end.
    if (group != reading.group) {
      ++otherGroupItems;
      continue;
    }
    const int factors = integerOf(lines, f[3], 4, "number of factors");
    const int type = integerOf(lines, f[4], 5, "model");
    const int categories = integerOf(lines, f[5], 6, "number of categories");
    if (factors != 1) {
      lines.failItem(label, "has " + std::to_string(factors) +
                                " factors: VARNIK links unidimensional items only (1 factor).");
    }
    if (categories < 2) {
      lines.failField(6, "number of categories", "an item has at least 2 categories, but it is " +
                                                     f[5] + ".");
    }
    const int K = categories;
    // Six common fields, then those of the model. The 3PL adds logit, intercept and slope: 9.
    // Graded adds K-1 intercepts and the slope: 6 + K. Nominal adds two contrast types, the slope
    // and twice K-1 contrasts: 7 + 2K, so 15 for K = 4.
    std::size_t expected = 0;
    if (type == 1) {
      if (K != 2) lines.failItem(label, "is a 3PL item (model 1) with " + f[5] + " categories instead of 2.");
      expected = 9;
    } else if (type == 2) {
      expected = 6 + static_cast<std::size_t>(K);
    } else if (type == 3) {
      expected = 7 + 2 * static_cast<std::size_t>(K);
    } else {
      lines.failField(5, "model", "expected 1 (3PL), 2 (graded) or 3 (nominal), but read " +
                                      quotedText(f[4]) + ".");
    }
    // An exact match is asked for, which keeps all the indices used below inside f.
    if (f.size() != expected) {
      lines.failLine("item " + label + " (model " + f[4] + ", " + f[5] + " categories) takes " +
                     std::to_string(expected) + " fields, but the line has " + std::to_string(f.size()) + ".");
    }
    // Indices count from 0 but messages count fields from 1, hence the + 1.
    auto value = [&](std::size_t index, const std::string& name) {
      return numberOf(lines, f[index], static_cast<int>(index) + 1, name);
    };
    if (type == 1) {
      const double logitG = value(6, "logit of the asymptote");
      const double intercept = value(7, "intercept");
      const double slope = value(8, "slope");
      SourceItem item = newItem(label, lines.number(), ModelKind::DR, 1, false);
      add(item, slope, f[8]);
      add(item, thresholdOf(lines, label, intercept, slope));
      // The file gives the asymptote as a logit, so the logistic function takes it back to a
      // probability: a logit of -1.386 gives about 0.2. Being computed, it has no source text.
      add(item, 1.0 / (1.0 + std::exp(-logitG)));
      file.items.push_back(std::move(item));
      continue;
    }
    if (type == 2) {
      // The slope stands after the K-1 intercepts. With K = 4 the intercepts are f[6] to f[8] and
      // the slope is f[9]; it is read first because the thresholds need it.
      const std::size_t slopeField = 6 + static_cast<std::size_t>(K - 1);
      const double slope = value(slopeField, "slope");
      // A graded item with two categories has a single boundary, which is the two-parameter curve,
      // so it is stored as DR with an asymptote of 0.
      const bool dichotomous = K == 2;
      SourceItem item = newItem(label, lines.number(), dichotomous ? ModelKind::DR : ModelKind::GR,
                                dichotomous ? 1 : K, false);
      add(item, slope, f[slopeField]);
      for (int k = 1; k < K; ++k) {
        const double intercept = value(5 + static_cast<std::size_t>(k), "intercept " + std::to_string(k));
        add(item, thresholdOf(lines, label, intercept, slope));
      }
      if (dichotomous) add(item, 0.0);
      file.items.push_back(std::move(item));
      continue;
    }
    // Nominal: scoring contrasts, the slope, intercept contrasts.
    const std::size_t slopeField = 7 + static_cast<std::size_t>(K - 1);
    // With K = 4, f[6] is the scoring type, f[7] to f[9] the scoring contrasts, f[10] the slope,
    // f[11] the intercept type and f[12] to f[14] the intercept contrasts.
    const std::size_t interceptTypeField = slopeField + 1;
    const int scoringType = integerOf(lines, f[6], 7, "scoring-contrast type");
    const int interceptType = integerOf(lines, f[interceptTypeField],
                                        static_cast<int>(interceptTypeField) + 1, "intercept-contrast type");
    // The sums below use trendContrast, which fits type 0 alone; contrasts of another type would
    // give wrong scores without any sign of it.
    if (scoringType != 0 || interceptType != 0) {
      lines.failItem(label, "has " + std::string(scoringType != 0 ? "scoring" : "intercept") +
                                " contrasts of type " +
                                std::to_string(scoringType != 0 ? scoringType : interceptType) +
                                ": VARNIK reads nominal items with trend contrasts (type 0) only.");
    }
    // Indexed by contrast j from 1, so element 0 stays unused.
    std::vector<double> alpha(static_cast<std::size_t>(K));
    std::vector<double> gamma(static_cast<std::size_t>(K));
    bool partialCredit = true;
    for (int j = 1; j < K; ++j) {
      alpha[static_cast<std::size_t>(j)] = value(6 + static_cast<std::size_t>(j), "scoring contrast " + std::to_string(j));
      gamma[static_cast<std::size_t>(j)] = value(interceptTypeField + static_cast<std::size_t>(j), "intercept contrast " + std::to_string(j));
      // Scoring contrasts of exactly 1, 0, 0, ... give the scores 0, 1, 2, ..., which is the
      // partial credit model. One other value makes the item a general nominal one.
      partialCredit = partialCredit && alpha[static_cast<std::size_t>(j)] == (j == 1 ? 1.0 : 0.0);
    }
    const double slope = value(slopeField, "slope");
    // Category k's score s_k and intercept d_k: the contrasts' rows times alpha and gamma.
    std::vector<double> score(static_cast<std::size_t>(K));
    std::vector<double> intercept(static_cast<std::size_t>(K));
    // Row 0 of the contrasts is all zeros, so category 0 gets score 0 and intercept 0 and serves
    // as the reference for the others.
    for (int k = 0; k < K; ++k) {
      double s = 0.0;
      double d = 0.0;
      for (int j = 1; j < K; ++j) {
        s += trendContrast(k, j, K) * alpha[static_cast<std::size_t>(j)];
        d += trendContrast(k, j, K) * gamma[static_cast<std::size_t>(j)];
      }
      score[static_cast<std::size_t>(k)] = s;
      intercept[static_cast<std::size_t>(k)] = d;
    }
    // Stored as steps instead of category slopes. With slope 0.8 and intercepts 0, 0.4, 0.2 the
    // steps are (0 - 0.4)/0.8 = -0.5 and (0.4 - 0.2)/0.8 = 0.25.
    if (partialCredit) {
      // exp(k a theta + d_k): steps (d_{k-1} - d_k) / a.
      if (slope == 0.0) lines.failItem(label, "has slope 0, so its steps (d_{k-1} - d_k)/a are not defined.");
      SourceItem item = newItem(label, lines.number(), ModelKind::PC, K, false);
      add(item, slope, f[slopeField]);
      for (int k = 1; k < K; ++k) {
        add(item, (intercept[static_cast<std::size_t>(k - 1)] - intercept[static_cast<std::size_t>(k)]) / slope);
      }
      file.items.push_back(std::move(item));
      continue;
    }
    SourceItem item = newItem(label, lines.number(), ModelKind::NR, K, false);
    // The file has one slope and the scores; a nominal item is stored with a slope for each
    // category, the product of the two. A zero slope is no obstacle here, as nothing is divided by
    // it.
    for (int k = 0; k < K; ++k) add(item, slope * score[static_cast<std::size_t>(k)]);
    for (int k = 0; k < K; ++k) add(item, intercept[static_cast<std::size_t>(k)]);
    file.items.push_back(std::move(item));
  }
  // Not an error of form, but often a wrong group number, so the message says how many items of
  // other groups were passed over.
  if (file.items.empty()) {
    failDataReading("The flexMIRT file " + file.name + " has no items of group " +
                    std::to_string(reading.group) +
                    (otherGroupItems > 0 ? " (it has " + std::to_string(otherGroupItems) +
                                               " item lines of other groups; GP after the file name chooses the group)."
                                         : "."));
  }
}

// ---------------------------------------------------------------------------------------------
// CS: a header row, then one row per item.

struct CsvCell {
  std::string text;
  // Keeps the cell's text from being trimmed, and bars a second quoted part in the same cell.
  bool quoted = false;
};

// One row: fields split at separator outside double quotes; "" inside quotes is a quote.
std::vector<CsvCell> csvCells(const Lines& lines, const std::string& line, char separator) {
  // Starts with one cell, so even a row without a separator gives a field. Two flags steer the
  // loop: inQuotes makes separators plain text, and afterQuotes allows only blanks until the next
  // separator. The row "a ""b""",1 gives the cells a "b" and 1.
  std::vector<CsvCell> cells(1);
  bool inQuotes = false;
  bool afterQuotes = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Fetched anew for each character, because emplace_back may move the cells and leave an older
    // reference dangling.
    CsvCell& cell = cells.back();
    if (inQuotes) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cell.text.push_back('"');
        // Steps over the second quote of the pair, which would otherwise be taken for the closing
        // one.
        ++i;
      } else if (c == '"') {
        inQuotes = false;
        afterQuotes = true;
      } else {
        cell.text.push_back(c);
      }
    } else if (c == separator) {
      cells.emplace_back();
      afterQuotes = false;
    } else if (c == '"' && trimmed(cell.text).empty() && !cell.quoted) {
      // Drops blanks between the separator and the opening quote. A quote that follows other text
      // does not come here and is kept as an ordinary character.
      cell.text.clear();
      cell.quoted = true;
      inQuotes = true;
    } else if (afterQuotes) {
      if (c != ' ' && c != '\t') {
        lines.failField(static_cast<int>(cells.size()), "a quoted field",
                        "text follows the closing quote.");
      }
    } else {
      cell.text.push_back(c);
    }
  }
  // A quoted field cannot run on into the next line, since rows are read one line at a time.
  if (inQuotes) {
    lines.failField(static_cast<int>(cells.size()), "a quoted field", "the closing quote is missing.");
  }
  // Blanks inside quotes were written on purpose and stay; those around an unquoted cell go, so
  // that numbers and column names compare cleanly.
  for (CsvCell& cell : cells) {
    if (!cell.quoted) cell.text = trimmed(cell.text);
  }
  return cells;
}

// Column names the table may hold: "a", "b", "g", "u", "d", "model", or a stem and an index.
struct ColumnName {
  std::string stem;  // "a", "b", "c", "d", "ak", or the whole name
  int index = -1;    // -1: no index
};

// Splits off the digits at the end: b2 gives stem b and index 2, ak0 gives ak and 0, and model
// stays whole with index -1.
ColumnName parseColumnName(const std::string& name) {
  std::size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  ColumnName column;
  column.stem = name.substr(0, digits);
  // At most four digits are converted, so that stoi cannot overflow. A name with more keeps its
  // whole text as the stem and index -1, which readHeader then refuses.
  if (digits < name.size() && name.size() - digits <= 4) column.index = std::stoi(name.substr(digits));
  else if (digits < name.size()) column.stem = name;
  return column;
}

// The model of a row's model cell: VARNIK's words or mirt's item types.
ModelKind csvModel(const std::string& word, bool& rasch) {
  rasch = false;
  const ModelKind own = modelFromKeyword(word);
  // Only a word of two characters is accepted through modelFromKeyword; anything longer must be
  // one of mirt's names below.
  if (own != ModelKind::None && word.size() == 2) return own;
  if (word == "2PL" || word == "3PL") return ModelKind::DR;
  if (word == "graded") return ModelKind::GR;
  if (word == "gpcm") return ModelKind::PC;
  if (word == "nominal") return ModelKind::NR;
  if (word == "Rasch") {
    // Provisional: the row builders change a Rasch item to DR when it has a single difficulty (b)
    // or intercept (d). The flag also lets the slope be left out.
    rasch = true;
    return ModelKind::PC;
  }
  return ModelKind::None;
}

class CsvTable {
public:
  CsvTable(Lines& lines, SourceFile& file, const SourceReading& reading)
      : lines_(lines), file_(file), reading_(reading) {}

  // The order matters: the header line settles the separator, then the column names and the form,
  // and the rows are read by all three.
  void read() {
    std::string line;
    if (!lines_.nextFilled(line)) {
      failDataReading("The CSV file " + file_.name + " is empty: it needs a header row and one row per item.");
    }
    // One semicolon anywhere in the header makes it the separator for the whole table. Commas in
    // the cells are then free to be decimal commas, which number converts.
    separator_ = line.find(';') != std::string::npos ? ';' : ',';
    readHeader(line);
    while (lines_.nextFilled(line)) readRow(line);
    if (file_.items.empty()) failDataReading("The CSV file " + file_.name + " has a header row but no items.");
  }

private:
  void readHeader(const std::string& line) {
    const std::vector<CsvCell> cells = csvCells(lines_, line, separator_);
    names_.clear();
    for (const CsvCell& cell : cells) names_.push_back(cell.text);
    bool slopeIntercept = false;
    bool irt = false;
    // Starts at 1 because the first column is the item name, whatever its heading says.
    for (std::size_t i = 1; i < names_.size(); ++i) {
      const std::string& name = names_[i];
      const ColumnName column = parseColumnName(name);
      for (std::size_t h = 1; h < i; ++h) {
        // cell and fieldOf stop at the first column that matches, so the values of a second one
        // with the same name would be lost.
        if (names_[h] == name) {
          lines_.failField(static_cast<int>(i) + 1, "column name", "the column " + quotedText(name) +
                                                                       " is named twice.");
        }
      }
      if (name == "model") {
        modelColumn_ = static_cast<int>(i);
        continue;
      }
      const bool known =
          (column.index < 0 && (name == "a" || name == "b" || name == "g" || name == "u" || name == "d")) ||
          (column.index >= 0 && (column.stem == "a" || column.stem == "b" || column.stem == "c" ||
                                 column.stem == "d" || column.stem == "ak"));
      if (!known) {
        lines_.failField(static_cast<int>(i) + 1, "column name",
                         "the column " + quotedText(name) +
                             " is none the CSV reader knows: a, b, g, u, b1 ..., a1 ..., c1 ... "
                             "(IRT form) or a1, d, d1 ..., ak0 ..., d0 ... (slope-intercept form), and model.");
      }
      if (name == "d" || column.stem == "d" || column.stem == "ak") slopeIntercept = true;
      if (name == "b" || column.stem == "b" || column.stem == "c") irt = true;
      // countIndexed starts at 1 for these stems and looks for gaps above that only, so a value in
      // b0 or c0 would otherwise be passed over in silence.
      if ((column.stem == "b" || column.stem == "c") && column.index == 0) {
        lines_.failField(static_cast<int>(i) + 1, "column name",
                         "the column " + quotedText(name) + " is none the CSV reader knows: b and c count from 1.");
      }
    }
    // The form holds for the whole table, as readRow sends all rows to the same builder. The
    // columns a, a1, g and u leave it open; a header without b, c or d columns is read as the IRT
    // form.
    if (slopeIntercept && irt) {
      lines_.failLine("the header mixes the IRT form (b, b1 ..., c1 ...) with the slope-intercept "
                      "form (d, d1 ..., ak0 ...): write one form.");
    }
    slopeIntercept_ = slopeIntercept;
  }

  // The cell of column name in the row, or nullptr when the table has none or it is NA.
  const std::string* cell(const std::vector<CsvCell>& cells, const std::string& name) const {
    // cells must be as long as names_, which readRow checks before it calls anything that comes
    // here. The pointer leads into cells and is good only as long as that row is.
    for (std::size_t i = 1; i < names_.size(); ++i) {
      if (names_[i] != name) continue;
      const std::string& text = cells[i].text;
      if (text.empty() || text == "NA") return nullptr;
      return &text;
    }
    return nullptr;
  }

  // The position counted from 1 for messages, or 0 when the table lacks the column; 0 cannot be a
  // real answer, since the item name holds field 1.
  int fieldOf(const std::string& name) const {
    for (std::size_t i = 1; i < names_.size(); ++i) {
      if (names_[i] == name) return static_cast<int>(i) + 1;
    }
    return 0;
  }

  // A cell's number; its text with a decimal point (what TP writes back).
  double number(const std::vector<CsvCell>& cells, const std::string& name, std::string& text) const {
    // The cell must hold a value, since the pointer is used untested: callers first ask cell,
    // require or countIndexed.
    const std::string* found = cell(cells, name);
    text = *found;
    if (separator_ == ';') {
      for (char& c : text) {
        // With semicolons between the cells, 1,25 becomes 1.25 both for the parse and in the text
        // that is kept with the value.
        if (c == ',') c = '.';
      }
    }
    return numberOf(lines_, text, fieldOf(name), name);
  }

  // The indices present among stem0, stem1, ...: from first, without a gap.
  int countIndexed(const std::vector<CsvCell>& cells, const std::string& stem, int first,
                   const std::string& identifier) const {
    // Stops at the first index without a value, so a table may have more columns than a short item
    // fills.
    int count = 0;
    while (cell(cells, stem + std::to_string(first + count)) != nullptr) ++count;
    // A value beyond the stop means a gap. With b1, b2 and b4 filled and b3 NA, the count from 1
    // is 2, and b4 has an index of at least 3, so the item is refused instead of losing its last
    // boundary.
    for (std::size_t i = 1; i < names_.size(); ++i) {
      const ColumnName column = parseColumnName(names_[i]);
      if (column.stem == stem && column.index >= first + count && cell(cells, names_[i]) != nullptr) {
        lines_.failItem(identifier, "has a value in column " + names_[i] + " but none in column " + stem +
                                        std::to_string(first + count) + ".");
      }
    }
    return count;
  }

  void refuseOthers(const std::vector<CsvCell>& cells, const std::string& identifier,
                    const std::vector<std::string>& stems, const std::string& modelName) const {
    // Only filled cells count, so one table can hold items of several models with NA in the
    // columns that do not apply.
    for (std::size_t i = 1; i < names_.size(); ++i) {
      if (static_cast<int>(i) == modelColumn_ || cell(cells, names_[i]) == nullptr) continue;
      const ColumnName column = parseColumnName(names_[i]);
      bool belongs = false;
      for (const std::string& stem : stems) {
        // A stem admits the column of that very name and its indexed ones: a admits a, a1 and a2.
        // The stem a1 admits a1 alone, as parseColumnName never leaves a short index in a stem, so
        // a2, a second dimension, is refused.
        belongs = belongs || names_[i] == stem || (column.index >= 0 && column.stem == stem);
      }
      if (!belongs) {
        lines_.failItem(identifier, "has a value in column " + names_[i] + ", which " + modelName +
                                        " items do not have; write NA there.");
      }
    }
  }

  void readRow(const std::string& line) {
    const std::vector<CsvCell> cells = csvCells(lines_, line, separator_);
    // Everything after this indexes cells by header position, so the lengths must agree.
    if (cells.size() != names_.size()) {
      lines_.failLine("the row has " + std::to_string(cells.size()) + " fields, but the header has " +
                      std::to_string(names_.size()) + " (separator '" + std::string(1, separator_) + "').");
    }
    const std::string& identifier = cells[0].text;
    if (identifier.empty()) lines_.failField(1, "item name", "the item name is empty.");
    for (char c : identifier) {
      if (c == ' ' || c == '\t') {
        lines_.failField(1, "item name", "the name " + quotedText(identifier) +
                                             " holds white space: an identifier is one word, "
                                             "so that TP and ID lines can write it back.");
      }
    }
    bool rasch = false;
    // The run's model stands in only when the table has no model column; with one, an empty or
    // unknown word is an error and not a request for the default.
    ModelKind model = reading_.runModel;
    if (modelColumn_ > 0) {
      const std::string& word = cells[static_cast<std::size_t>(modelColumn_)].text;
      model = csvModel(word, rasch);
      if (model == ModelKind::None || model == ModelKind::MC) {
        lines_.failField(modelColumn_ + 1, "model",
                         "the model " + quotedText(word) +
                             " is none the CSV reader knows: DR, GR, PC or NR, or mirt's 2PL, 3PL, "
                             "graded, gpcm, nominal or Rasch.");
      }
    } else if (model == ModelKind::MC || model == ModelKind::None) {
      lines_.failLine("the CSV reader carries DR, GR, PC and NR items; without a model column the "
                      "run's model (MO) is taken, and it is none of them.");
    }
    SourceItem item = slopeIntercept_ ? slopeInterceptItem(cells, identifier, model, rasch)
                                      : irtItem(cells, identifier, model, rasch);
    file_.items.push_back(std::move(item));
  }

  void checkUpper(const std::vector<CsvCell>& cells, const std::string& identifier) const {
    std::string text;
    // An absent or NA u passes as 1. The comparison is exact, so 0.999 is refused too.
    if (cell(cells, "u") != nullptr && number(cells, "u", text) != 1.0) {
      lines_.failItem(identifier, "has an upper asymptote u = " + text +
                                      " (a 4PL item): VARNIK links items whose upper asymptote is 1.");
    }
  }

  // Tells two cases apart: a column the table lacks, and a cell without a value, where the field
  // can be named. After it returns, number may be called for that name.
  void require(const std::vector<CsvCell>& cells, const std::string& name, const std::string& identifier,
               const std::string& modelName) const {
    if (fieldOf(name) == 0) {
      lines_.failItem(identifier, "is a " + modelName + " item, but the table has no column " + name + ".");
    }
    if (cell(cells, name) == nullptr) {
      lines_.failField(fieldOf(name), name, "item " + identifier + " is a " + modelName +
                                                " item and needs this value, but the cell is NA or empty.");
    }
  }

  SourceItem irtItem(const std::vector<CsvCell>& cells, const std::string& identifier, ModelKind model,
                     bool rasch) {
    const int line = lines_.number();
    std::string text;
    // A value in b means one difficulty, so the Rasch item is dichotomous; with b1, b2, ...
    // instead it stays a partial credit item.
    if (rasch && cell(cells, "b") != nullptr) model = ModelKind::DR;
    if (model == ModelKind::DR) {
      refuseOthers(cells, identifier, {"a", "b", "g", "u"}, "DR");
      checkUpper(cells, identifier);
      SourceItem item = newItem(identifier, line, ModelKind::DR, 1, false);
      if (rasch && cell(cells, "a") == nullptr) {
        // A Rasch item has slope 1 by definition, so a missing one is filled in. One that is given
        // is used as it stands.
        add(item, 1.0, "1");
      } else {
        require(cells, "a", identifier, "DR");
        const double a = number(cells, "a", text);
        add(item, a, text);
      }
      require(cells, "b", identifier, "DR");
      const double b = number(cells, "b", text);
      add(item, b, text);
      if (cell(cells, "g") == nullptr) {
        add(item, 0.0);
      } else {
        const double g = number(cells, "g", text);
        add(item, g, text);
      }
      return item;
    }
    if (model == ModelKind::GR || model == ModelKind::PC) {
      const std::string modelName = model == ModelKind::GR ? "GR" : "PC";
      refuseOthers(cells, identifier, {"a", "b"}, modelName);
      const int boundaries = countIndexed(cells, "b", 1, identifier);
      // Nothing was counted, so b1 has no value and require must fail; it is called for its
      // message. The item made below thus has at least two categories.
      if (boundaries == 0) require(cells, "b1", identifier, modelName);
      SourceItem item = newItem(identifier, line, model, boundaries + 1, reading_.layoutLC);
      if (rasch && cell(cells, "a") == nullptr) {
        add(item, 1.0, "1");
      } else {
        require(cells, "a", identifier, modelName);
        const double a = number(cells, "a", text);
        add(item, a, text);
      }
      for (int k = 1; k <= boundaries; ++k) {
        const double b = number(cells, "b" + std::to_string(k), text);
        add(item, b, text);
      }
      return item;
    }
    // NR: category slopes a1 ... aK and intercepts c1 ... cK.
    refuseOthers(cells, identifier, {"a", "c"}, "NR");
    const int slopes = countIndexed(cells, "a", 1, identifier);
    const int intercepts = countIndexed(cells, "c", 1, identifier);
    // The two lists are counted apart, so a column missing from either shows up as unequal counts.
    if (slopes < 2 || slopes != intercepts) {
      lines_.failItem(identifier, "is an NR item with " + std::to_string(slopes) + " slopes (a1 ...) and " +
                                      std::to_string(intercepts) +
                                      " intercepts (c1 ...): it needs one of each for every category, at least 2.");
    }
    SourceItem item = newItem(identifier, line, ModelKind::NR, slopes, false);
    // The outer loop runs over the stems, which stores all slopes before the first intercept, the
    // same order as for nominal items from the other formats.
    for (const char* stem : {"a", "c"}) {
      for (int k = 1; k <= slopes; ++k) {
        const double v = number(cells, stem + std::to_string(k), text);
        add(item, v, text);
      }
    }
    return item;
  }

  SourceItem slopeInterceptItem(const std::vector<CsvCell>& cells, const std::string& identifier,
                                ModelKind model, bool rasch) {
    const int line = lines_.number();
    std::string text;
    // As in the IRT form, one plain intercept makes a Rasch item dichotomous. It must come before
    // modelName is set, so that messages name the final model.
    if (rasch && cell(cells, "d") != nullptr) model = ModelKind::DR;
    const std::string modelName = modelFacts(model).keyword;
    // The values of a Rasch item without a1; in all other cases require asks for the column and
    // both are overwritten.
    double slope = 1.0;
    std::string slopeText = "1";
    if (!(rasch && cell(cells, "a1") == nullptr)) {
      require(cells, "a1", identifier, modelName);
      slope = number(cells, "a1", slopeText);
    }
    if (model == ModelKind::DR) {
      refuseOthers(cells, identifier, {"a1", "d", "g", "u"}, "DR");
      checkUpper(cells, identifier);
      require(cells, "d", identifier, "DR");
      SourceItem item = newItem(identifier, line, ModelKind::DR, 1, false);
      add(item, slope, slopeText);
      add(item, thresholdOf(lines_, identifier, number(cells, "d", text), slope));
      if (cell(cells, "g") == nullptr) {
        add(item, 0.0);
      } else {
        const double g = number(cells, "g", text);
        add(item, g, text);
      }
      return item;
    }
    if (model == ModelKind::GR) {
      refuseOthers(cells, identifier, {"a1", "d"}, "GR");
      // refuseOthers admits d0 through the stem d, and countIndexed starts at 1, so neither would
      // notice a value here.
      if (cell(cells, "d0") != nullptr) {
        lines_.failItem(identifier, "is a GR item with a value in column d0: graded intercepts are d1 ... d(K-1).");
      }
      const int boundaries = countIndexed(cells, "d", 1, identifier);
      if (boundaries == 0) require(cells, "d1", identifier, "GR");
      SourceItem item = newItem(identifier, line, ModelKind::GR, boundaries + 1, reading_.layoutLC);
      add(item, slope, slopeText);
      for (int k = 1; k <= boundaries; ++k) {
        add(item, thresholdOf(lines_, identifier, number(cells, "d" + std::to_string(k), text), slope));
      }
      return item;
    }
    // PC and NR: category scores ak0 ... and intercepts d0 ..., indexed from 0.
    refuseOthers(cells, identifier, {"a1", "ak", "d"}, modelName);
    // Counted from 0, unlike the graded intercepts, so the count is the number of categories
    // itself and not one less.
    const int categories = countIndexed(cells, "d", 0, identifier);
    const int scores = countIndexed(cells, "ak", 0, identifier);
    if (categories < 2 || scores != categories) {
      lines_.failItem(identifier, "is a " + modelName + " item with " + std::to_string(scores) +
                                      " category scores (ak0 ...) and " + std::to_string(categories) +
                                      " intercepts (d0 ...): it needs one of each for every category, at least 2.");
    }
    std::vector<double> score;
    std::vector<double> intercept;
    for (int k = 0; k < categories; ++k) {
      score.push_back(number(cells, "ak" + std::to_string(k), text));
      intercept.push_back(number(cells, "d" + std::to_string(k), text));
    }
    if (model == ModelKind::PC) {
      for (int k = 0; k < categories; ++k) {
        // The step formula below holds only when category k scores k. Scores such as 0, 2, 3 need
        // a slope for each category, which the nominal form has.
        if (score[static_cast<std::size_t>(k)] != k) {
          lines_.failItem(identifier, "is a PC item whose category scores ak0 ... are not 0, 1, 2, ...: "
                                      "give it as a nominal item.");
        }
      }
      if (slope == 0.0) lines_.failItem(identifier, "has slope 0, so its steps (d_{k-1} - d_k)/a are not defined.");
      SourceItem item = newItem(identifier, line, ModelKind::PC, categories, reading_.layoutLC);
      add(item, slope, slopeText);
      for (int k = 1; k < categories; ++k) {
        add(item, (intercept[static_cast<std::size_t>(k - 1)] - intercept[static_cast<std::size_t>(k)]) / slope);
      }
      return item;
    }
    SourceItem item = newItem(identifier, line, ModelKind::NR, categories, false);
    // Products of two cells, so they carry no text, while the intercepts that follow keep theirs.
    for (int k = 0; k < categories; ++k) add(item, slope * score[static_cast<std::size_t>(k)]);
    for (int k = 0; k < categories; ++k) {
      // Called again for the text alone; the value was read in the loop above.
      number(cells, "d" + std::to_string(k), text);
      add(item, intercept[static_cast<std::size_t>(k)], text);
    }
    return item;
  }

  Lines& lines_;
  SourceFile& file_;
  const SourceReading& reading_;
  char separator_ = ',';
  std::vector<std::string> names_;
  int modelColumn_ = 0;  // 0: none (column 1 is the item name)
  bool slopeIntercept_ = false;
};

// ---------------------------------------------------------------------------------------------
// Fixed-width records: BG and PS.

// Columns first ... first + width - 1 (from 1) of the line, trimmed; the line must reach
// them, or the record is truncated.
std::string columns(const Lines& lines, const std::string& line, std::size_t first, std::size_t width,
                    int field, const std::string& name) {
  // Checked before substr, which would throw for a start beyond the end and quietly shorten a
  // field cut in the middle. A number missing its last digits would otherwise pass as a different
  // number.
  if (line.size() < first - 1 + width) {
    lines.failField(field, name, "the record is truncated: it ends at column " +
                                     std::to_string(line.size()) + ", but this field takes columns " +
                                     std::to_string(first) + " to " + std::to_string(first - 1 + width) + ".");
  }
  return trimmed(line.substr(first - 1, width));
}

void readBilog(Lines& lines, SourceFile& file) {
  std::string line;
  // Uses next and not nextFilled, because a header line may be blank and must still count as one
  // of the four.
  for (int header = 0; header < 4; ++header) {
    if (!lines.next(line)) lines.failEnded("one of its 4 header lines");
  }
  // Name A8, subtest A8, then 10-column fields: intercept, SE, slope, SE, threshold, SE,
  // dispersion, SE, lower asymptote, ...
  constexpr std::size_t kFirstNumber = 17;
  // Number fields start after 16 columns of names: the slope, field 3, begins at 17 + 20 = 37.
  // Messages also count the name and subtest, so it is reported as field 5. The lambda sees line
  // by reference and thus works on the record just read.
  auto field = [&](int numberField, const std::string& name) {
    const std::size_t first = kFirstNumber + 10 * static_cast<std::size_t>(numberField - 1);
    std::string text = columns(lines, line, first, 10, numberField + 2, name);
    return text;
  };
  while (lines.nextFilled(line)) {
    const std::string name = columns(lines, line, 1, 8, 1, "item name");
    if (name.empty()) lines.failField(1, "item name", "the item name (columns 1 to 8) is blank.");
    const std::string slope = field(3, "slope");
    const std::string threshold = field(5, "threshold");
    const std::string asymptote = field(9, "lower asymptote");
    SourceItem item = newItem(name, lines.number(), ModelKind::DR, 1, false);
    add(item, numberOf(lines, slope, 5, "slope"), slope);
    add(item, numberOf(lines, threshold, 7, "threshold"), threshold);
    add(item, numberOf(lines, asymptote, 11, "lower asymptote"), asymptote);
    file.items.push_back(std::move(item));
  }
  if (file.items.empty()) failDataReading("The BILOG-MG file " + file.name + " has no item records after its 4 header lines.");
}

// count F10 values from the lines that follow, 10 columns each, a line holding as many as
// it reaches.
std::vector<std::string> fixedValues(Lines& lines, int count, const std::string& what) {
  // Values left on the last line are dropped, so the next call begins on a fresh line.
  std::vector<std::string> values;
  std::string line;
  while (static_cast<int>(values.size()) < count) {
    if (!lines.nextFilled(line)) lines.failEnded(what);
    for (std::size_t first = 1; first <= line.size() && static_cast<int>(values.size()) < count; first += 10) {
      // The last value of a line may be narrower than 10 columns. Without the minimum, the width
      // would claim columns the line does not have.
      const std::size_t width = std::min<std::size_t>(10, line.size() - (first - 1));
      values.push_back(trimmed(line.substr(first - 1, width)));
    }
  }
  return values;
}

// The file is read strictly in order: titles, counts, block sizes, the GROUP line, then for each
// block its item lines, category parameters and standard errors. Later parts have no marks of
// their own, so a wrong count early on would make the reader take one kind of line for another.
void readParscale(Lines& lines, SourceFile& file, const SourceReading& reading) {
  std::string line;
  for (int title = 0; title < 2; ++title) {
    // Titles may be blank, so they are counted with next.
    if (!lines.next(line)) lines.failEnded("one of its 2 title lines");
  }
  if (!lines.next(line)) lines.failEnded("the line of counts (blocks, items, model code)");
  const int blocks = integerOf(lines, columns(lines, line, 9, 5, 2, "number of blocks"), 2, "number of blocks");
  const int itemCount = integerOf(lines, columns(lines, line, 14, 5, 3, "number of items"), 3, "number of items");
  const std::string codeText = columns(lines, line, 19, 5, 4, "model code");
  const int code = integerOf(lines, codeText, 4, "model code");
  if (blocks < 1 || itemCount < 1) lines.failLine("the file has no blocks or no items.");
  if (code < 1 || code % 2 == 0) {
    lines.failField(4, "model code",
                    "the model code " + codeText +
                        " is none VARNIK reads: odd codes below 5 (graded) and from 5 (partial credit) give "
                        "category parameters as deviations from the item's location; even codes are "
                        "described in more than one way and are refused.");
  }
  const bool graded = code < 5;
  // Block sizes, I5 each, 30 to a line.
  std::vector<int> sizes;
  int items = 0;
  while (static_cast<int>(sizes.size()) < blocks) {
    if (!lines.nextFilled(line)) lines.failEnded("the block sizes");
    // No more than 30 on a line and no more than are still missing: 40 blocks take 30 sizes from
    // the first line and 10 from the second.
    const std::size_t onLine = std::min<std::size_t>(30, static_cast<std::size_t>(blocks) - sizes.size());
    for (std::size_t i = 0; i < onLine; ++i) {
      const int field = static_cast<int>(i) + 1;
      // A line of 10 characters holds two sizes: at i = 2 the test 10 <= 10 ends it, and the outer
      // loop reads the next line. A line that stops inside a field does not end here but fails in
      // columns.
      if (line.size() <= 5 * i && i > 0) break;  // a short line wraps early
      const int size = integerOf(lines, columns(lines, line, 1 + 5 * i, 5, field, "block size"), field, "block size");
      if (size < 1) lines.failField(field, "block size", "a block holds at least one item.");
      sizes.push_back(size);
      items += size;
    }
  }
  // A cross-check of two separate statements in the file, made before the sizes are used to tell
  // item lines from category lines.
  if (items != itemCount) {
    lines.failLine("the " + std::to_string(blocks) + " block sizes add up to " + std::to_string(items) +
                   " items, but line 3 gives " + std::to_string(itemCount) + ".");
  }
  if (!lines.nextFilled(line)) lines.failEnded("the GROUP line");
  if (trimmed(line).compare(0, 5, "GROUP") != 0) lines.failLine("expected the GROUP line, but read " + quotedText(line) + ".");
  for (int block = 0; block < blocks; ++block) {
    struct Row {
      std::string name;
      int line;
      double slope, location, asymptote;
      std::string slopeText, locationText, asymptoteText;
    };
    // The items are held back because their category parameters come after them, once for the
    // whole block.
    std::vector<Row> rows;
    int categories = 0;
    for (int i = 0; i < sizes[static_cast<std::size_t>(block)]; ++i) {
      if (!lines.nextFilled(line)) lines.failEnded("an item line of block " + std::to_string(block + 1));
      Row row;
      const int count = integerOf(lines, columns(lines, line, 9, 5, 2, "number of categories"), 2, "number of categories");
      // The first item sets the number for its block; the others must agree, since they share one
      // set of category parameters.
      if (i == 0) categories = count;
      if (count < 2 || count != categories) {
        lines.failField(2, "number of categories", "the block's items have " + std::to_string(categories) +
                                                       " categories each (at least 2), but this one gives " +
                                                       std::to_string(count) + ".");
      }
      row.name = columns(lines, line, 14, 4, 3, "item name");
      if (row.name.empty()) lines.failField(3, "item name", "the item name (columns 14 to 17) is blank.");
      // Saved now, because the reader will be past this line when the item is built or refused.
      row.line = lines.number();
      row.slopeText = columns(lines, line, 18, 10, 4, "slope");
      row.locationText = columns(lines, line, 38, 10, 6, "location");
      row.asymptoteText = columns(lines, line, 58, 10, 8, "lower asymptote");
      row.slope = numberOf(lines, row.slopeText, 4, "slope");
      row.location = numberOf(lines, row.locationText, 6, "location");
      row.asymptote = numberOf(lines, row.asymptoteText, 8, "lower asymptote");
      rows.push_back(row);
    }
    const std::vector<std::string> categoryTexts =
        fixedValues(lines, categories, "the category parameters of block " + std::to_string(block + 1));
    std::vector<double> category;
    for (std::size_t k = 0; k < categoryTexts.size(); ++k) {
      category.push_back(numberOf(lines, categoryTexts[k], static_cast<int>(k) + 1, "category parameter " + std::to_string(k + 1)));
    }
    // Read only to move past them to the next block; the result is dropped and the texts are not
    // parsed as numbers.
    fixedValues(lines, categories, "the standard errors of block " + std::to_string(block + 1));
    // Graded: boundaries b - c_k from c_1 ... c_{K-1} (c_K is 0). Partial credit: steps
    // b - d_v from d_2 ... d_K (d_1 is 0).
    const std::size_t firstUsed = graded ? 0 : 1;
    for (const Row& row : rows) {
      auto difference = [&](std::size_t k, SourceItem& item) {
        const double c = category[firstUsed + k];
        // A deviation of 0 leaves the location unchanged, so its source text can be kept; a true
        // difference has none.
        if (c == 0.0) add(item, row.location, row.locationText);
        else add(item, row.location - c);
      };
      // Two categories and a lower asymptote make a 3PL item, with the single boundary or step as
      // its threshold. Without an asymptote, a two-category item stays GR or PC.
      if (categories == 2 && row.asymptote != 0.0) {
        SourceItem item = newItem(row.name, row.line, ModelKind::DR, 1, false);
        add(item, row.slope, row.slopeText);
        difference(0, item);
        add(item, row.asymptote, row.asymptoteText);
        file.items.push_back(std::move(item));
        continue;
      }
      if (row.asymptote != 0.0) {
        // Builds its own message with the saved line number, as Lines::failItem would quote the
        // last line of standard errors.
        failDataReading("Item " + row.name + " on line " + std::to_string(row.line) + " of the item-parameter file " +
                        file.name + " has " + std::to_string(categories) + " categories and a lower asymptote " +
                        row.asymptoteText + ": only a two-category item can have one (a 3PL item).");
      }
      SourceItem item = newItem(row.name, row.line, graded ? ModelKind::GR : ModelKind::PC, categories,
                                reading.layoutLC);
      add(item, row.slope, row.slopeText);
      // In this layout the location and the K-1 deviations are stored as read, with their texts,
      // so the item has one value more than in the other, where they are merged into K-1
      // differences.
      if (reading.layoutLC) {
        add(item, row.location, row.locationText);
        for (int k = 0; k + 1 < categories; ++k) {
          add(item, category[firstUsed + static_cast<std::size_t>(k)],
              categoryTexts[firstUsed + static_cast<std::size_t>(k)]);
        }
      } else {
        for (int k = 0; k + 1 < categories; ++k) difference(static_cast<std::size_t>(k), item);
      }
      file.items.push_back(std::move(item));
    }
  }
}

}  // namespace

// Bytes outside printable ASCII are shown as \xHH: raw, a no-break space would look like a
// blank and an escape sequence would act on the terminal.
std::string quotedText(const std::string& text) {
  // Counts bytes of the source text, before the escapes lengthen them, so a message stays of
  // moderate length even when a whole line is quoted.
  constexpr std::size_t kShown = 60;
  const bool cut = text.size() > kShown;
  std::string shown;
  for (char c : cut ? text.substr(0, kShown) : text) {
    // Where char is signed, a byte such as 0xA0 is negative and would be printed as more than two
    // hex digits; the cast gives \xA0.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    }
  }
  return "\"" + shown + (cut ? "...\"" : "\"");
}

const SourceFormat* sourceFormatOf(const std::string& keyword) {
  // Compares the exact word, capitals included; a null result tells the caller that the word names
  // no format.
  for (const SourceFormat& format : kFormats) {
    if (keyword == format.word) return &format;
  }
  return nullptr;
}

void readSourceFile(TextInput& input, SourceFile& file, const SourceReading& reading) {
  // One Lines object serves the whole file, so the numbering starts at 1 for each call.
  // file.format must hold one of the four words below: with another, nothing is read and no error
  // is raised.
  Lines lines(input, file);
  if (file.format == "FX") readFlexmirt(lines, file, reading);
  else if (file.format == "CS") CsvTable(lines, file, reading).read();
  else if (file.format == "BG") readBilog(lines, file);
  else if (file.format == "PS") readParscale(lines, file, reading);
}

}  // namespace varnik
