/*
 * Builds the two texts that can take the place of a run: the help page and the name-and-version
 * line. informationText decides from the arguments alone, and its empty result tells runProgram to
 * go on with a run. The keyword part of the help page follows keywordTable() entry by entry, so
 * the table's order is the page's order.
 */
#include "driver/help_text.h"

#include <cstdio>

#include "core/program_info.h"
#include "input/keyword_table.h"

#ifndef VARNIK_GUIDE_PATH
// A build may set this path beforehand; it must be a string literal, because helpText joins it to
// its neighbours at compile time.
#define VARNIK_GUIDE_PATH "share/doc/varnik/users_guide.md"
#endif

namespace varnik {

namespace {

const char* partHeading(KeywordPart part) {
  switch (part) {
    case KeywordPart::Model:
      return "Model section";
    case KeywordPart::Block:
      return "Item-parameter blocks (NE, OL) and their words";
    case KeywordPart::Option:
      return "Options (at most twelve of these in a section)";
    case KeywordPart::LaterOption:
      return "Options not counted toward the twelve";
    case KeywordPart::FormsOption:
      return "Options of a run of several forms (FM blocks), not counted";
    case KeywordPart::End:
      return "End";
  }
  return "";
}

std::string helpText() {
  std::string text = std::string(kProgramName) + " " + kProgramVersion +
                     ": IRT scale linking of two test forms\n\n"
                     "Usage: varnik control_file [listing_file]\n"
                     "       varnik              (asks for the file names)\n"
                     "       varnik --help | --version\n\n"
                     "The listing is control_file.out unless named. Control-file keywords:\n";
  bool first = true;
  KeywordPart part = KeywordPart::Model;
  char line[160];
  for (const KeywordEntry& entry : keywordTable()) {
    // A heading is due whenever the part changes, so entries of one part must stand together in
    // the table or their heading repeats. The flag is needed because part starts as Model, and a
    // first entry of that part would otherwise get no heading.
    if (first || entry.part != part) {
      text += std::string("\n") + partHeading(entry.part) + ":\n";
      part = entry.part;
      first = false;
    }
    std::snprintf(line, sizeof line, "  %-2s %-22s %s\n", entry.keyword, entry.data, entry.meaning);
    text += line;
  }
  text += "\nIn the option section a word beginning with // starts a comment to the end of\nits line.\n"
          "The user's guide: docs/users_guide.md in the source, installed as\n"
          "  " VARNIK_GUIDE_PATH "\n";
  return text;
}

}  // namespace

std::string informationText(const std::vector<std::string>& arguments) {
  // With a second argument, "--help" is taken as a control file name.
  if (arguments.size() != 1) return "";
  if (arguments[0] == "--help") return helpText();
  if (arguments[0] == "--version") return std::string(kProgramName) + " " + kProgramVersion + "\n";
  return "";
}

}  // namespace varnik
