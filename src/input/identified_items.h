// Item-parameter files with identifiers: NE [IS|LC] ID name and OL [IS|LC] ID name
// give one item per line, its identifier first, then the values DI would take. The
// items common to both files, in the Old file's order and without those option EX
// leaves out, are the items the run links (NI counts them; NC, CW and MM number them).
#pragma once

#include <string>
#include <vector>

#include "input/identified_sources.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "input/input_reader.h"

namespace varnik {

// After the ID word of a block: the file name (echoed), then every line of the file,
// checked (identifier, numbers, a count of values some item of the model has, no
// identifier twice) and kept in the reader's identified items.
// source is ID or the word of a calibration program's format (source_formats.h), which may
// be followed by MT (the D of the file's slopes) and, for FX, GP (the group read).
void readIdentifiedFile(InputReader& reader, ModelKind model, bool newForm, bool layoutLC,
                        const std::string& source);

// The same for any block: the file after `keyword source` read into file.
void readIdentifiedSource(InputReader& reader, ModelKind model, const std::string& keyword,
                          bool layoutLC, const std::string& source, SourceFile& file);

// The factor that puts the file's DR, GR and PC slopes into the run's metric (SC):
// D_file / D_run, or 1 when the two are the same or the file is an ID file.
double slopeFactor(const SourceFile& file, float runScale);

// An item's values as the store keeps them: each value read unchanged is its text's
// number rounded once to a float, as an ID line's value; a slope the run's D converts,
// and every computed value, is formed in double and rounded once.
std::vector<float> storedValues(const SourceItem& item, const SourceFile& file, float runScale);
// Beside each stored value: the text it was read from, or "" where storedValues computed it.
std::vector<std::string> storedTexts(const SourceItem& item, const SourceFile& file, float runScale);

// The models of the items common to both files (before EX), in the Old file's order.
std::vector<ModelKind> commonModels(const IdentifiedItems& identified);

// Where an item of a file with identifiers stands, for messages:
// "Q17 on line 5 of the item-parameter file new.par".
std::string identifiedItemPlace(const SourceItem& item, const std::string& fileName);

// The data of option EX after its keyword: identifiers up to the delimiter "/", each
// common to both files, added to options.excludedItems and echoed.
// A word naming a group of IG above leaves out every item of the group.
void readExcludedItems(InputReader& reader, RunOptions& options);

// The data of option IG after its keyword: a group name (an identifier no common item
// has, and no earlier group), then the identifiers of its common items up to "/", each
// in no earlier group; added to options.itemGroups and echoed.
void readItemGroup(InputReader& reader, RunOptions& options);

// After the options, with ID blocks: pairs the items, lists the matching, checks NI and
// every linked item's number of values against NC, fills the store and echoes it.
void linkIdentifiedItems(InputReader& reader, LinkingProblem& problem, RunOptions& options);

// After the options, with FM blocks: the plan of links (EX's items left out of every link,
// BA's base, CH's paths), checked, and one problem per link with the shared settings of
// problem, whose widest category count becomes that of every form.
void linkFormBlocks(InputReader& reader, LinkingProblem& problem, RunOptions& options);

}  // namespace varnik
