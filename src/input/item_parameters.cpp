#include "input/item_parameters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "core/checked_allocation.h"
#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/run_error.h"
#include "input/control_reader.h"
#include "input/data_file.h"
#include "input/identified_items.h"
#include "input/model_section.h"
#include "input/source_formats.h"

namespace varnik {

namespace {

// One form's block: NE for the New Form, OL for the Old Form.
struct FormBlock {
  bool isNew;
  const char* keyword;
  const char* formName;
  Form& form;
  bool& layoutLC;
};

// Identifiers pair the items; positions cannot pair one form's items with them.
[[noreturn]] void failMixedSources(const std::string& newSource, const std::string& oldSource) {
  const bool oldNames = oldSource != "DI" && oldSource != "FI";
  const std::string rule = (oldNames ? oldSource : newSource) == "ID"
                               ? "both blocks use ID, or neither does."
                               : "both blocks name their items (ID, FX, BG, PS or CS), or neither does.";
  if (oldNames) {
    failDataReading("The NE block gives its items by position (DI or FI) and the OL block by identifier (" +
                    oldSource + "):\n" + rule);
  }
  failDataReading("The NE block gives its items by identifier (" + newSource + ") and the OL block by position (" +
                  oldSource + "):\n" + rule);
}

// Echo of one row of an item's values: "%8.3f" each, and a line break with six blanks
// after every tenth position unless the row's length is itself a multiple of ten.
class RowEcho {
public:
  RowEcho(TextOutput& listing, const std::string& rowBreak, int length, int firstPosition = 1)
      : listing_(listing), rowBreak_(rowBreak), length_(length), position_(firstPosition) {}
  void value(float v) {
    listing_.print("%8.3f", v);
    if (position_ % 10 == 0 && length_ % 10 != 0) listing_.put(rowBreak_);
    ++position_;
  }

private:
  TextOutput& listing_;
  const std::string& rowBreak_;
  int length_;
  int position_;
};

// Where an item's first value stood: its line, and whether it began that line.
struct ItemStart {
  int line = 0;
  bool beginsLine = false;
};

// The line end and indent before an item's further rows: six blanks under "#0001:",
// more when an identifier stands beside the number.
const std::string kRowBreak = "\n      ";

// Reads the values of one item in order (from the read source, or from a line of an ID
// file read before); names them in messages, and notes in starts where the item's first
// value stood in the read source.
class ItemReader {
public:
  ItemReader(InputReader& reader, const FormBlock& block, int item,
             const std::string& rowBreak = kRowBreak, const std::vector<float>* given = nullptr,
             std::vector<ItemStart>* starts = nullptr)
      : reader_(reader), block_(block), item_(item), rowBreak_(rowBreak), given_(given),
        starts_(starts) {}
  const std::string& rowBreak() const { return rowBreak_; }
  // A line of an ID file names its item by identifier and line instead of by number.
  void setPlace(std::string place) { place_ = std::move(place); }
  // Where a value formed from two read values must still be a float.
  [[noreturn]] void failBeyondFloat(const std::string& name) const {
    const std::string item = !place_.empty() ? place_
                                             : std::to_string(item_) + " of the " + block_.formName +
                                                   " (" + block_.keyword + ")";
    failDataReading("The value " + name + " of item " + item +
                    " lies beyond the range of single-precision numbers.");
  }
  float next(const std::string& name) {
    ++valueNumber_;
    if (given_ != nullptr) return (*given_)[static_cast<std::size_t>(valueNumber_ - 1)];
    const float value = readFloat(reader_, "value " + std::to_string(valueNumber_) + " (" +
                                               name + ") of item " + std::to_string(item_) +
                                               " of the " + block_.formName + " (" +
                                               block_.keyword + ")");
    if (valueNumber_ == 1 && starts_ != nullptr) {
      const SourcePosition& position = reader_.position();
      starts_->push_back({position.wordLine, position.wordFirstOnLine});
    }
    return value;
  }

private:
  InputReader& reader_;
  const FormBlock& block_;
  int item_;
  const std::string& rowBreak_;
  const std::vector<float>* given_;
  std::vector<ItemStart>* starts_;
  std::string place_;
  int valueNumber_ = 0;
};

std::string indexed(const char* name, int k) { return name + std::to_string(k); }

// Stores a value of the store, which grows as the values are read (its room was taken
// before, so nothing moves); entries skipped over are 0.
void put(std::vector<float>& values, std::size_t index, float value) {
  if (index >= values.size()) values.resize(index + 1);
  values[index] = value;
}

// Items written one to a line show where a value is missing or one too many: the first
// item that begins inside a line follows the item whose count is wrong, wherever the
// shifted values end up being noticed. Said only when the items before it, from item 2
// on, each begin a line (so item 2 is never the one: values may all share one line).
std::string layoutHint(const std::vector<ItemStart>& starts) {
  for (std::size_t k = 1; k < starts.size(); ++k) {
    if (starts[k].beginsLine) continue;
    if (k < 2) return "";
    const std::size_t first = starts[0].beginsLine ? 0 : 1;
    const std::string range = std::to_string(first + 1) + (first + 2 == k ? " and " : " to ") +
                              std::to_string(k);
    const std::string before = first + 1 == k
                                   ? "item " + std::to_string(k) + " begins a line of its own"
                                   : "items " + range + " each begin a line of their own";
    return "Item " + std::to_string(k + 1) + " begins inside line " +
           std::to_string(starts[k].line) + ", while " + before +
           ":\ncheck the number of values of item " + std::to_string(k) + " (line " +
           std::to_string(starts[k - 1].line) + ").";
  }
  return "";
}

// The hint inside a warning paragraph: one line, without its full stop.
std::string asSentence(std::string hint) {
  for (char& c : hint) {
    if (c == '\n') c = ' ';
  }
  hint.pop_back();
  return hint;
}

// What one form's block takes, for the warning about values left in its file:
// "the form takes 15 items x 3 values (a, b, c)".
// The counts are NC's (the store may hold the first items' only).
std::string valuesTaken(const LinkingProblem& problem, const CategoryCounts& counts, bool layoutLC) {
  const int items = problem.itemCount;
  const ModelKind model = problem.model;
  bool uniform = true;
  int first = -1;
  long long total = 0;
  counts.forEachRun(items, [&](int count, int length) {
    if (first < 0) first = count;
    uniform = uniform && count == first;
    // A model without NC has one column per item (DR counts as one category).
    const int categories = modelFacts(model).readsCategoryCounts ? count : 1;
    total += static_cast<long long>(valuesPerItem(model, layoutLC, categories)) * length;
  });
  const std::string k = uniform && model != ModelKind::DR ? std::to_string(first) : std::string("K_j");
  const std::string kLess1 =
      uniform && model != ModelKind::DR ? std::to_string(first - 1) : std::string("K_j - 1");
  const std::string kMore1 =
      uniform && model != ModelKind::DR ? std::to_string(first + 1) : std::string("K_j + 1");
  std::string parts;
  switch (model) {
    case ModelKind::DR: parts = "a, b, c"; break;
    case ModelKind::GR:
    case ModelKind::PC:
      parts = layoutLC ? "a, b and " + kLess1 + " category values"
                       : "a and " + kLess1 + " category parameters";
      break;
    case ModelKind::NR: parts = k + " slopes and " + k + " intercepts"; break;
    case ModelKind::MC:
      parts = kMore1 + " slopes, " + kMore1 + " intercepts and " + k + " proportions";
      break;
    case ModelKind::None:
    case ModelKind::MX: break;
  }
  const std::string itemWord = items == 1 ? " item" : " items";
  if (uniform || model == ModelKind::DR) {
    const long long each = items > 0 ? total / items : 0;
    return "the form takes " + std::to_string(items) + itemWord + " x " + std::to_string(each) +
           (each == 1 ? " value (" : " values (") + parts + ")";
  }
  return "the form takes " + std::to_string(total) + " values for its " + std::to_string(items) +
         itemWord + " (" + parts + " each, K_j from NC)";
}



template <typename ReadItem>
void readFormBlock(InputReader& reader, const LinkingProblem& problem, const FormBlock& block,
                   bool hasLayout, ReadItem readItem) {
  TextOutput& listing = reader.echo();
  std::string keyword = readKeyword(reader);
  if (keyword == "FM") {
    failDataReading("FM blocks pair their forms' items by identifier: give MO and then the FM "
                    "blocks, without NI and NC.");
  }
  expectKeyword(keyword, block.keyword);
  listing.print("\n%s", keyword.c_str());
  bool layoutLC = false;
  // A mixed run's layout word is optional: IS when absent.
  const bool mixed = problem.model == ModelKind::MX;
  std::string source;
  if (hasLayout) {
    std::string layout = readKeyword(reader);
    if (layout == "IS" || layout == "LC") {
      listing.print(" %s", layout.c_str());
      layoutLC = layout == "LC";
      block.layoutLC = layoutLC;
      source = readKeyword(reader);
    } else if (mixed) {
      source = layout;
    } else {
      failDataReading(std::string("Check the keyword under the ") + block.keyword + " (IS or LC)");
    }
  } else {
    source = readKeyword(reader);
  }
  const bool identifiedSource = source == "ID" || sourceFormatOf(source) != nullptr;
  if (source != "DI" && source != "FI" && !identifiedSource) {
    failDataReading(std::string("Check the keyword (DI or FI) under the keyword  ") +
                    block.keyword);
  }
  listing.print(" %s", source.c_str());
  if (mixed && !identifiedSource) {
    failDataReading(std::string("MO MX links items of several models, and each item's model comes"
                                " with its line:\ngive both forms as ID files (") +
                    block.keyword + " [IS|LC] ID name), each line \"identifier MODEL values\""
                    " with MODEL one of DR, GR, PC, NR and MC.");
  }
  IdentifiedItems& identified = reader.identified();
  if (block.isNew) {
    identified.used = identifiedSource;
    identified.newFile.format = source;
  }
  if (identified.used != identifiedSource) failMixedSources(identified.newFile.format, source);
  if (identifiedSource) {
    readIdentifiedFile(reader, problem.model, block.isNew, layoutLC, source);
    return;
  }
  DataFileScope file(reader);
  if (source == "FI") {
    std::string name = readFileName(reader, std::string(block.keyword) + " FI");
    listing.print(" %s", name.c_str());
    file.open(name, "item-parameter file",
              "Can't open input file " + name + "\nCheck the file name or its path");
  }
  std::vector<ItemStart> starts;
  try {
    for (int j = 0; j < problem.itemCount; ++j) {
      listing.print("\n#%04d:", j + 1);
      ItemReader values(reader, block, j + 1, kRowBreak, nullptr, &starts);
      readItem(values, j, layoutLC);
    }
  } catch (const RunError& error) {
    std::string text = error.consoleText;
    // A file that ends early says how much it holds against what the form takes.
    if (source == "FI") {
      text += file.endedEarlyText(valuesTaken(problem, reader.categoryCounts(), layoutLC));
    }
    const std::string hint = layoutHint(starts);
    if (!hint.empty()) text += "\n" + hint;
    if (text == error.consoleText) throw;
    throw RunError{text};
  }
  const std::string hint = layoutHint(starts);
  const bool dichotomous = problem.model == ModelKind::DR;
  file.finish(std::string("of the ") + block.formName + " (" + block.keyword + ")",
              valuesTaken(problem, reader.categoryCounts(), layoutLC),
              std::string(dichotomous ? "check NI and the columns of the file"
                                      : "check NI, NC and the columns of the file") +
                  (hint.empty() ? "" : ". " + asSentence(hint)));
}

// One item's row of a form: the problem gives its counts, the echo goes to the listing.
using ItemRowReader = void (*)(const LinkingProblem&, TextOutput&, Form&, ItemReader&,
                               int, bool);

void readBothForms(InputReader& reader, LinkingProblem& problem, bool hasLayout,
                   ItemRowReader readItem) {
  const FormBlock blocks[] = {
      {true, "NE", "New Form", problem.newForm, problem.newForm.layoutLC},
      {false, "OL", "Old Form", problem.oldForm, problem.oldForm.layoutLC},
  };
  for (const FormBlock& block : blocks) {
    readFormBlock(reader, problem, block, hasLayout,
                  [&](ItemReader& values, int j, bool layoutLC) {
                    // The counts, like the values, come item by item.
                    if (block.isNew) reader.categoryCounts().extend(problem.categoryCount, j + 1);
                    readItem(problem, reader.echo(), block.form, values, j, layoutLC);
                  });
    // ID blocks reach the store when their items are linked.
    if (!reader.identified().used) padForm(problem, block.form);
    if (&block == &blocks[0]) reader.echo().put("\n");
  }
}

void readItemDR(const LinkingProblem&, TextOutput& listing, Form& form,
                ItemReader& values, int j, bool) {
  put(form.a, j, values.next("a"));
  listing.print("%8.3f", form.a[j]);
  put(form.b, j, values.next("b"));
  listing.print("%8.3f", form.b[j]);
  put(form.c, j, values.next("c"));
  listing.print("%8.3f", form.c[j]);
}

// IS: a, then b_j1 ... b_j(K-1) into columns 1 ... K-1. LC: a, the location b_j into
// column 0, then c_k:j, stored combined as b_j - c_k:j.
void readItemGRPC(const LinkingProblem& problem, TextOutput& listing, Form& form,
                  ItemReader& values, int j, bool layoutLC) {
  const int categories = problem.categoryCount[j];
  const std::size_t row = static_cast<std::size_t>(j) * problem.maxCategories;
  RowEcho echo(listing, values.rowBreak(), layoutLC ? categories + 1 : categories);
  put(form.a, j, values.next("a"));
  echo.value(form.a[j]);
  if (!layoutLC) {
    for (int k = 1; k < categories; ++k) {
      put(form.b, row + k, values.next(indexed("b", k)));
      echo.value(form.b[row + k]);
    }
    return;
  }
  put(form.b, row, values.next("b"));
  echo.value(form.b[row]);
  for (int k = 1; k < categories; ++k) {
    float categoryValue = values.next(indexed("c", k));
    echo.value(categoryValue);
    const double difference = static_cast<double>(form.b[row]) - static_cast<double>(categoryValue);
    // Two floats far apart can differ by more than a float holds.
    if (std::fabs(difference) > std::numeric_limits<float>::max()) {
      values.failBeyondFloat("b - " + indexed("c", k));
    }
    put(form.b, row + k, static_cast<float>(difference));
  }
}

void readItemNR(const LinkingProblem& problem, TextOutput& listing, Form& form,
                ItemReader& values, int j, bool) {
  const int categories = problem.categoryCount[j];
  const std::size_t row = static_cast<std::size_t>(j) * problem.maxCategories;
  RowEcho slopes(listing, values.rowBreak(), categories);
  for (int k = 0; k < categories; ++k) {
    put(form.a, row + k, values.next(indexed("a", k + 1)));
    slopes.value(form.a[row + k]);
  }
  listing.put(values.rowBreak());
  RowEcho intercepts(listing, values.rowBreak(), categories);
  for (int k = 0; k < categories; ++k) {
    put(form.b, row + k, values.next(indexed("b", k + 1)));
    intercepts.value(form.b[row + k]);
  }
}

// K + 1 slopes and intercepts (categories 0 ... K), then K values d_j1 ... d_jK; the d
// row is indented so that d_j1 stands under a_j1.
void readItemMC(const LinkingProblem& problem, TextOutput& listing, Form& form,
                ItemReader& values, int j, bool) {
  const int categories = problem.categoryCount[j];
  const std::size_t row = static_cast<std::size_t>(j) * (problem.maxCategories + 1);
  RowEcho slopes(listing, values.rowBreak(), categories + 1);
  for (int k = 0; k <= categories; ++k) {
    put(form.a, row + k, values.next(indexed("a", k)));
    slopes.value(form.a[row + k]);
  }
  listing.put(values.rowBreak());
  RowEcho intercepts(listing, values.rowBreak(), categories + 1);
  for (int k = 0; k <= categories; ++k) {
    put(form.b, row + k, values.next(indexed("b", k)));
    intercepts.value(form.b[row + k]);
  }
  listing.put(values.rowBreak());
  listing.put("        ");
  RowEcho lowers(listing, values.rowBreak(), categories + 1, 2);
  for (int k = 1; k <= categories; ++k) {
    put(form.c, row + k, values.next(indexed("d", k)));
    lowers.value(form.c[row + k]);
  }
}

// How one item's row is read is the model's own; everything around it is shared.
ItemRowReader rowReaderFor(ModelKind model) {
  switch (model) {
    case ModelKind::DR: return readItemDR;
    case ModelKind::GR:
    case ModelKind::PC: return readItemGRPC;
    case ModelKind::NR: return readItemNR;
    case ModelKind::MC: return readItemMC;
    case ModelKind::None:
    case ModelKind::MX: break;
  }
  return nullptr;
}

}  // namespace

namespace {

// FM name [IS|LC] source file, two or more: each form's file read whole.
void readFormBlocks(InputReader& reader, const LinkingProblem& problem) {
  IdentifiedItems& identified = reader.identified();
  identified.used = true;
  const bool hasLayout = modelFacts(problem.model).hasParameterLayout;
  for (;;) {
    std::string word;
    if (!readWord(reader, word)) break;
    if (checkedKeywordOf(reader, word) != "FM") {
      reader.unreadWord(word);
      break;
    }
    reader.echo().put("\nFM");
    IdentifiedItems::NamedForm form;
    if (!readWord(reader, form.name)) {
      failDataReading("Expected the name of a form after FM, but " + reader.sourceText() + " ended");
    }
    reader.echo().print(" %s", form.name.c_str());
    for (const IdentifiedItems::NamedForm& other : identified.forms) {
      if (other.name == form.name) {
        failDataReading("Two FM blocks name a form " + form.name +
                        ": give each form a name of its own.");
      }
    }
    if (hasLayout) {
      const std::string layout = readKeyword(reader);
      if (layout != "IS" && layout != "LC") {
        failDataReading("Check the keyword after FM " + form.name + " (IS or LC)");
      }
      reader.echo().print(" %s", layout.c_str());
      form.layoutLC = layout == "LC";
    }
    const std::string source = readKeyword(reader);
    if (source != "ID" && sourceFormatOf(source) == nullptr) {
      failDataReading("Check the source after FM " + form.name +
                      ": a file that names its items (ID, FX, BG, PS or CS)");
    }
    reader.echo().print(" %s", source.c_str());
    form.file.format = source;
    readIdentifiedSource(reader, problem.model, "FM " + form.name, form.layoutLC, source, form.file);
    identified.forms.push_back(std::move(form));
  }
  const std::size_t count = identified.forms.size();
  if (count < 2) {
    failDataReading("A run of several forms needs two FM blocks or more, but the control file gives " +
                    std::to_string(count) + ".");
  }
  // What EX may name: the items common to some two forms.
  std::vector<std::vector<std::string>> identifiers;
  for (const IdentifiedItems::NamedForm& form : identified.forms) {
    identifiers.emplace_back();
    for (const SourceItem& item : form.file.items) identifiers.back().push_back(item.identifier);
  }
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      for (const std::string& identifier : commonIdentifiers(identifiers[i], identifiers[j])) {
        identified.addCommon(identifier);
      }
    }
  }
}

}  // namespace

// The items of a mixed form, blocks of consecutive items of one model: each block read
// into a form of its model alone, then appended at its offsets (packBlocks lays the
// blocks out one after another as these forms come).
void storeMixedItems(InputReader& reader, const std::vector<const SourceItem*>& items,
                     const std::vector<int>& categoryCount, const SourceFile& file,
                     float runScale, FormBlock block, TextOutput& echo, std::size_t width) {
  Form& form = block.form;
  std::vector<ModelKind> models;
  for (const SourceItem* item : items) models.push_back(item->model);
  form.blocks = blocksOfRuns(models, categoryCount);
  form.a.clear();
  form.b.clear();
  form.c.clear();
  // Further rows start under the first value, past "#0001: ", the identifier and the model.
  const std::string rowBreak = "\n" + std::string(7 + width + 3, ' ');
  for (const ItemBlock& run : form.blocks) {
    LinkingProblem part;
    part.model = run.model;
    part.itemCount = run.itemCount;
    part.maxCategories = run.maxCategories;
    part.categoryCount.assign(categoryCount.begin() + run.firstItem,
                              categoryCount.begin() + run.firstItem + run.itemCount);
    Form partForm;
    const bool layoutLC = block.layoutLC && modelFacts(run.model).hasParameterLayout;
    const ItemRowReader readItem = rowReaderFor(run.model);
    for (int i = 0; i < run.itemCount; ++i) {
      const int j = run.firstItem + i;
      const SourceItem& item = *items[static_cast<std::size_t>(j)];
      echo.print("\n#%04d: %-*s %s", j + 1, static_cast<int>(width), item.identifier.c_str(),
                 modelFacts(item.model).keyword);
      const std::vector<float> stored = storedValues(item, file, runScale);
      ItemReader values(reader, block, j + 1, rowBreak, &stored);
      values.setPlace(identifiedItemPlace(item, file.name));
      readItem(part, echo, partForm, values, i, layoutLC);
    }
    padForm(part, partForm);
    form.a.insert(form.a.end(), partForm.a.begin(), partForm.a.end());
    form.b.insert(form.b.end(), partForm.b.begin(), partForm.b.end());
    form.c.insert(form.c.end(), partForm.c.begin(), partForm.c.end());
  }
}

LinkingProblem storeLinkForms(InputReader& reader, const LinkingProblem& shared,
                              const IdentifiedItems::NamedForm& oldForm,
                              const IdentifiedItems::NamedForm& newForm,
                              const std::vector<std::string>& common) {
  const ModelKind model = shared.model;
  const ModelFacts& facts = modelFacts(model);
  LinkingProblem link = shared;
  link.itemCount = static_cast<int>(common.size());
  link.newForm = Form{};
  link.oldForm = Form{};
  link.newForm.layoutLC = newForm.layoutLC;
  link.oldForm.layoutLC = oldForm.layoutLC;
  link.categoryCount.clear();
  std::vector<const SourceItem*> newItems;
  std::vector<const SourceItem*> oldItems;
  // Each common identifier found by one lookup in each file.
  const auto byIdentifier = [](const SourceFile& file) {
    std::unordered_map<std::string, const SourceItem*> items;
    for (const SourceItem& item : file.items) items.emplace(item.identifier, &item);
    return items;
  };
  const std::unordered_map<std::string, const SourceItem*> newByIdentifier = byIdentifier(newForm.file);
  const std::unordered_map<std::string, const SourceItem*> oldByIdentifier = byIdentifier(oldForm.file);
  for (const std::string& identifier : common) {
    newItems.push_back(newByIdentifier.at(identifier));
    oldItems.push_back(oldByIdentifier.at(identifier));
    const SourceItem& oldItem = *oldItems.back();
    const SourceItem& newItem = *newItems.back();
    const bool counted = model == ModelKind::MX ? modelFacts(oldItem.model).readsCategoryCounts
                                                : facts.readsCategoryCounts;
    if (oldItem.model != newItem.model || (counted && newItem.categories != oldItem.categories)) {
      failDataReading("Item " + identifier + " is " + modelFacts(oldItem.model).keyword + " with " +
                      std::to_string(oldItem.categories) + " categories on form " + oldForm.name +
                      " but " + modelFacts(newItem.model).keyword + " with " +
                      std::to_string(newItem.categories) + " on form " + newForm.name +
                      ": a common item has the same model and categories on every form.");
    }
    link.categoryCount.push_back(counted ? oldItem.categories : 0);
  }
  link.newForm.identifiers = common;
  link.oldForm.identifiers = common;
  if (model == ModelKind::MX) {
    // Each side's items in blocks of one model, as a mixed pair's ID files are stored.
    StringOutput unseen;
    storeMixedItems(reader, newItems, link.categoryCount, newForm.file, shared.scaleConstant,
                    FormBlock{true, "FM", "New Form", link.newForm, link.newForm.layoutLC}, unseen, 0);
    storeMixedItems(reader, oldItems, link.categoryCount, oldForm.file, shared.scaleConstant,
                    FormBlock{false, "FM", "Old Form", link.oldForm, link.oldForm.layoutLC}, unseen, 0);
    return link;
  }
  const std::size_t limit = reader.allocationLimit();
  const std::size_t n = common.size();
  const std::size_t rowSize = checkedProduct(n, rowStride(model, link.maxCategories));
  ItemRowReader readItem = rowReaderFor(model);
  StringOutput unseen;  // the listing shows the links, not their items again
  for (bool isNew : {true, false}) {
    Form& form = isNew ? link.newForm : link.oldForm;
    form.a = allocateFloats(limit, facts.slopesPerCategory ? rowSize : n);
    form.b = allocateFloats(limit, rowSize);
    if (facts.hasThirdParameter) form.c = allocateFloats(limit, rowSize);
    const FormBlock block{isNew, "FM", isNew ? "New Form" : "Old Form", form, form.layoutLC};
    const IdentifiedItems::NamedForm& named = isNew ? newForm : oldForm;
    for (std::size_t j = 0; j < n; ++j) {
      const SourceItem& item = *(isNew ? newItems : oldItems)[j];
      const std::vector<float> stored = storedValues(item, named.file, shared.scaleConstant);
      ItemReader values(reader, block, static_cast<int>(j) + 1, kRowBreak, &stored);
      values.setPlace(identifiedItemPlace(item, named.file.name));
      readItem(link, unseen, form, values, static_cast<int>(j), block.layoutLC);
    }
  }
  link.newForm.blocks = singleModelBlocks(link);
  link.oldForm.blocks = link.newForm.blocks;
  return link;
}

void readItemParameters(InputReader& reader, LinkingProblem& problem) {
  if (reader.identified().formsRun) {
    readFormBlocks(reader, problem);
    return;
  }
  const ModelKind model = problem.model;
  // Every item of a mixed run comes from an ID file's line, its model with it.
  if (model == ModelKind::MX) {
    readBothForms(reader, problem, true, nullptr);
    return;
  }
  ItemRowReader readItem = rowReaderFor(model);
  if (readItem == nullptr) return;
  readBothForms(reader, problem, modelFacts(model).hasParameterLayout, readItem);
}

void storeIdentifiedForm(InputReader& reader, LinkingProblem& problem, bool newForm,
                         std::size_t width) {
  const FormBlock block = newForm ? FormBlock{true, "NE", "New Form", problem.newForm, problem.newForm.layoutLC}
                                  : FormBlock{false, "OL", "Old Form", problem.oldForm, problem.oldForm.layoutLC};
  const IdentifiedItems& identified = reader.identified();
  const SourceFile& file = newForm ? identified.newFile : identified.oldFile;
  const std::vector<std::size_t>& index = newForm ? identified.newIndex : identified.oldIndex;
  if (problem.model == ModelKind::MX) {
    std::vector<const SourceItem*> items;
    for (std::size_t j : index) items.push_back(&file.items[j]);
    storeMixedItems(reader, items, problem.categoryCount, file, problem.scaleConstant, block,
                    reader.echo(), width);
    return;
  }
  ItemRowReader readItem = rowReaderFor(problem.model);
  // Further rows start under the first value, past "#0001: " and the identifier.
  const std::string rowBreak = "\n" + std::string(7 + width, ' ');
  for (int j = 0; j < problem.itemCount; ++j) {
    const SourceItem& item = file.items[index[static_cast<std::size_t>(j)]];
    reader.echo().print("\n#%04d: %-*s", j + 1, static_cast<int>(width), item.identifier.c_str());
    const std::vector<float> stored = storedValues(item, file, problem.scaleConstant);
    ItemReader values(reader, block, j + 1, rowBreak, &stored);
    values.setPlace(identifiedItemPlace(item, file.name));
    readItem(problem, reader.echo(), block.form, values, j, block.layoutLC);
  }
  padForm(problem, block.form);
}

void storeWholeForm(InputReader& reader, const LinkingProblem& problem, bool newForm,
                    LinkingProblem& whole) {
  const SourceFile& file = newForm ? reader.identified().newFile : reader.identified().oldFile;
  const ModelKind model = problem.model;
  const ModelFacts& facts = modelFacts(model);
  whole = LinkingProblem{};
  whole.model = model;
  whole.newForm.layoutLC = problem.newForm.layoutLC;
  whole.oldForm.layoutLC = problem.oldForm.layoutLC;
  // A file of a one-model run that holds items of other models: the whole form keeps
  // every item, each in its own model, as a mixed form does (TP then names each line's model).
  const bool otherModels = model != ModelKind::MX && !file.otherModels.empty();
  if (model == ModelKind::MX || otherModels) {
    std::vector<const SourceItem*> items;
    for (const SourceItem& item : file.items) items.push_back(&item);
    if (otherModels) {
      for (const SourceItem& item : file.otherModels) items.push_back(&item);
      std::stable_sort(items.begin(), items.end(),
                       [](const SourceItem* x, const SourceItem* y) { return x->line < y->line; });
      whole.model = ModelKind::MX;
    }
    whole.itemCount = static_cast<int>(items.size());
    whole.maxCategories = 1;
    std::vector<std::string> identifiers;
    for (const SourceItem* entry : items) {
      const SourceItem& item = *entry;
      whole.categoryCount.push_back(modelFacts(item.model).readsCategoryCounts ? item.categories : 0);
      whole.maxCategories = std::max(whole.maxCategories, item.categories);
      identifiers.push_back(item.identifier);
    }
    Form& form = newForm ? whole.newForm : whole.oldForm;
    StringOutput unseen;  // the echo shows the linked items only
    storeMixedItems(reader, items, whole.categoryCount, file, problem.scaleConstant,
                    newForm ? FormBlock{true, "NE", "New Form", form, whole.newForm.layoutLC}
                            : FormBlock{false, "OL", "Old Form", form, whole.oldForm.layoutLC},
                    unseen, 0);
    for (const SourceItem* item : items) form.valueTexts.push_back(storedTexts(*item, file, problem.scaleConstant));
    (newForm ? whole.oldForm : whole.newForm).blocks = form.blocks;
    whole.newForm.identifiers = identifiers;
    whole.oldForm.identifiers = identifiers;
    return;
  }
  whole.itemCount = static_cast<int>(file.items.size());
  whole.maxCategories = 1;
  for (const SourceItem& item : file.items) {
    whole.categoryCount.push_back(facts.readsCategoryCounts ? item.categories : 0);
    whole.maxCategories = std::max(whole.maxCategories, item.categories);
    whole.newForm.identifiers.push_back(item.identifier);
  }
  // The arrays as the item store lays them out (allocateItemStore), the one form's only.
  const std::size_t limit = reader.allocationLimit();
  const std::size_t n = file.items.size();
  const std::size_t rowSize = checkedProduct(n, rowStride(model, whole.maxCategories));
  Form& form = newForm ? whole.newForm : whole.oldForm;
  form.a = allocateFloats(limit, facts.slopesPerCategory ? rowSize : n);
  form.b = allocateFloats(limit, rowSize);
  if (facts.hasThirdParameter) form.c = allocateFloats(limit, rowSize);
  whole.newForm.blocks = singleModelBlocks(whole);
  whole.oldForm.blocks = whole.newForm.blocks;
  whole.oldForm.identifiers = whole.newForm.identifiers;
  const FormBlock block = newForm ? FormBlock{true, "NE", "New Form", form, whole.newForm.layoutLC}
                                  : FormBlock{false, "OL", "Old Form", form, whole.oldForm.layoutLC};
  ItemRowReader readItem = rowReaderFor(model);
  StringOutput unseen;  // the echo shows the linked items only
  for (int j = 0; j < whole.itemCount; ++j) {
    const SourceItem& item = file.items[static_cast<std::size_t>(j)];
    const std::vector<float> stored = storedValues(item, file, problem.scaleConstant);
    ItemReader values(reader, block, j + 1, kRowBreak, &stored);
    values.setPlace(identifiedItemPlace(item, file.name));
    readItem(whole, unseen, form, values, j, block.layoutLC);
    form.valueTexts.push_back(storedTexts(item, file, problem.scaleConstant));
  }
}

void storeWholeNewForm(InputReader& reader, const LinkingProblem& problem, LinkingProblem& whole) {
  storeWholeForm(reader, problem, true, whole);
}

}  // namespace varnik
