/*
 * Keeps the control file's keywords as rows of one constant table and answers questions about them
 * by scanning it. The option tests look for a row that matches both the spelling and the part, and
 * the wrapped list of option words is built from the same rows, so the two follow the table
 * together. The table is the only shared state and does not change once built, so the functions
 * can be called in any order.
 */
#include "input/keyword_table.h"

namespace varnik {

// The table is a local static: it is built on the first call, even one made during another file's
// static initialization, and the returned reference stays valid between calls.
const std::vector<KeywordEntry>& keywordTable() {
  // Row order shows in the output: optionKeywordLines keeps it within each part, so the last
  // LaterOption row, now JF, is the word that gets the "or".
  static const std::vector<KeywordEntry> table = {
      {"MO", KeywordPart::Model, "DR|GR|PC|NR|MC", "the item model"},
      {"NI", KeywordPart::Model, "n", "number of items linked, the same on both forms"},
      {"NC", KeywordPart::Model, "AL K | BL m ...", "numbers of categories (GR, PC, NR, MC)"},
      {"NE", KeywordPart::Block, "[IS|LC] source", "the New Form's item parameters"},
      {"OL", KeywordPart::Block, "[IS|LC] source", "the Old Form's item parameters"},
      {"FM", KeywordPart::Block, "name [IS|LC] source", "one form of a run of several forms"},
      {"IS", KeywordPart::Block, "", "layout: a, then boundaries or steps (GR, PC)"},
      {"LC", KeywordPart::Block, "", "layout: a, location b, category values c_k (GR, PC)"},
      {"DI", KeywordPart::Block, "values", "source: the values follow in the control file"},
      {"FI", KeywordPart::Block, "file", "source: the values in a file, by position"},
      {"ID", KeywordPart::Block, "file", "source: a file of identifier-and-values lines"},
      {"FX", KeywordPart::Block, "file [MT D] [GP g]", "source: a flexMIRT -prm.txt file (D = 1)"},
      {"BG", KeywordPart::Block, "file [MT D]", "source: a BILOG-MG .PAR file (D = 1.7 assumed)"},
      {"PS", KeywordPart::Block, "file [MT D]", "source: a PARSCALE .PAR file (D = 1.7 assumed)"},
      {"CS", KeywordPart::Block, "file [MT D]", "source: a CSV table with a header row (D = 1)"},
      {"MT", KeywordPart::Block, "D", "after a source file: the D of its slopes"},
      {"GP", KeywordPart::Block, "g", "after an FX file: the group whose items are read"},
      {"SC", KeywordPart::Option, "D", "scaling constant of DR, GR and PC (default 1.7)"},
      {"ST", KeywordPart::Option, "A B", "start point of the minimizer (default 1 0)"},
      {"IT", KeywordPart::Option, "n", "iteration limit of the minimizer (default 20)"},
      {"ND", KeywordPart::Option, "grid", "ability grid of the New Form"},
      {"OD", KeywordPart::Option, "grid", "ability grid of the Old Form"},
      {"CW", KeywordPart::Option, "AL (...) | BL m ...", "category weights (GR, PC)"},
      {"MM", KeywordPart::Option, "AL | SE ...", "categories the moment methods use (NR, MC)"},
      {"FS", KeywordPart::Option, "DO|NO [DO|NO]", "standardize the Haebara and Stocking-Lord criteria"},
      {"SY", KeywordPart::Option, "BI|NO|ON [...]", "directions the criteria sum"},
      {"LM", KeywordPart::Option, "S I / n R T NO|IN|FI", "search for local minima"},
      {"OP", KeywordPart::Option, "", "echo the options in the listing"},
      {"FO", KeywordPart::Option, "file", "final-solutions file"},
      {"RS", KeywordPart::LaterOption, "seed", "seed of the random stream"},
      {"RF", KeywordPart::LaterOption, "file", "results file (JSON)"},
      {"TP", KeywordPart::LaterOption, "MM|MS|HA|SL file RT CS KO", "New Form on the Old scale (words RT, CS, KO)"},
      {"EX", KeywordPart::LaterOption, "id ... /", "leave common items out of the linking (ID blocks)"},
      {"JK", KeywordPart::LaterOption, "[file]", "jackknife standard errors"},
      {"CD", KeywordPart::LaterOption, "", "differences of the item and test curves"},
      {"IG", KeywordPart::LaterOption, "name id ... /", "a group the jackknife leaves out as one"},
      {"EQ", KeywordPart::LaterOption, "TS|OS|BO ...", "equating tables"},
      {"HR", KeywordPart::LaterOption, "file", "HTML report"},
      {"JS", KeywordPart::LaterOption, "", "the jackknife's median screen beside its flag"},
      {"BA", KeywordPart::FormsOption, "name", "the base form of FM blocks (default the first)"},
      {"LK", KeywordPart::FormsOption, "CH|SI", "chain the FM blocks' forms to the base"},
      {"CH", KeywordPart::FormsOption, "name name ...", "a path of links from the base form"},
      {"LP", KeywordPart::LaterOption, "p [p]", "L_p loss of the Haebara [and Stocking-Lord] criteria"},
      {"JF", KeywordPart::LaterOption, "", "jackknife replicates from scratch at any form size"},
      {"BY", KeywordPart::End, "", "ends the control file"},
  };
  return table;
}

namespace {

// The match is exact and case-sensitive, and the part must agree too: NE asked for as an Option
// gives false, because its row is a Block.
bool isOfPart(const std::string& keyword, KeywordPart part) {
  for (const KeywordEntry& entry : keywordTable()) {
    if (entry.part == part && keyword == entry.keyword) return true;
  }
  return false;
}

}  // namespace

bool isCountedOption(const std::string& keyword) { return isOfPart(keyword, KeywordPart::Option); }
bool isLaterOption(const std::string& keyword) {
  return isOfPart(keyword, KeywordPart::LaterOption) || isOfPart(keyword, KeywordPart::FormsOption);
}

std::vector<std::string> optionKeywordLines(std::size_t width) {
  std::vector<std::string> words;
  // One pass per part puts the counted options first wherever their rows stand; FormsOption rows
  // enter neither pass.
  for (KeywordPart part : {KeywordPart::Option, KeywordPart::LaterOption}) {
    for (const KeywordEntry& entry : keywordTable()) {
      if (entry.part == part) words.push_back(entry.keyword);
    }
  }
  // Starting with one empty line keeps lines.back() valid from the first word on.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool last = i + 1 == words.size();
    // The comma and the "or " are joined to the word before it is measured, so they count toward
    // the width and "or JF" is never split over two lines. With a single word, i > 0 fails and no
    // "or" appears.
    const std::string word = (last && i > 0 ? "or " : "") + words[i] + (last ? "" : ",");
    // The 1 is the joining space. At width 8, "SC," and "ST," share a line (3 + 1 + 3 = 7), but
    // "IT," would make 7 + 1 + 3 = 11 and opens a new one. The check for an empty line keeps an
    // overlong word from leaving a blank line before it.
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += " ";
    lines.back() += word;
  }
  return lines;
}

}  // namespace varnik
