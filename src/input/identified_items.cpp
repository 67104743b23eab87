/*
 * Reads item-parameter files whose items carry identifiers, matches the items of two files by
 * those identifiers, and passes the linked ones on for storage. The readers fill SourceFile
 * objects in the reader's IdentifiedItems; the New Form file has to come before the Old Form file,
 * because reading the second one builds the common list. EX and IG check their words against that
 * list and collect names in RunOptions. Linking runs after these blocks: linkIdentifiedItems pairs
 * the two files through the parallel index lists newIndex and oldIndex, while linkFormBlocks does
 * the work for runs with FM blocks. A rule broken on the way ends the run through failDataReading,
 * with file and line where they are known.
 */
#include "input/identified_items.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/model_facts.h"
#include "core/run_error.h"
#include "input/control_reader.h"
#include "input/data_file.h"
#include "input/item_parameters.h"
#include "input/source_formats.h"

namespace varnik {

namespace {

// Identifiers found in only one file: the listing and the NI message show this many.
constexpr std::size_t kShownIdentifiers = 20;
// The listing's identifier lists wrap before this column.
constexpr std::size_t kListWidth = 78;

// A fixed set of six characters, so the split into words does not depend on the locale. Since '\r'
// is among them, one left at the end of a line is not taken as part of the last word.
bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// Printable ASCII other than the blank: a word of the control file can name it, and TP
// writes it back as one word.
bool isIdentifierCharacter(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  // Both bounds are exclusive: '!' (0x21) is the first character accepted and '~' (0x7E) the last,
  // so the blank, DEL and the bytes from 0x80 up are out.
  return byte > 0x20 && byte < 0x7F;
}

bool isIdentifier(const std::string& word) {
  // The empty word needs its own test, because all_of is true for an empty range.
  if (word.empty() || word.size() > kMaxIdentifierLength) return false;
  return std::all_of(word.begin(), word.end(), isIdentifierCharacter);
}

std::string quoted(const std::string& word) { return quotedText(word); }

std::string identifierRule() {
  // The text has no closing full stop: callers end it with "." or go on with ", and the list ends
  // with '/'."
  return "an identifier is 1 to " + std::to_string(kMaxIdentifierLength) +
         " printable ASCII characters other than white space";
}

// A line of white space only gives an empty vector. readItemLine takes words[0] without a test, so
// its caller has to skip such lines first.
std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isWhiteSpace(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isWhiteSpace(line[i])) ++i;
    // After trailing white space i stands at the end of the line and equals start, so no empty
    // word is added.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string fileText(const std::string& name) { return "the item-parameter file " + name; }

std::string hexByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// "3K + 2 values for K categories", "3 values": how many values items of the model have.
std::string valuesRule(ModelKind model, bool layoutLC) {
  const ModelFacts& facts = modelFacts(model);
  // The part of the count that does not grow with K. The LC layout adds one value, the item
  // location, so a model with 1 value beside its categories shows "+ 2" there.
  const int beside = facts.valuesBesideCategories + (layoutLC ? 1 : 0);
  std::string text = std::string("items of the ") + facts.keyword + " model";
  if (facts.hasParameterLayout) text += layoutLC ? " in the LC layout" : " in the IS layout";
  // Without category counts the number of values is fixed, so it is asked for with a category
  // count of 1 and no K appears in the text.
  if (!facts.readsCategoryCounts) return text + " have " + std::to_string(valuesPerItem(model, false, 1)) + " values";
  text += " have ";
  // A factor of 1 is left out: the text reads "K + 1 values", not "1K + 1 values".
  if (facts.valuesPerCategory != 1) text += std::to_string(facts.valuesPerCategory);
  text += "K";
  if (beside > 0) text += " + " + std::to_string(beside);
  return text + " values for K categories";
}

// A mixed run's line gives its item's model after the identifier.
ModelKind readModelWord(const std::vector<std::string>& words, int lineNumber,
                        const std::string& fileName) {
  const std::string rule = "in an MX run each line is \"identifier MODEL values\", MODEL one of"
                           " DR, GR, PC, NR and MC.";
  // The identifier alone is one word, so two words are needed before words[1] may be looked at.
  if (words.size() < 2) {
    failDataReading("Line " + std::to_string(lineNumber) + " of " + fileText(fileName) +
                    " gives no model after the identifier " + words[0] + ":\n" + rule);
  }
  const ModelKind model = modelFromKeyword(words[1]);
  if (model == ModelKind::None) {
    failDataReading("Line " + std::to_string(lineNumber) + " of " + fileText(fileName) +
                    " gives the item " + words[0] + " the model " + quoted(words[1]) +
                    ", which is no model:\n" + rule);
  }
  return model;
}

// Takes one line apart from left to right: identifier, model word if there is one, then numbers to
// the end of the line. The category count is not written on the line; it follows from how many
// numbers there are. The line must hold at least one word. The item returned may be of another
// model than the run's; sorting those out is left to readIdentifiedSource.
SourceItem readItemLine(const std::string& line, int lineNumber, const std::string& fileName,
                            ModelKind model, bool layoutLC) {
  std::vector<std::string> words = wordsOf(line);
  SourceItem item;
  item.line = lineNumber;
  if (!isIdentifier(words[0])) {
    failDataReading("Line " + std::to_string(lineNumber) + " of " + fileText(fileName) +
                    " begins with " + quoted(words[0]) + ", which is no item identifier:\n" +
                    identifierRule() + ".");
  }
  item.identifier = words[0];
  // Index of the first word that is a value: 1 after the identifier, 2 when a model word stands
  // between them.
  std::size_t first = 1;
  // A run of one model reads lines with a model word too (its other models are left out).
  const bool modelWord = model == ModelKind::MX ||
                         (words.size() >= 2 && modelFromKeyword(words[1]) != ModelKind::None);
  if (modelWord) {
    // model and layoutLC are this call's own copies, so a line's model word does not carry over to
    // the next line.
    model = readModelWord(words, lineNumber, fileName);
    // The layout word concerns the GR and PC lines.
    layoutLC = layoutLC && modelFacts(model).hasParameterLayout;
    first = 2;
  }
  item.model = model;
  item.layoutLC = layoutLC;
  item.values.reserve(words.size() - first);
  item.texts.reserve(words.size() - first);
  for (std::size_t w = first; w < words.size(); ++w) {
    float value = 0.0f;
    // Value numbers in the message count from 1 after the identifier and model: with first = 2,
    // the word at index 4 is value 3.
    if (!parseFloatWord(words[w], value)) {
      failDataReading("Expected a number for value " + std::to_string(w - first + 1) + " of item " +
                      identifiedItemPlace(item, fileName) + ", but read " + quoted(words[w]));
    }
    item.values.push_back(value);
    // texts[i] stays the spelling of values[i]; storedValues and storedTexts rely on the two lists
    // having the same length. The word is moved only here, after the message above can no longer
    // need it.
    item.texts.push_back(std::move(words[w]));
  }
  const int count = static_cast<int>(item.values.size());
  // Solves the model's value rule for K: under "3K + 2 values", 14 values give K = 4, while 13 fit
  // no whole K. A result of 0 stands for a count that does not fit and is refused below.
  item.categories = categoriesOfValueCount(model, layoutLC, count);
  if (item.categories == 0) {
    failDataReading("Item " + identifiedItemPlace(item, fileName) + " has " + std::to_string(count) +
                    (count == 1 ? " value" : " values") + ", but " + valuesRule(model, layoutLC) + ".");
  }
  return item;
}

// A line holds printable ASCII and white space only: a byte-order mark inside the file, a
// no-break space or an escape sequence would otherwise be quoted in a message as if it
// were ordinary text, and reach the terminal raw.
void requirePrintableLine(const std::string& line, int lineNumber, const std::string& fileName) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(line[i]);
    if ((byte > 0x20 && byte < 0x7F) || isWhiteSpace(line[i])) continue;
    char text[200];
    // Only the two numbers go through the fixed buffer; the file name, which may be long, is
    // joined as a string. The column counts bytes from 1, so a tab is one column.
    std::snprintf(text, sizeof text, "Line %d, column %zu of ", lineNumber, i + 1);
    failDataReading(text + fileText(fileName) + " holds the byte " + hexByte(byte) +
                    "; only printable ASCII characters can be read there. Save the file as plain"
                    " text and check that line.");
  }
}

// Every non-blank line of the read source (the ID file) in order; no identifier twice.
void readItemLines(TextInput& input, SourceFile& file, ModelKind model, bool layoutLC) {
  // Identifier to the line that gave it first, so that the message about a second one can name
  // both lines.
  std::unordered_map<std::string, int> lineOf;
  std::string line;
  int lineNumber = 0;
  while (input.readLine(line)) {
    // Blank lines are counted too, so the numbers in messages agree with those a text editor
    // shows.
    ++lineNumber;
    if (line.size() > kMaxLineLength) {
      failDataReading("Line " + std::to_string(lineNumber) + " of " + fileText(file.name) +
                      " has more than " + std::to_string(kMaxLineLength) + " characters.");
    }
    // Comes before the line is split, so that the messages of readItemLine quote printable words
    // only.
    requirePrintableLine(line, lineNumber, file.name);
    if (std::all_of(line.begin(), line.end(), isWhiteSpace)) continue;
    SourceItem item = readItemLine(line, lineNumber, file.name, model, layoutLC);
    // emplace leaves an entry that is already there untouched, so found->second is still the
    // earlier line when the insertion fails. Lines of models other than the run's take part in
    // this test, because they are set aside only after the whole file is read.
    auto [found, inserted] = lineOf.emplace(item.identifier, lineNumber);
    if (!inserted) {
      failDataReading("The identifier " + item.identifier + " is given twice in " +
                      fileText(file.name) + ": on line " + std::to_string(found->second) +
                      " and on line " + std::to_string(lineNumber) + ".");
    }
    file.items.push_back(std::move(item));
  }
}

std::unordered_set<std::string> identifiersOf(const SourceFile& file) {
  std::unordered_set<std::string> identifiers;
  for (const SourceItem& item : file.items) identifiers.insert(item.identifier);
  return identifiers;
}

// Walks the file's own items and uses the set for lookups only, so the result keeps the order of
// the file and the cost grows with the two lengths, not with their product.
std::vector<std::string> onlyIn(const SourceFile& file, const SourceFile& other) {
  const std::unordered_set<std::string> others = identifiersOf(other);
  std::vector<std::string> only;
  for (const SourceItem& item : file.items) {
    if (others.count(item.identifier) == 0) only.push_back(item.identifier);
  }
  return only;
}

// The first kShownIdentifiers of the list, then "and N more"; lines break before
// kListWidth and go on at indent.
std::string identifierList(const std::vector<std::string>& identifiers, std::size_t column,
                           std::size_t indent) {
  std::vector<std::string> words(identifiers.begin(),
                                 identifiers.begin() + std::min(identifiers.size(), kShownIdentifiers));
  if (identifiers.size() > kShownIdentifiers) {
    // The closing phrase is added as one word, so a line break cannot fall inside it.
    words.push_back("and " + std::to_string(identifiers.size() - kShownIdentifiers) + " more");
  }
  std::string text;
  for (const std::string& word : words) {
    // The 1 is the blank before the word: at column 61 a word of 16 characters ends at 78 and
    // stays, one of 17 moves to a new line. A line that has no word yet is not broken, so a word
    // too long for the width stands on a line of its own instead of causing empty ones.
    if (column > indent && column + 1 + word.size() > kListWidth) {
      text += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (!text.empty() || column > indent) {
      // The first word gets a blank only when the caller starts beyond the indent, as
      // failItemCount does after its label. listMatching starts at the indent itself and has
      // written its own blanks.
      text += " ";
      ++column;
    }
    text += word;
    column += word.size();
  }
  return text;
}

// How a calibration program's file was read, for the listing and the results file.
SourceFileReading sourceReading(const SourceFile& file, const char* form, float runScale) {
  // The result is used without a null test, so the file must be of a format sourceFormatOf knows.
  // Both callers ask for that first, which keeps ID files out.
  const SourceFormat* format = sourceFormatOf(file.format);
  SourceFileReading reading;
  reading.form = form;
  reading.fileName = file.name;
  reading.format = format->word;
  reading.description = format->description;
  reading.metric = static_cast<double>(file.metric);
  // A stated MT comes first, then a metric the format itself records; only when there is neither
  // is the D reported as assumed. listSourceReading compares these words, so they have to change
  // together.
  reading.metricSource = file.metricStated ? "MT" : format->metricRecorded ? "format" : "assumed";
  reading.slopeFactor = slopeFactor(file, runScale);
  return reading;
}

// Under a calibration program's file: its format, the D its slopes were taken in, and
// the conversion to the run's D, one line each. Nothing for an ID file.
void listSourceReading(TextOutput& listing, const SourceFile& file, float runScale) {
  if (sourceFormatOf(file.format) == nullptr) return;
  // The form name stays empty because the lines printed here do not use it.
  const SourceFileReading reading = sourceReading(file, "", runScale);
  const double scale = static_cast<double>(runScale);
  listing.print("\n  Format: %s %s", reading.format.c_str(), reading.description.c_str());
  listing.print("\n  Metric: slopes in D = %g, %s", reading.metric,
                reading.metricSource == "MT"       ? "as MT states"
                : reading.metricSource == "format" ? "as the format writes them"
                                                   : "the program's default, assumed (MT after the file name states another)");
  // An exact comparison is enough: slopeFactor returns the constant 1.0 when the two D values
  // agree. With slopes in D = 1 and a run at 1.7 the other branch prints 1 / 1.7 = 0.588235.
  if (reading.slopeFactor == 1.0) {
    listing.print("\n  Conversion: none, the run's D (SC) is %g as well", scale);
  } else {
    listing.print("\n  Conversion: DR, GR and PC slopes times %g / %g = %.6f for the run's D (SC)",
                  reading.metric, scale, reading.slopeFactor);
  }
}

// The matching as a short table: counts, and the identifiers left out or found in one
// file only.
void listMatching(TextOutput& listing, const IdentifiedItems& identified,
                  const std::vector<std::string>& excluded, std::size_t linked, float runScale,
                  bool mixed) {
  const std::vector<std::string> onlyNew = onlyIn(identified.newFile, identified.oldFile);
  const std::vector<std::string> onlyOld = onlyIn(identified.oldFile, identified.newFile);
  listing.put("\n\n===[Items Matched by Identifier]===\n");
  listing.print("\nNew Form file (NE): %s", identified.newFile.name.c_str());
  listSourceReading(listing, identified.newFile, runScale);
  listing.print("\nOld Form file (OL): %s", identified.oldFile.name.c_str());
  listSourceReading(listing, identified.oldFile, runScale);
  listing.put("\n                                  items");
  // The column where a row's identifier list begins: 30 for the label, 9 for the count and the 2
  // blanks put before the list. It has to follow any change of the row format.
  constexpr std::size_t kIndent = 41;
  auto row = [&](const char* label, std::size_t count, const std::vector<std::string>* list) {
    listing.print("\n%-30s%9zu", label, count);
    if (list != nullptr && !list->empty()) {
      listing.put("  " + identifierList(*list, kIndent, kIndent));
    }
  };
  row("In the New Form file", identified.newFile.items.size(), nullptr);
  row("In the Old Form file", identified.oldFile.items.size(), nullptr);
  row("In both files (common)", identified.common.size(), nullptr);
  row("Left out by EX", excluded.size(), &excluded);
  row("Linked (NI)", linked, nullptr);
  // The rows by model are counted from oldIndex, so they are printed only when that list describes
  // the same items as the count above them.
  if (mixed && linked == identified.oldIndex.size()) {
    // A mixed run's linked items by model, in the models' order.
    for (const ModelFacts& facts : kModelFacts) {
      std::size_t count = 0;
      // The comparison adds 1 for a linked item of this model and 0 for another. The Old file's
      // item is enough here, although checkSameModel compares the two files only after this table
      // is printed.
      for (std::size_t index : identified.oldIndex) count += identified.oldFile.items[index].model == facts.kind;
      if (count == 0) continue;
      const std::string label = std::string("  ") + facts.keyword + " items";
      row(label.c_str(), count, nullptr);
    }
  }
  row("Only in the New Form file", onlyNew.size(), &onlyNew);
  row("Only in the Old Form file", onlyOld.size(), &onlyOld);
}

// Ends the run with what a user needs to correct NI: the number linked, the number in common, what
// EX took away, and for each file the identifiers the other one lacks.
[[noreturn]] void failItemCount(const IdentifiedItems& identified, int itemCount,
                                std::size_t excluded, std::size_t linked) {
  std::string text = "NI is " + std::to_string(itemCount) + ", but " +
                     std::to_string(linked) + (linked == 1 ? " item is linked" : " items are linked") + ": the files " +
                     identified.newFile.name + " and " + identified.oldFile.name + " have " +
                     std::to_string(identified.common.size()) + " identifiers in common";
  if (excluded > 0) text += ", and EX leaves out " + std::to_string(excluded);
  text += ".";
  for (const SourceFile* file : {&identified.newFile, &identified.oldFile}) {
    // The address tells which of the two files is at hand, so the other one is chosen correctly
    // even when both have the same name.
    const SourceFile& other = file == &identified.newFile ? identified.oldFile : identified.newFile;
    const std::vector<std::string> only = onlyIn(*file, other);
    const std::string label = "\nOnly in " + file->name + " (" + std::to_string(only.size()) + "):";
    // The label begins with a line end, which takes up no column, hence size() - 1 as the starting
    // column; further lines are indented by 2.
    text += label + (only.empty() ? " none" : identifierList(only, label.size() - 1, 2));
  }
  failDataReading(text);
}

// A linked item's line must have the values NC's categories take (the line itself only
// showed that some item of the model has that many).
void checkValueCount(const LinkingProblem& problem, const SourceFile& file,
                     const SourceItem& item, int linkedNumber, bool layoutLC) {
  // DR items count as one category; NC gives none.
  const int categories = modelFacts(problem.model).readsCategoryCounts
                             ? problem.categoryCount[static_cast<std::size_t>(linkedNumber - 1)]
                             : 1;
  // The layout is that of the file's own form, so the same linked item may rightly have one value
  // more in one file than in the other.
  const int expected = valuesPerItem(problem.model, layoutLC, categories);
  const int count = static_cast<int>(item.values.size());
  if (count == expected) return;
  failDataReading("Item " + identifiedItemPlace(item, file.name) + " has " + std::to_string(count) +
                  " values, but it is linked item " + std::to_string(linkedNumber) + ", which has " +
                  std::to_string(categories) + " categories by NC, so it takes " +
                  std::to_string(expected) + " values (" + valuesRule(problem.model, layoutLC) +
                  ").");
}


// The first kShownIdentifiers words, comma-separated, then "and N more".
std::string shortList(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size() && i < kShownIdentifiers; ++i) {
    text += (i == 0 ? "" : ", ") + words[i];
  }
  if (words.size() > kShownIdentifiers) text += " and " + std::to_string(words.size() - kShownIdentifiers) + " more";
  return text;
}

// index counts from 0, as in item.values; the message counts from 1.
[[noreturn]] void failBeyondFloat(const SourceItem& item, const SourceFile& file, std::size_t index) {
  failDataReading("Value " + std::to_string(index + 1) + " of item " + identifiedItemPlace(item, file.name) +
                  " lies beyond the range of single-precision numbers.");
}

// After a source file's name: MT and the D of the file's slopes, and for FX, GP and the
// group to read, in either order; any other word is the next block's or option's.
SourceReading readSourceWords(InputReader& reader, SourceFile& file, const SourceFormat& format,
                              ModelKind model, bool layoutLC) {
  SourceReading reading;
  reading.runModel = model;
  reading.layoutLC = layoutLC;
  // The format's own D holds unless an MT word below replaces it.
  file.metric = format.defaultMetric;
  TextOutput& listing = reader.echo();
  bool groupGiven = false;
  for (;;) {
    std::string word;
    // The end of the control file is no error here, because both options may be left out.
    if (!readWord(reader, word)) break;
    const std::string keyword = keywordOf(word);
    // MT is taken once. A second one fails this test and GP's, and is handed back as a word for
    // the next reader.
    if (keyword == "MT" && !file.metricStated) {
      listing.print(" %s", keyword.c_str());
      const float metric = readFloat(reader, "the scale constant of option MT after " + file.name);
      // Zero is refused along with negative values: slopeFactor divides by the run's D and takes a
      // metric of 0 to mean that there is none to convert from.
      if (!(metric > 0.0f)) {
        failDataReading("The scale constant after MT must be positive; it states the D of the "
                        "slopes in " + fileText(file.name) + ".");
      }
      listing.print(" %g", static_cast<double>(metric));
      file.metric = metric;
      file.metricStated = true;
    } else if (keyword == "GP" && std::string(format.word) == "FX" && !groupGiven) {
      listing.print(" %s", keyword.c_str());
      reading.group = readInteger(reader, "the group of GP after " + file.name);
      if (reading.group < 1) failDataReading("The group after GP counts from 1.");
      listing.print(" %d", reading.group);
      groupGiven = true;
    } else {
      // This word belongs to whatever follows in the control file. It has to be handed back while
      // that file is still the read source, which is why readIdentifiedSource opens the data file
      // only after this method returns.
      reader.unreadWord(word);
      break;
    }
  }
  file.group = std::string(format.word) == "FX" ? reading.group : 0;
  // Tested after the words are read but before the file is opened, so a layout these two formats
  // cannot serve is reported without reading any item.
  if ((std::string(format.word) == "FX" || std::string(format.word) == "CS") && layoutLC) {
    failDataReading(std::string("The ") + format.description + " " + file.name +
                    " gives graded boundaries and partial-credit steps, not an item location: "
                    "read it with the IS layout.");
  }
  return reading;
}

// An item of a 2-category model that is also a 2PL item takes the run's model: DR with
// c = 0, and GR or PC with 2 categories, have the same curve. False when it cannot.
bool takeRunModel(SourceItem& item, ModelKind model, bool layoutLC) {
  const bool twoCategories = (item.model == ModelKind::GR || item.model == ModelKind::PC) && item.categories == 2;
  // values[2] is c, the third value of a DR item; the model is tested first, so shorter items of
  // other models are not indexed there.
  const bool twoParameter = item.model == ModelKind::DR && item.values[2] == 0.0;
  if (model == ModelKind::DR && twoCategories) {
    // Built on a copy, which keeps the item's values and texts readable while the new ones are
    // formed from them.
    SourceItem dr = item;
    dr.model = ModelKind::DR;
    // DR items count as one category throughout, although the GR or PC item had 2.
    dr.categories = 1;
    dr.layoutLC = false;
    if (item.layoutLC) {
      // Location b and category value c_1: the boundary b - c_1.
      dr.values = {item.values[0], item.values[1] - item.values[2], 0.0};
      // With c_1 = 0 the boundary is b itself and keeps the spelling of the file. With b = 0.5 and
      // c_1 = 0.2 it is 0.3, a number the file does not contain, so its text is empty and
      // storedValues goes by the value.
      dr.texts = {item.texts[0], item.values[2] == 0.0 ? item.texts[1] : "", ""};
    } else {
      // The IS layout already has slope and boundary; only c = 0 is missing to make the three
      // values of a DR item.
      dr.values.push_back(0.0);
      dr.texts.push_back("");
    }
    item = std::move(dr);
    return true;
  }
  if ((model == ModelKind::GR || model == ModelKind::PC) && (twoParameter || twoCategories)) {
    if (twoParameter) {
      // Drops c, which twoParameter has shown to be 0, and its text, so that both lists keep the
      // same length.
      item.values.pop_back();
      item.texts.pop_back();
      if (layoutLC) {
        // In the LC layout the boundary is b - c_1, so a category value of 0 leaves the DR
        // location where it was.
        item.values.push_back(0.0);
        item.texts.push_back("");
      }
      item.layoutLC = layoutLC;
      item.categories = 2;
    }
    // A GR item taken as PC, or the reverse, changes its model only; with 2 categories its values
    // mean the same, and it keeps its own layout.
    item.model = model;
    return true;
  }
  return false;
}

// The one warning for the items of other models than the run's that a file holds, naming
// them; a file with none of the run's model is refused.
void warnOtherModels(InputReader& reader, const SourceFile& file, ModelKind model);

// A calibration program's items: identifiers as an ID file takes them, none twice, and
// those of another model than the run's left out with a warning.
void checkSourceItems(InputReader& reader, SourceFile& file, ModelKind model, bool layoutLC) {
  // Filled with all items before they are sorted by model, so an identifier used for two items of
  // different models is refused as well.
  std::unordered_map<std::string, int> lineOf;
  std::vector<SourceItem> kept;
  for (SourceItem& item : file.items) {
    if (!isIdentifier(item.identifier)) {
      failDataReading("The item name " + quoted(item.identifier) + " on line " + std::to_string(item.line) +
                      " of " + fileText(file.name) + " is no item identifier:\n" + identifierRule() + ".");
    }
    auto [found, inserted] = lineOf.emplace(item.identifier, item.line);
    if (!inserted) {
      failDataReading("The identifier " + item.identifier + " is given twice in " + fileText(file.name) +
                      ": on line " + std::to_string(found->second) + " and on line " +
                      std::to_string(item.line) + ".");
    }
    // A mixed run takes every item in its own model.
    if (model == ModelKind::MX || item.model == model || takeRunModel(item, model, layoutLC)) {
      kept.push_back(std::move(item));
    } else {
      file.otherModels.push_back(std::move(item));
    }
  }
  // Items were moved out of file.items in the loop, so the list is replaced before anything reads
  // it again. warnOtherModels needs the new list to see whether any item of the run's model is
  // left.
  file.items = std::move(kept);
  warnOtherModels(reader, file, model);
}

void warnOtherModels(InputReader& reader, const SourceFile& file, ModelKind model) {
  if (file.otherModels.empty()) return;
  std::vector<std::string> named;
  for (const SourceItem& item : file.otherModels) {
    named.push_back(item.identifier + " (" + modelFacts(item.model).keyword + ")");
  }
  const std::size_t count = file.otherModels.size();
  // The warning comes before the refusal below, so that a file without a usable item still has its
  // items and their models named.
  reader.warn(std::to_string(count) + (count == 1 ? " item" : " items") + " of " + fileText(file.name) +
              (count == 1 ? " is" : " are") + " not of the run's model " + modelFacts(model).keyword +
              " and " + (count == 1 ? "is" : "are") + " left out of the linking: " +
              shortList(named) + ".");
  if (file.items.empty()) {
    failDataReading("The item-parameter file " + file.name + " holds no item of the run's model " +
                    modelFacts(model).keyword + ".");
  }
}

// Null when no group has the name. The pointer leads into options.itemGroups and holds only until
// another group is added, since the vector may then move its elements.
const RunOptions::ItemGroup* groupNamed(const IdentifiedItems& identified,
                                        const RunOptions& options, const std::string& name) {
  const auto found = identified.groupByName.find(name);
  return found == identified.groupByName.end() ? nullptr : &options.itemGroups[found->second];
}

// "a GR item of 4 categories", "a DR item".
std::string itemKind(const SourceItem& item) {
  const ModelFacts& facts = modelFacts(item.model);
  std::string text = std::string("a ") + facts.keyword + " item";
  if (facts.readsCategoryCounts) text += " of " + std::to_string(item.categories) + " categories";
  return text;
}

// A mixed run's item is one item only when both files give it the same model and
// category count.
void checkSameModel(const IdentifiedItems& identified, const SourceItem& newItem,
                    const SourceItem& oldItem) {
  if (newItem.model == oldItem.model && newItem.categories == oldItem.categories) return;
  failDataReading("Item " + newItem.identifier + " is " + itemKind(newItem) + " on line " +
                  std::to_string(newItem.line) + " of " + fileText(identified.newFile.name) +
                  ", but " + itemKind(oldItem) + " on line " + std::to_string(oldItem.line) +
                  " of " + fileText(identified.oldFile.name) +
                  ":\nan item has the same model and number of categories in both files.");
}

}  // namespace

// Gives one model for each entry of identified.common, in the same order. emplace keeps the first
// model met, so the New Form file decides; whether the Old Form file agrees is checked by
// checkSameModel when the items are linked.
std::vector<ModelKind> commonModels(const IdentifiedItems& identified) {
  std::unordered_map<std::string, ModelKind> modelOf;
  for (const SourceItem& item : identified.newFile.items) modelOf.emplace(item.identifier, item.model);
  // FM blocks: the items common to some two forms, each with its model on its first form.
  for (const IdentifiedItems::NamedForm& form : identified.forms) {
    for (const SourceItem& item : form.file.items) modelOf.emplace(item.identifier, item.model);
  }
  std::vector<ModelKind> models;
  models.reserve(identified.common.size());
  for (const std::string& identifier : identified.common) models.push_back(modelOf[identifier]);
  return models;
}

std::string identifiedItemPlace(const SourceItem& item, const std::string& fileName) {
  return item.identifier + " on line " + std::to_string(item.line) + " of " + fileText(fileName);
}

// Reads a source in a fixed order: file name, then the option words of a calibration program's
// file, both from the control file, and only then the data file. Items of other models than the
// run's end up in file.otherModels, unless the run is mixed. The name is stored in file at once
// because the messages of the methods called here take it from there.
void readIdentifiedSource(InputReader& reader, ModelKind model, const std::string& keyword,
                          bool layoutLC, const std::string& source, SourceFile& file) {
  std::string name = readFileName(reader, keyword + " " + source);
  reader.echo().print(" %s", name.c_str());
  file.name = name;
  file.format = source;
  // Null stands for an ID file. That one test decides who reads the file and which checks follow.
  const SourceFormat* format = sourceFormatOf(source);
  SourceReading reading;
  if (format != nullptr) {
    reading = readSourceWords(reader, file, *format, model, layoutLC);
  }
  // The scope's destructor makes the control file the read source again if an error leaves this
  // method halfway.
  DataFileScope scope(reader);
  scope.open(name, "item-parameter file",
             "Can't open input file " + name + "\nCheck the file name or its path");
  if (format == nullptr) {
    readItemLines(reader.source(), file, model, layoutLC);
    if (model != ModelKind::MX) {
      // ID lines are sorted strictly by model. The change of a 2-category or 2PL item to the run's
      // model is made for calibration programs' files only, in checkSourceItems.
      std::vector<SourceItem> kept;
      for (SourceItem& item : file.items) {
        (item.model == model ? kept : file.otherModels).push_back(std::move(item));
      }
      file.items = std::move(kept);
      // Closed here so that the warning and a possible refusal come with the control file as the
      // read source. The close() further down then finds nothing open and does nothing.
      scope.close();
      warnOtherModels(reader, file, model);
    }
  } else {
    readSourceFile(reader.source(), file, reading);
  }
  scope.close();
  // The items of a calibration program are checked after the file is closed; those of an ID file
  // were checked line by line as they were read.
  if (format != nullptr) checkSourceItems(reader, file, model, layoutLC);
}

void readIdentifiedFile(InputReader& reader, ModelKind model, bool newForm, bool layoutLC,
                        const std::string& source) {
  IdentifiedItems& identified = reader.identified();
  readIdentifiedSource(reader, model, newForm ? "NE" : "OL", layoutLC, source,
                       newForm ? identified.newFile : identified.oldFile);
  // The common items can be found only when both files are there, so this method has to be called
  // for the New Form first; the call for the Old Form does the matching.
  if (newForm) return;
  // Common items in the Old file's order: the order NC, CW and MM number them in.
  const std::unordered_set<std::string> newIdentifiers = identifiersOf(identified.newFile);
  // Identifiers are unique within a file, so each common one is added once. Items set aside in
  // otherModels are no longer in either list and so are not common.
  for (const SourceItem& item : identified.oldFile.items) {
    if (newIdentifiers.count(item.identifier) != 0) {
      identified.addCommon(item.identifier);
    }
  }
}

// The factor that keeps D times slope unchanged: a slope of 1.7 in D = 1 becomes 1.7 x 1 / 1.7 = 1
// in a run with D = 1.7. Equal constants return exactly 1.0 without a division, which callers test
// for, and so does a metric of 0, which means that there is nothing to convert from.
double slopeFactor(const SourceFile& file, float runScale) {
  if (file.metric == 0.0f || file.metric == runScale) return 1.0;
  return static_cast<double>(file.metric) / static_cast<double>(runScale);
}

std::vector<float> storedValues(const SourceItem& item, const SourceFile& file, float runScale) {
  const double factor = slopeFactor(file, runScale);
  // Models that do not use the scale constant keep their first value whatever the factor is.
  const bool scaledSlope = modelFacts(item.model).usesScaleConstant && factor != 1.0;
  std::vector<float> stored;
  stored.reserve(item.values.size());
  for (std::size_t i = 0; i < item.values.size(); ++i) {
    float value = 0.0f;
    // Only the first value is a slope in D; locations, steps and c do not depend on it.
    const bool converted = i == 0 && scaledSlope;
    if (!converted && !item.texts[i].empty()) {
      // A value read unchanged is the text's number rounded once, as on an ID line.
      if (!parseFloatWord(item.texts[i], value)) failBeyondFloat(item, file, i);
    } else {
      // An empty text marks a value that was computed, for example by takeRunModel, so the number
      // itself is all there is to go by.
      const double exact = converted ? item.values[i] * factor : item.values[i];
      // Written with a negation so that a value that is not a number fails too: a plain "greater
      // than" would be false for it and let it pass.
      if (!(std::fabs(exact) <= static_cast<double>(std::numeric_limits<float>::max()))) {
        failBeyondFloat(item, file, i);
      }
      value = static_cast<float>(exact);
    }
    stored.push_back(value);
  }
  return stored;
}

std::vector<std::string> storedTexts(const SourceItem& item, const SourceFile& file, float runScale) {
  const bool scaledSlope = modelFacts(item.model).usesScaleConstant && slopeFactor(file, runScale) != 1.0;
  std::vector<std::string> texts = item.texts;
  // The file's spelling of the slope no longer matches the converted value, so it is blanked. The
  // condition has to stay the same as in storedValues, or a text would stand beside a different
  // number.
  if (scaledSlope && !texts.empty()) texts[0].clear();
  return texts;
}

// Reads words up to the delimiter and adds each item to options.excludedItems once. A word may be
// a group's name, which stands for all its members, so the IG block has to come before the EX that
// uses it.
void readExcludedItems(InputReader& reader, RunOptions& options) {
  const IdentifiedItems& identified = reader.identified();
  if (!identified.used) {
    failDataReading(
        "EX leaves items out by their identifiers: it needs ID blocks (NE ID and OL ID).");
  }
  const std::unordered_set<std::string>& common = identified.commonSet;
  // Each identifier once, in the order first given (a second EX adds to the first); a set
  // keeps each lookup constant, so 100,000 identifiers cost no more than their reading.
  std::unordered_set<std::string> seen(options.excludedItems.begin(), options.excludedItems.end());
  TextOutput& listing = reader.echo();
  for (;;) {
    std::string word;
    if (!readWord(reader, word)) {
      failDataReading("Expected an identifier or the delimiter '/' after EX, but " +
                      reader.sourceText() + " ended");
    }
    // The delimiter rule of readDelimiter: a '/' among the first three characters ends the list.
    // It is tested before isIdentifier, which would accept '/' as an identifier. A later slash, as
    // in "item/4", belongs to the word.
    if (word.substr(0, 3).find('/') != std::string::npos) break;
    listing.print(" %s", word.c_str());
    if (!isIdentifier(word)) {
      failDataReading("The word " + quoted(word) + " after EX is no item identifier:\n" +
                      identifierRule() + ", and the list ends with '/'.");
    }
    // Asking for a group first cannot hide an item, because IG refuses a group name that is a
    // common item's identifier.
    const RunOptions::ItemGroup* group = groupNamed(identified, options, word);
    if (group != nullptr) {
      // A group named by IG above: all its items.
      for (const std::string& member : group->members) {
        // insert reports whether the member is new, so an item already left out by name or by an
        // earlier EX is not listed twice.
        if (seen.insert(member).second) options.excludedItems.push_back(member);
      }
      continue;
    }
    if (common.count(word) == 0 && identified.formsRun) {
      failDataReading("Item " + word + " after EX is common to no two forms of the FM blocks.\n"
                      "EX leaves out common items only.");
    }
    if (common.count(word) == 0) {
      // The two sets are built only on the way to this message. The word is not common, so at most
      // one of the two files has it.
      const bool inNew = identifiersOf(identified.newFile).count(word) != 0;
      const bool inOld = identifiersOf(identified.oldFile).count(word) != 0;
      std::string where = inNew   ? "it is found only in " + fileText(identified.newFile.name)
                          : inOld ? "it is found only in " + fileText(identified.oldFile.name)
                                  : "it is found in neither file";
      failDataReading("Item " + word + " after EX is not common to the two forms: " + where +
                      ".\nEX leaves out common items only.");
    }
    if (seen.insert(word).second) options.excludedItems.push_back(word);
  }
  listing.put(" /");
}

// The first word becomes the group's name and the rest its items; group.name being empty is what
// tells the two cases apart in the tests and messages below. Nothing is stored in options or
// identified until the whole list has passed.
void readItemGroup(InputReader& reader, RunOptions& options) {
  IdentifiedItems& identified = reader.identified();
  if (!identified.used) {
    failDataReading(
        "IG groups items by their identifiers: it needs ID blocks (NE ID and OL ID).");
  }
  const std::unordered_set<std::string>& common = identified.commonSet;
  // This group's items; those of the groups above are in identified.groupOfItem.
  std::unordered_set<std::string> members;
  TextOutput& listing = reader.echo();
  RunOptions::ItemGroup group;
  for (;;) {
    std::string word;
    if (!readWord(reader, word)) {
      failDataReading("Expected " + std::string(group.name.empty() ? "a group name" : "an identifier") +
                      " or the delimiter '/' after IG, but " + reader.sourceText() + " ended");
    }
    if (word.substr(0, 3).find('/') != std::string::npos) break;
    listing.print(" %s", word.c_str());
    if (!isIdentifier(word)) {
      failDataReading("The word " + quoted(word) + " after IG is no " +
                      (group.name.empty() ? "group name" : "item identifier") + ":\n" +
                      identifierRule() + ", and the list ends with '/'.");
    }
    if (group.name.empty()) {
      // EX accepts group names and item identifiers in the same list, so one word must not be
      // both.
      if (common.count(word) != 0) {
        failDataReading("The group name " + word + " after IG is the identifier of a common item;" +
                        " give the group a name of its own, then its items.");
      }
      if (groupNamed(identified, options, word) != nullptr) {
        failDataReading("The group name " + word + " after IG names an earlier group too.");
      }
      group.name = word;
      continue;
    }
    if (common.count(word) == 0) {
      failDataReading("Item " + word + " of group " + group.name +
                      " after IG is not common to the two forms.\nIG groups common items only.");
    }
    const auto grouped = identified.groupOfItem.find(word);
    if (grouped != identified.groupOfItem.end()) {
      failDataReading("Item " + word + " of group " + group.name + " after IG is in group " +
                      options.itemGroups[grouped->second].name +
                      " already: an item belongs to one group at most.");
    }
    // An item repeated within its own group is dropped without a message; only an item of an
    // earlier group is refused, by the test above.
    if (members.insert(word).second) group.members.push_back(word);
  }
  listing.put(" /");
  // Catches both an IG closed at once and one with a name but no items; the message says which it
  // was.
  if (group.members.empty()) {
    failDataReading("IG " + (group.name.empty() ? std::string("without a group name") : group.name) +
                    " has no items: give IG a group name, then its items' identifiers, then '/'.");
  }
  // The position the group will have after the push_back below. The two maps store this index, so
  // groups may be added to the vector but not reordered or removed.
  const std::size_t index = options.itemGroups.size();
  identified.groupByName.emplace(group.name, index);
  // The maps are filled before the group is moved into options, since its name and members are
  // gone from here afterwards.
  for (const std::string& member : group.members) identified.groupOfItem.emplace(member, index);
  options.itemGroups.push_back(std::move(group));
}

// Pairs the files, checks the pairs against NI and NC, and has both forms stored. It needs the
// model, item count, scale constant, layouts and the EX list to be final, because it uses them
// all. The parallel lists newIndex and oldIndex carry the result: entry j of each points to linked
// item j + 1 in its file.
void linkIdentifiedItems(InputReader& reader, LinkingProblem& problem, RunOptions& options) {
  IdentifiedItems& identified = reader.identified();
  if (!identified.used || identified.formsRun) return;
  // Emptied first, like the index lists below, so that a second call replaces the results instead
  // of adding to them.
  options.sourceFiles.clear();
  if (sourceFormatOf(identified.newFile.format) != nullptr) {
    options.sourceFiles.push_back(sourceReading(identified.newFile, "new", problem.scaleConstant));
  }
  if (sourceFormatOf(identified.oldFile.format) != nullptr) {
    options.sourceFiles.push_back(sourceReading(identified.oldFile, "old", problem.scaleConstant));
  }
  const std::vector<std::string>& excluded = options.excludedItems;
  const std::unordered_set<std::string> left(excluded.begin(), excluded.end());
  std::unordered_map<std::string, std::size_t> newPosition;
  for (std::size_t i = 0; i < identified.newFile.items.size(); ++i) {
    newPosition.emplace(identified.newFile.items[i].identifier, i);
  }
  identified.newIndex.clear();
  identified.oldIndex.clear();
  // The Old file sets the order: with A, B, C in the New file and C, D, A in the Old one, newIndex
  // becomes 2, 0 and oldIndex 0, 2, so C is linked item 1 and A is item 2.
  for (std::size_t i = 0; i < identified.oldFile.items.size(); ++i) {
    const std::string& identifier = identified.oldFile.items[i].identifier;
    auto found = newPosition.find(identifier);
    if (found == newPosition.end() || left.count(identifier) != 0) continue;
    identified.newIndex.push_back(found->second);
    identified.oldIndex.push_back(i);
  }
  const std::size_t linked = identified.oldIndex.size();
  TextOutput& listing = reader.echo();
  // Printed before NI is compared, so that the table of matches is in the listing even when the
  // run ends just below.
  listMatching(listing, identified, excluded, linked, problem.scaleConstant,
               problem.model == ModelKind::MX);
  if (linked != static_cast<std::size_t>(problem.itemCount)) {
    failItemCount(identified, problem.itemCount, excluded.size(), linked);
  }
  if (problem.model == ModelKind::MX) {
    // Each item's line gave its model and categories.
    problem.categoryCount.clear();
    problem.maxCategories = 1;
    std::vector<int> given;
    // In a mixed run NC is optional and serves as a check only; without it the list stays empty
    // and the comparison below is skipped.
    if (identified.categoriesGiven) reader.categoryCounts().extend(given, static_cast<int>(linked));
    for (std::size_t j = 0; j < linked; ++j) {
      const SourceItem& newItem = identified.newFile.items[identified.newIndex[j]];
      checkSameModel(identified, newItem, identified.oldFile.items[identified.oldIndex[j]]);
      if (!given.empty() && modelFacts(newItem.model).readsCategoryCounts && given[j] != newItem.categories) {
        failDataReading("Item " + identifiedItemPlace(newItem, identified.newFile.name) + " has " +
                        std::to_string(newItem.categories) + " categories, but it is linked item " +
                        std::to_string(j + 1) + ", which has " + std::to_string(given[j]) +
                        " categories by NC.");
      }
      // Items of a model without category counts get 0 in the list, although their own count is 1;
      // maxCategories takes the 1 and so does not fall below it.
      problem.categoryCount.push_back(modelFacts(newItem.model).readsCategoryCounts ? newItem.categories
                                                                                   : 0);
      problem.maxCategories = std::max(problem.maxCategories, newItem.categories);
    }
  } else {
    // NI items are there now: the store takes their counts.
    reader.categoryCounts().extend(problem.categoryCount, problem.itemCount);
    for (std::size_t j = 0; j < linked; ++j) {
      const int number = static_cast<int>(j) + 1;
      checkValueCount(problem, identified.newFile, identified.newFile.items[identified.newIndex[j]],
                      number, problem.newForm.layoutLC);
      checkValueCount(problem, identified.oldFile, identified.oldFile.items[identified.oldIndex[j]],
                      number, problem.oldForm.layoutLC);
    }
  }
  // The length of the longest linked identifier, handed to the storing of both forms so that they
  // are given the same width.
  std::size_t width = 0;
  problem.newForm.identifiers.clear();
  for (std::size_t j = 0; j < linked; ++j) {
    problem.newForm.identifiers.push_back(identified.identifierOf(j));
    width = std::max(width, identified.identifierOf(j).size());
  }
  // A pair has one identifier by definition, so the same list serves the Old Form.
  problem.oldForm.identifiers = problem.newForm.identifiers;
  listing.put("\n\nLinked items, numbered in the order of the Old Form file as NC, CW and MM count them:");
  listing.put("\n\nNew Form (NE):");
  storeIdentifiedForm(reader, problem, true, width);
  listing.put("\n\nOld Form (OL):");
  storeIdentifiedForm(reader, problem, false, width);
  storeWholeNewForm(reader, problem, identified.wholeNewForm);
  if (options.given.equating) storeWholeForm(reader, problem, false, identified.wholeOldForm);
}

namespace {

// The form a name of BA or CH names, numbered in the order of the FM blocks.
int formNamed(const IdentifiedItems& identified, const std::string& name, const char* option) {
  // The comparison is exact, upper and lower case included. The position returned counts from 0
  // and is the form's index in the other lists of linkFormBlocks too.
  for (std::size_t i = 0; i < identified.forms.size(); ++i) {
    if (identified.forms[i].name == name) return static_cast<int>(i);
  }
  failDataReading(std::string(option) + " names the form " + name +
                  ", but no FM block has that name.");
}

}  // namespace

// Does for several forms what linkIdentifiedItems does for two: turns the names of BA and CH into
// form numbers, has planLinks find the links and the paths to the base, and stores one problem for
// each link. The model, scale constant and EX list must be final before the call.
void linkFormBlocks(InputReader& reader, LinkingProblem& problem, RunOptions& options) {
  IdentifiedItems& identified = reader.identified();
  if (!identified.formsRun) return;
  const std::unordered_set<std::string> left(options.excludedItems.begin(),
                                             options.excludedItems.end());
  // One list for each form, in the order of the FM blocks, without the items EX leaves out. Links
  // are judged on these lists, so leaving out items can take a link away.
  std::vector<std::vector<std::string>> identifiers;
  for (const IdentifiedItems::NamedForm& form : identified.forms) {
    identifiers.emplace_back();
    for (const SourceItem& item : form.file.items) {
      if (left.count(item.identifier) == 0) identifiers.back().push_back(item.identifier);
    }
  }
  FormsOptions& forms = options.forms;
  forms.formNames.clear();
  for (const IdentifiedItems::NamedForm& form : identified.forms) forms.formNames.push_back(form.name);
  // Without BA the first FM block is the base form.
  const int base = forms.baseName.empty() ? 0 : formNamed(identified, forms.baseName, "BA");
  // A given path names its forms base first, each once, every step a link.
  std::vector<std::vector<int>> paths;
  for (const std::vector<std::string>& names : forms.chainPaths) {
    std::vector<int> path;
    for (const std::string& name : names) {
      const int form = formNamed(identified, name, "CH");
      if (std::find(path.begin(), path.end(), form) != path.end()) {
        failDataReading("CH names the form " + name + " twice: a path passes each form once.");
      }
      // Compares the form with the one before it on the path. Sharing one item, or two of which EX
      // leaves one out, is not enough. The first form has no predecessor, hence the test for an
      // empty path.
      if (!path.empty() && commonIdentifiers(identifiers[static_cast<std::size_t>(path.back())],
                                             identifiers[static_cast<std::size_t>(form)])
                                   .size() < 2) {
        failDataReading("CH goes from form " + identified.forms[static_cast<std::size_t>(path.back())].name +
                        " to form " + name +
                        ", but they share fewer than two items: a path follows links only.");
      }
      path.push_back(form);
    }
    if (path.front() != base) {
      failDataReading("CH gives a path from the base form, so it begins with " +
                      identified.forms[static_cast<std::size_t>(base)].name + ", not " +
                      names.front() + ".");
    }
    paths.push_back(std::move(path));
  }
  identified.plan = planLinks(identifiers, base, paths);
  for (std::size_t i = 0; i < identified.forms.size(); ++i) {
    // An empty path is how the plan shows that a form cannot be reached from the base. It is
    // tested before any link is stored.
    if (identified.plan.paths[i].empty()) {
      failDataReading("Form " + identified.forms[i].name + " has no link to the base form " +
                      identified.forms[static_cast<std::size_t>(base)].name +
                      ", directly or through other forms: a link is two forms with two or more"
                      " common items.");
    }
  }
  // Every link's problem has the widest item of all forms, so that one moment selection
  // and one row layout serve them all.
  const ModelFacts& facts = modelFacts(problem.model);
  problem.maxCategories = 1;
  if (facts.readsCategoryCounts || problem.model == ModelKind::MX) {
    for (const IdentifiedItems::NamedForm& form : identified.forms) {
      for (const SourceItem& item : form.file.items) {
        // Takes the maximum over all items of the forms, including those EX leaves out: with a
        // widest item of 3 categories on one form and 5 on another, each link's problem gets 5.
        problem.maxCategories = std::max(problem.maxCategories, item.categories);
      }
    }
  }
  identified.linkProblems.clear();
  for (const PlanLink& link : identified.plan.links) {
    // Problems are added in the order of plan.links, so entry k of one list belongs to entry k of
    // the other.
    identified.linkProblems.push_back(storeLinkForms(
        reader, problem, identified.forms[static_cast<std::size_t>(link.oldForm)],
        identified.forms[static_cast<std::size_t>(link.newForm)], link.common));
  }
}

}  // namespace varnik
