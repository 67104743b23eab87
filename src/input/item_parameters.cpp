#include "input/item_parameters.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/model_facts.h"
#include "core/run_error.h"
#include "input/control_reader.h"
#include "input/data_file.h"

namespace varnik {

namespace {

// One form's block: NE for the New Form, OL for the Old Form.
struct FormBlock {
  const char* keyword;
  const char* formName;
  FormParameters& form;
  bool& layoutLC;
};

// Echo of one row of an item's values: "%8.3f" each, and a line break with six blanks
// after every tenth position unless the row's length is itself a multiple of ten.
class RowEcho {
public:
  RowEcho(TextOutput& listing, int length, int firstPosition = 1)
      : listing_(listing), length_(length), position_(firstPosition) {}
  void value(float v) {
    listing_.print("%8.3f", v);
    if (position_ % 10 == 0 && length_ % 10 != 0) listing_.put("\n      ");
    ++position_;
  }

private:
  TextOutput& listing_;
  int length_;
  int position_;
};

// Reads the values of one item in order; names them in messages.
class ItemReader {
public:
  ItemReader(InputReader& reader, const FormBlock& block, int item)
      : reader_(reader), block_(block), item_(item) {}
  // Where a value formed from two read values must still be a float.
  [[noreturn]] void failBeyondFloat(const std::string& name) const {
    failDataReading("The value " + name + " of item " + std::to_string(item_) + " of the " +
                    block_.formName + " (" + block_.keyword +
                    ") lies beyond the range of single-precision numbers.");
  }
  float next(const std::string& name) {
    ++valueNumber_;
    return readFloat(reader_, "value " + std::to_string(valueNumber_) + " (" + name +
                                    ") of item " + std::to_string(item_) + " of the " +
                                    block_.formName + " (" + block_.keyword + ")");
  }

private:
  InputReader& reader_;
  const FormBlock& block_;
  int item_;
  int valueNumber_ = 0;
};

std::string indexed(const char* name, int k) { return name + std::to_string(k); }

template <typename ReadItem>
void readFormBlock(InputReader& reader, int itemCount, const FormBlock& block, bool hasLayout,
                   ReadItem readItem) {
  TextOutput& listing = reader.echo();
  std::string keyword = readKeyword(reader);
  expectKeyword(keyword, block.keyword);
  listing.print("\n%s", keyword.c_str());
  bool layoutLC = false;
  if (hasLayout) {
    std::string layout = readKeyword(reader);
    if (layout != "IS" && layout != "LC") {
      failDataReading(std::string("Check the keyword under the ") + block.keyword + " (IS or LC)");
    }
    listing.print(" %s", layout.c_str());
    layoutLC = layout == "LC";
    block.layoutLC = layoutLC;
  }
  std::string source = readKeyword(reader);
  if (source != "DI" && source != "FI") {
    failDataReading(std::string("Check the keyword (DI or FI) under the keyword  ") +
                    block.keyword);
  }
  listing.print(" %s", source.c_str());
  DataFileScope file(reader);
  if (source == "FI") {
    std::string name = readFileName(reader, std::string(block.keyword) + " FI");
    listing.print(" %s", name.c_str());
    file.open(name, "item-parameter file",
              "Can't open input file " + name + "\nCheck the file name or its path");
  }
  for (int j = 0; j < itemCount; ++j) {
    listing.print("\n#%04d:", j + 1);
    ItemReader values(reader, block, j + 1);
    readItem(values, j, layoutLC);
  }
  file.close();
}

// One item's row of a form: the problem gives its counts, the echo goes to the listing.
using ItemRowReader = void (*)(const LinkingProblem&, TextOutput&, FormParameters&, ItemReader&,
                               int, bool);

void readBothForms(InputReader& reader, LinkingProblem& problem, bool hasLayout,
                   ItemRowReader readItem) {
  const FormBlock blocks[] = {
      {"NE", "New Form", problem.newForm, problem.newLayoutLC},
      {"OL", "Old Form", problem.oldForm, problem.oldLayoutLC},
  };
  for (const FormBlock& block : blocks) {
    readFormBlock(reader, problem.itemCount, block, hasLayout,
                  [&](ItemReader& values, int j, bool layoutLC) {
                    readItem(problem, reader.echo(), block.form, values, j, layoutLC);
                  });
    if (&block == &blocks[0]) reader.echo().put("\n");
  }
}

void readItemDR(const LinkingProblem&, TextOutput& listing, FormParameters& form,
                ItemReader& values, int j, bool) {
  form.a[j] = values.next("a");
  listing.print("%8.3f", form.a[j]);
  form.b[j] = values.next("b");
  listing.print("%8.3f", form.b[j]);
  form.c[j] = values.next("c");
  listing.print("%8.3f", form.c[j]);
}

// IS: a, then b_j1 ... b_j(K-1) into columns 1 ... K-1. LC: a, the location b_j into
// column 0, then c_k:j, stored combined as b_j - c_k:j.
void readItemGRPC(const LinkingProblem& problem, TextOutput& listing, FormParameters& form,
                  ItemReader& values, int j, bool layoutLC) {
  const int categories = problem.categoryCount[j];
  const std::size_t row = static_cast<std::size_t>(j) * problem.maxCategories;
  RowEcho echo(listing, layoutLC ? categories + 1 : categories);
  form.a[j] = values.next("a");
  echo.value(form.a[j]);
  if (!layoutLC) {
    for (int k = 1; k < categories; ++k) {
      form.b[row + k] = values.next(indexed("b", k));
      echo.value(form.b[row + k]);
    }
    return;
  }
  form.b[row] = values.next("b");
  echo.value(form.b[row]);
  for (int k = 1; k < categories; ++k) {
    float categoryValue = values.next(indexed("c", k));
    echo.value(categoryValue);
    const double difference = static_cast<double>(form.b[row]) - static_cast<double>(categoryValue);
    // Two floats far apart can differ by more than a float holds.
    if (std::fabs(difference) > std::numeric_limits<float>::max()) {
      values.failBeyondFloat("b - " + indexed("c", k));
    }
    form.b[row + k] = static_cast<float>(difference);
  }
}

void readItemNR(const LinkingProblem& problem, TextOutput& listing, FormParameters& form,
                ItemReader& values, int j, bool) {
  const int categories = problem.categoryCount[j];
  const std::size_t row = static_cast<std::size_t>(j) * problem.maxCategories;
  RowEcho slopes(listing, categories);
  for (int k = 0; k < categories; ++k) {
    form.a[row + k] = values.next(indexed("a", k + 1));
    slopes.value(form.a[row + k]);
  }
  listing.put("\n      ");
  RowEcho intercepts(listing, categories);
  for (int k = 0; k < categories; ++k) {
    form.b[row + k] = values.next(indexed("b", k + 1));
    intercepts.value(form.b[row + k]);
  }
}

// K + 1 slopes and intercepts (categories 0 ... K), then K values d_j1 ... d_jK; the d
// row is indented so that d_j1 stands under a_j1.
void readItemMC(const LinkingProblem& problem, TextOutput& listing, FormParameters& form,
                ItemReader& values, int j, bool) {
  const int categories = problem.categoryCount[j];
  const std::size_t row = static_cast<std::size_t>(j) * (problem.maxCategories + 1);
  RowEcho slopes(listing, categories + 1);
  for (int k = 0; k <= categories; ++k) {
    form.a[row + k] = values.next(indexed("a", k));
    slopes.value(form.a[row + k]);
  }
  listing.put("\n      ");
  RowEcho intercepts(listing, categories + 1);
  for (int k = 0; k <= categories; ++k) {
    form.b[row + k] = values.next(indexed("b", k));
    intercepts.value(form.b[row + k]);
  }
  listing.put("\n      ");
  listing.put("        ");
  RowEcho lowers(listing, categories + 1, 2);
  for (int k = 1; k <= categories; ++k) {
    form.c[row + k] = values.next(indexed("d", k));
    lowers.value(form.c[row + k]);
  }
}

}  // namespace

void readItemParameters(InputReader& reader, LinkingProblem& problem) {
  const ModelKind model = problem.model;
  // How one item's row is read is the model's own; everything around it is shared.
  ItemRowReader readItem = nullptr;
  switch (model) {
    case ModelKind::DR: readItem = readItemDR; break;
    case ModelKind::GR:
    case ModelKind::PC: readItem = readItemGRPC; break;
    case ModelKind::NR: readItem = readItemNR; break;
    case ModelKind::MC: readItem = readItemMC; break;
    case ModelKind::None: return;
  }
  readBothForms(reader, problem, modelFacts(model).hasParameterLayout, readItem);
}

}  // namespace varnik
