#include "input/control_reader.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/run_error.h"

namespace varnik {

namespace {

constexpr const char* kSyntaxError = "\nSyntax Error! Use TO option correctly!\n";
// A word longer than this is shortened in messages; the listing holds it whole.
constexpr std::size_t kQuotedWordLength = 60;

bool isWhiteSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string quoted(const std::string& word) {
  if (word.size() <= kQuotedWordLength) return "\"" + word + "\"";
  return "\"" + word.substr(0, kQuotedWordLength) + "...\"";
}

// Editors that save "UTF-8 with BOM" put these three bytes first; they mark the encoding
// and are no part of the text.
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// The next byte of the source, keeping its position.
int takeByte(InputReader& reader) {
  const int c = reader.source().get();
  if (c == EOF) return c;
  SourcePosition& position = reader.position();
  ++position.offset;
  if (c == '\n') {
    ++position.line;
    position.column = 0;
    position.wordsOnLine = 0;
  } else {
    ++position.column;
  }
  return c;
}

[[noreturn]] void failLongWhiteSpace(InputReader& reader) {
  failDataReading("The white space between two words of " + reader.sourceText() +
                  " has more than " + std::to_string(kMaxLineLength) + " characters.");
}

// Skips white space, at most kMaxLineLength characters of it; returns the byte after it.
int skipWhiteSpace(InputReader& reader, int c) {
  for (std::size_t blanks = 1; isWhiteSpace(c); ++blanks) {
    if (blanks > kMaxLineLength) failLongWhiteSpace(reader);
    c = takeByte(reader);
  }
  return c;
}

// Reads one word and returns the character that ended it (white space or EOF). A source
// without end (a device) meets a limit instead: a word, or the white space before it,
// that goes on too long.
int readWordKeepingEnd(InputReader& reader, std::string& word) {
  SourcePosition& position = reader.position();
  word.clear();
  int c = skipWhiteSpace(reader, takeByte(reader));
  if (c == EOF) return c;
  position.wordLine = position.line;
  position.wordColumn = position.column;
  position.wordFirstOnLine = position.wordsOnLine == 0;
  ++position.wordsOnLine;
  ++position.words;
  while (c != EOF && !isWhiteSpace(c)) {
    if (word.size() == kMaxWordLength) {
      failDataReading("A word of " + reader.sourceText() + " has more than " +
                      std::to_string(kMaxWordLength) + " characters.");
    }
    word.push_back(static_cast<char>(c));
    c = takeByte(reader);
  }
  return c;
}

bool isPrintable(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte < 0x7F;
}

// The counted part of a word (its first `length` bytes) must be printable ASCII: another
// encoding, or a stray control character, would otherwise show as an invisible word.
void requirePrintable(InputReader& reader, const std::string& word, std::size_t length,
                      const char* what) {
  const std::size_t end = word.size() < length ? word.size() : length;
  for (std::size_t i = 0; i < end; ++i) {
    if (isPrintable(word[i])) continue;
    const SourcePosition& position = reader.position();
    char text[300];
    std::snprintf(text, sizeof text,
                  "Line %d, column %d of %s holds the byte 0x%02X where %s belongs; only printable"
                  " ASCII characters can be read there. Save the file as plain text and check"
                  " that line.",
                  position.wordLine, position.wordColumn + static_cast<int>(i),
                  reader.sourceText().c_str(), static_cast<unsigned char>(word[i]), what);
    reader.stopNamingPlace();
    failDataReading(text);
  }
}

// [+-]digits, wholly, within int range.
bool parseWholeInteger(const std::string& word, int& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  if (i == word.size()) return false;
  long long magnitude = 0;
  for (; i < word.size(); ++i) {
    if (!isDigit(word[i])) return false;
    magnitude = magnitude * 10 + (word[i] - '0');
    if (magnitude > static_cast<long long>(INT_MAX) + 1) return false;
  }
  long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue > INT_MAX || signedValue < INT_MIN) return false;
  value = static_cast<int>(signedValue);
  return true;
}

// [+-] then digits[.[digits]] or .digits, then an optional exponent [eE][+-]digits.
bool isRealWord(const std::string& word) {
  std::size_t i = 0;
  const std::size_t n = word.size();
  auto digits = [&] {
    std::size_t first = i;
    while (i < n && isDigit(word[i])) ++i;
    return i > first;
  };
  if (i < n && (word[i] == '+' || word[i] == '-')) ++i;
  if (i < n && word[i] == '.') {
    ++i;
    if (!digits()) return false;
  } else {
    if (!digits()) return false;
    if (i < n && word[i] == '.') {
      ++i;
      digits();  // "1." is a whole number to the single-precision conversion
    }
  }
  if (i < n && (word[i] == 'e' || word[i] == 'E')) {
    ++i;
    if (i < n && (word[i] == '+' || word[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

enum class LeadingNumber { Found, Missing, OutOfRange };

// The standard string-to-integer reading of a list word: optional sign and the
// digits that follow; the rest of the word is ignored.
LeadingNumber leadingIntegerOf(const std::string& word, int& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  if (i == word.size() || !isDigit(word[i])) return LeadingNumber::Missing;
  long long magnitude = 0;
  for (; i < word.size() && isDigit(word[i]); ++i) {
    magnitude = magnitude * 10 + (word[i] - '0');
    if (magnitude > static_cast<long long>(INT_MAX) + 1) return LeadingNumber::OutOfRange;
  }
  long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue > INT_MAX || signedValue < INT_MIN) return LeadingNumber::OutOfRange;
  value = static_cast<int>(signedValue);
  return LeadingNumber::Found;
}

std::string nextListWord(InputReader& reader, const char* expected) {
  std::string word;
  if (!readWord(reader, word)) {
    failDataReading(std::string("Expected ") + expected + " in a list, but " +
                    reader.sourceText() + " ended");
  }
  requirePrintable(reader, word, word.size(), expected);
  reader.echo().print(" %s", word.c_str());
  return word;
}

[[noreturn]] void failDescending(const std::string& startWord, const std::string& endWord) {
  failRun(std::string(kSyntaxError) + "The range " + startWord + " TO " + endWord +
          " counts downward; write the smaller number first.\n");
}

[[noreturn]] void failPastEnd(const std::string& startWord, const std::string& endWord, int n) {
  failRun(std::string(kSyntaxError) + "The range " + startWord + " TO " + endWord +
          " gives more numbers than the " + std::to_string(n) + " the list holds.\n");
}

// Item lists (minimum 1) and category lists (minimum 0) share everything but the
// smallest number and the refusal of a word without a number. The numbers are kept
// as ranges, one per word: a count or a TO range costs nothing beyond its words.
std::vector<NumberRange> readIntegerRanges(InputReader& reader, int n, int minimum,
                                           const char* expected) {
  std::vector<NumberRange> ranges;
  long long count = 0;
  int index = 0;
  std::string previous = " ";
  int previousValue = 0;
  int start = 0;
  std::string startWord;
  while (count < n) {
    std::string word = nextListWord(reader, expected);
    if (word == "TO") {
      if (index == 0) failRun("\nYon must not start with 'TO' subkeyword within a block.");
      if (previous == "TO") failRun(kSyntaxError);
      start = previousValue;
      startWord = previous;
    } else {
      int value = 0;
      LeadingNumber found = leadingIntegerOf(word, value);
      if (found == LeadingNumber::OutOfRange) {
        failDataReading("The number " + quoted(word) + " in a list is out of range.");
      }
      if (found == LeadingNumber::Missing) {
        // The item list's own test (value >= 1) refuses it; a category list must not
        // read it as category 0.
        if (minimum == 0) {
          failDataReading(std::string("Expected ") + expected + " in a list, but read " +
                          quoted(word));
        }
        value = 0;
      }
      if (value < minimum) failRun(kSyntaxError);
      if (previous == "TO") {
        if (value < start) failDescending(startWord, word);
        if (count + (static_cast<long long>(value) - start) > n) failPastEnd(startWord, word, n);
        if (value > start) ranges.push_back(NumberRange{start + 1, value});
        count += static_cast<long long>(value) - start;
      } else {
        ranges.push_back(NumberRange{value, value});
        ++count;
      }
      previousValue = value;
    }
    previous = word;
    ++index;
  }
  return ranges;
}

std::vector<int> expanded(const std::vector<NumberRange>& ranges) {
  std::vector<int> list;
  for (const NumberRange& range : ranges) {
    for (long long v = range.first; v <= range.last; ++v) list.push_back(static_cast<int>(v));
  }
  return list;
}

}  // namespace

bool readWord(InputReader& reader, std::string& word) {
  if (reader.takeUnreadWord(word)) return true;
  readWordKeepingEnd(reader, word);
  reader.notePlace(word.empty());
  return !word.empty();
}

std::string keywordOf(const std::string& word) {
  std::string keyword = word.substr(0, 2);
  for (char& c : keyword) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return keyword;
}

int readHeading(InputReader& reader) {
  TextInput& input = reader.source();
  skipByteOrderMark(reader);
  // Only the first word's start is looked at, and handed back unless it is "/*"
  // alone: a control file on a pipe cannot be rewound.
  int c = skipWhiteSpace(reader, takeByte(reader));
  const SourcePosition wordStart = reader.position();
  std::string seen;
  for (char opening : {'/', '*'}) {
    if (c != opening) break;
    seen.push_back(opening);
    c = takeByte(reader);
  }
  if (seen != "/*" || !(c == EOF || isWhiteSpace(c))) {
    if (c != EOF) seen.push_back(static_cast<char>(c));
    input.unread(seen);
    // The word's first byte, counted in wordStart, is handed back too.
    reader.position() = wordStart;
    if (!seen.empty()) {
      --reader.position().offset;
      --reader.position().column;
    }
    return 0;
  }
  TextOutput& listing = reader.echo();
  listing.put("/*");
  // The search for "*/" starts after the word "/*", so its own "*" never closes it.
  int previous = 0;
  while (c != EOF) {
    if (reader.position().column > static_cast<long long>(kMaxLineLength)) {
      failDataReading("A line of " + reader.sourceText() + " has more than " +
                      std::to_string(kMaxLineLength) + " characters.");
    }
    char character = static_cast<char>(c);
    listing.write(&character, 1);
    if (previous == '*' && c == '/') break;
    previous = c;
    c = takeByte(reader);
  }
  listing.put("\n");
  return c == EOF ? wordStart.line : 0;
}

std::string checkedKeywordOf(InputReader& reader, const std::string& word) {
  requirePrintable(reader, word, 2, "a keyword");
  return keywordOf(word);
}

std::string readKeyword(InputReader& reader) {
  std::string word;
  readWord(reader, word);
  return checkedKeywordOf(reader, word);
}

void skipByteOrderMark(InputReader& reader) {
  TextInput& input = reader.source();
  std::string start;
  for (int i = 0; i < 3; ++i) {
    const int c = input.get();
    if (c == EOF) break;
    start.push_back(static_cast<char>(c));
    if (start.back() != kByteOrderMark[i]) break;
  }
  if (start == kByteOrderMark) {
    // Its bytes count as columns, so a later column is the editor's byte column.
    reader.position().offset += 3;
    reader.position().column += 3;
    return;
  }
  input.unread(start);
}

void finishReading(InputReader& reader) { reader.stopNamingPlace(); }

long long countWordsLeft(InputReader& reader) {
  long long count = 0;
  std::string word;
  for (;;) {
    readWordKeepingEnd(reader, word);
    if (word.empty()) return count;
    ++count;
  }
}

std::string readRestOfLine(InputReader& reader) {
  std::string rest;
  if (reader.position().line != reader.position().wordLine) return rest;
  for (;;) {
    const int c = takeByte(reader);
    if (c == EOF || c == '\n') break;
    if (rest.size() == kMaxLineLength) {
      failDataReading("A line of " + reader.sourceText() + " has more than " +
                      std::to_string(kMaxLineLength) + " characters.");
    }
    rest.push_back(static_cast<char>(c));
  }
  if (!rest.empty() && rest.back() == '\r') rest.pop_back();
  return rest;
}

void expectKeyword(const std::string& word, const char* expected) {
  if (keywordOf(word) == expected) return;
  failRun(std::string("\n\nData Reading Error!!\n\nCheck the data right before the keyword ") +
          expected + " and itself");
}

char readDelimiter(InputReader& reader, char expected) {
  std::string word;
  readWord(reader, word);
  for (std::size_t i = 0; i < word.size() && i < 3; ++i) {
    if (word[i] == expected) return expected;
  }
  requirePrintable(reader, word, 3, (std::string("the delimiter '") + expected + "'").c_str());
  reportDelimiterError(expected);
}

void reportDelimiterError(char expected) {
  char text[160];
  std::snprintf(text, sizeof text,
                "Check the delimiter '%c' and its relevant data in the output file"
                "\nMake sure that '%c' has blanks on its both sides",
                expected, expected);
  failDataReading(text);
}

std::vector<NumberRange> readItemRanges(InputReader& reader, int n) {
  return readIntegerRanges(reader, n, 1, "an item number");
}

std::vector<NumberRange> readCategoryRanges(InputReader& reader, int n) {
  return readIntegerRanges(reader, n, 0, "a category number");
}

void readItemList(InputReader& reader, std::vector<int>& list, int n) {
  list = expanded(readItemRanges(reader, n));
}

void readCategoryList(InputReader& reader, std::vector<int>& list, int n) {
  list = expanded(readCategoryRanges(reader, n));
}

void readRealList(InputReader& reader, std::vector<float>& list, int n) {
  // Grows as the numbers come: the count alone reserves nothing.
  std::vector<float> scratch;
  int count = 0;
  int index = 0;
  std::string previous = " ";
  float previousValue = 0.0f;
  float start = 0.0f;
  std::string startWord;
  while (count < n) {
    std::string word = nextListWord(reader, "a number");
    if (word == "TO") {
      if (index == 0) failRun("\nYon must not start with 'TO' within a block.");
      if (previous == "TO") failRun(kSyntaxError);
      start = previousValue;
      startWord = previous;
    } else {
      char* end = nullptr;
      double value = std::strtod(word.c_str(), &end);
      // A weight word must begin with a number; "abc" would otherwise be a silent 0.
      if (end == word.c_str()) failDataReading("Expected a number in a list, but read " + quoted(word));
      float stored = static_cast<float>(value);
      if (!std::isfinite(value) || !std::isfinite(stored)) {
        failDataReading("The number " + quoted(word) + " in a list is not a finite real.");
      }
      if (previous == "TO") {
        // Compared as floats: 0.3 TO 0.3 is no downward range although 0.3 < 0.3f.
        if (stored < start) failDescending(startWord, word);
        // c = y - s truncated toward zero: the values s + 1 ... s + c follow s.
        double span = value - start;
        if (static_cast<double>(count) + span >= static_cast<double>(n) + 1.0) {
          failPastEnd(startWord, word, n);
        }
        int steps = static_cast<int>(span);
        for (int i = 1; i <= steps; ++i, ++count) scratch.push_back(start + static_cast<float>(i));
      } else {
        scratch.push_back(stored);
        ++count;
      }
      previousValue = stored;
    }
    previous = word;
    ++index;
  }
  list = scratch;
}

int readInteger(InputReader& reader, const std::string& what) {
  std::string word;
  if (!readWord(reader, word)) {
    failDataReading("Expected an integer for " + what + ", but " + reader.sourceText() +
                    " ended");
  }
  requirePrintable(reader, word, word.size(), "an integer");
  int value = 0;
  if (!parseWholeInteger(word, value)) {
    failDataReading("Expected an integer for " + what + ", but read " + quoted(word));
  }
  return value;
}

bool parseFloatWord(const std::string& word, float& value) {
  if (!isRealWord(word)) return false;
  value = std::strtof(word.c_str(), nullptr);
  return std::isfinite(value);
}

bool parseDoubleWord(const std::string& word, double& value) {
  if (!isRealWord(word)) return false;
  value = std::strtod(word.c_str(), nullptr);
  return std::isfinite(value);
}

float readFloat(InputReader& reader, const std::string& what) {
  std::string word;
  if (!readWord(reader, word)) {
    failDataReading("Expected a number for " + what + ", but " + reader.sourceText() +
                    " ended");
  }
  requirePrintable(reader, word, word.size(), "a number");
  float value = 0.0f;
  if (!parseFloatWord(word, value)) {
    failDataReading("Expected a number for " + what + ", but read " + quoted(word));
  }
  return value;
}

double readDouble(InputReader& reader, const std::string& what) {
  std::string word;
  if (!readWord(reader, word)) {
    failDataReading("Expected a number for " + what + ", but " + reader.sourceText() +
                    " ended");
  }
  requirePrintable(reader, word, word.size(), "a number");
  double value = 0.0;
  if (isRealWord(word)) value = std::strtod(word.c_str(), nullptr);
  if (!isRealWord(word) || !std::isfinite(value)) {
    failDataReading("Expected a number for " + what + ", but read " + quoted(word));
  }
  return value;
}

std::string readFileName(InputReader& reader, const std::string& after) {
  std::string name;
  if (!readWord(reader, name)) {
    failDataReading("Expected a file name after " + after + ", but " +
                    reader.sourceText() + " ended");
  }
  if (name.size() > kMaxFileNameLength) {
    failDataReading("The file name after " + after + " has more than " +
                    std::to_string(kMaxFileNameLength) + " characters.");
  }
  return name;
}

int readLeadingInteger(InputReader& reader, const std::string& what, std::string& word) {
  if (!readWord(reader, word)) {
    failDataReading("Expected an integer for " + what + ", but " + reader.sourceText() +
                    " ended");
  }
  requirePrintable(reader, word, word.size(), "an integer");
  int value = 0;
  if (leadingIntegerOf(word, value) != LeadingNumber::Found) {
    failDataReading("Expected an integer for " + what + ", but read " + quoted(word));
  }
  return value;
}

}  // namespace varnik
