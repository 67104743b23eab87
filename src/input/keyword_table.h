// Every keyword of the control file in one table: which part of the file it belongs to,
// whether an option counts toward the option section's twelve, and one line saying what
// it gives. The option section reads its keywords from here, its message lists them, and
// --help prints the table, so a new keyword is added in one place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace varnik {

enum class KeywordPart {
  Model,          // MO, NI, NC
  Block,          // NE, OL and the words of their blocks
  Option,         // counted: at most twelve per section
  LaterOption,    // not counted toward the twelve
  FormsOption,    // with FM blocks only, not counted: BA, LK, CH
  End,            // BY
};

struct KeywordEntry {
  const char* keyword;
  KeywordPart part;
  const char* data;     // what follows it, short
  const char* meaning;  // one line
};

const std::vector<KeywordEntry>& keywordTable();

// The keyword as an option of the section: counted (SC ... FO) or not (RS, RF, ...).
bool isCountedOption(const std::string& keyword);
// True for the options of a run of several forms too; the unknown-option message of
// optionKeywordLines leaves those out.
bool isLaterOption(const std::string& keyword);

// "SC, ST, ..., FO," then the later options, the last after "or", in lines of at most
// width characters (a keyword longer than the width stands alone).
std::vector<std::string> optionKeywordLines(std::size_t width);

}  // namespace varnik
