// Word-level reading of the control file (and of the files named after FI): words,
// keywords, delimiters, number lists with the range word TO, and checked numbers.
// Everything reads from the reader's source; errors end the run through RunError.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/warning_log.h"
#include "input/input_reader.h"

namespace varnik {

// Next white-space-separated word from the source; false (and an empty word) at the end.
// Keeps the source's position and notes the word's place for reading errors.
bool readWord(InputReader& reader, std::string& word);

// The keyword form of a word: its first two characters in upper case.
std::string keywordOf(const std::string& word);
// The same for the word just read, ending the run when its two characters are not
// printable ASCII (the report names line, column and byte).
std::string checkedKeywordOf(InputReader& reader, const std::string& word);

// At the start of a source: drops a UTF-8 byte-order mark, which marks the encoding and is
// no part of the text; other bytes are handed back.
void skipByteOrderMark(InputReader& reader);
// The option section has ended: errors from here on are not about a word read.
void finishReading(InputReader& reader);
// Reads the rest of the source and returns how many words it held; notes no place.
long long countWordsLeft(InputReader& reader);
// After a word: the rest of its line (without the line end), or "" when the word ended
// the line. At most kMaxLineLength characters are taken.
std::string readRestOfLine(InputReader& reader);

// Drops a byte-order mark, then copies an optional "/*" ... "*/" heading to the listing;
// without one, reads nothing but white space. Returns the line of the "/*" of a heading
// that the input ended before its "*/", else 0.
int readHeading(InputReader& reader);

// Next word in keyword form ("" at the end of the input).
std::string readKeyword(InputReader& reader);

// Ends the run with the keyword report unless word reads as the keyword expected.
void expectKeyword(const std::string& word, const char* expected);

// Reads a word and returns expected when one of its first three characters is it.
char readDelimiter(InputReader& reader, char expected);
[[noreturn]] void reportDelimiterError(char expected);

// Words have at most this many characters: a file without white space (a device)
// ends the run with a message instead of filling the memory. The white space between
// two words, and the lines of the heading, have at most kMaxLineLength characters.
constexpr std::size_t kMaxWordLength = 1000;

// Numbers first ... last of a list, in the list's order.
struct NumberRange {
  int first;
  int last;
};

// n item numbers (>= 1) or category numbers (>= 0), with TO ranges; every word is
// echoed with " %s". The ranges hold exactly n numbers, one range for each number
// word and for each TO range, so a list costs what its words cost.
std::vector<NumberRange> readItemRanges(InputReader& reader, int n);
std::vector<NumberRange> readCategoryRanges(InputReader& reader, int n);
// The same lists as numbers, and n reals (TO ranges step by 1); list receives exactly
// n entries.
void readItemList(InputReader& reader, std::vector<int>& list, int n);
void readCategoryList(InputReader& reader, std::vector<int>& list, int n);
void readRealList(InputReader& reader, std::vector<float>& list, int n);

// One whole word as a number ("%d", "%f", "%lf" values). `what` names the value in the
// message when the word is no number or the input ends, e.g. "the count of option ND".
int readInteger(InputReader& reader, const std::string& what);
// A whole word as a finite single-precision number, as readFloat takes it; false for
// anything else (value then unspecified).
bool parseFloatWord(const std::string& word, float& value);
// The same syntax as a finite double.
bool parseDoubleWord(const std::string& word, double& value);
float readFloat(InputReader& reader, const std::string& what);
double readDouble(InputReader& reader, const std::string& what);

// A file-name word of at most kMaxFileNameLength characters; `after` names the place
// in messages (e.g. "LM FI").
std::string readFileName(InputReader& reader, const std::string& after);

// A word read by the standard string-to-integer conversion (its leading integer, the
// rest ignored), as the N word of a BL block. The word itself is returned in word for
// the echo. A word without a leading integer, or one beyond int range, ends the run.
int readLeadingInteger(InputReader& reader, const std::string& what, std::string& word);

}  // namespace varnik
