#include "linking/transformed_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/run_error.h"
#include "core/warning_log.h"

namespace varnik {

namespace {

// Indexed by the method's integer value, so the order must match LinkingMethod.
constexpr const char* kMethodNames[kLinkingMethodCount] = {"Mean/Mean", "Mean/Sigma", "Haebara",
                                                           "Stocking-Lord"};

}  // namespace

std::optional<LinkingSolution> finalSolution(bool stockingLord, const RunResults& results,
                                             LinkingMethod method) {
  switch (method) {
    case LinkingMethod::MeanMean: return results.moments.meanMean;
    case LinkingMethod::MeanSigma: return results.moments.meanSigma;
    case LinkingMethod::Haebara:
      if (results.search) return results.search->haebara;
      return LinkingSolution{results.first.haebara.slope, results.first.haebara.intercept};
    case LinkingMethod::StockingLord:
      if (!stockingLord) return std::nullopt;
      if (results.search) return results.search->stockingLord;
      return LinkingSolution{results.first.stockingLord.slope,
                             results.first.stockingLord.intercept};
  }
  return std::nullopt;
}

namespace {

// One transformed value, and whether the transformation left it as it was.
struct TransformedValue {
  double value;
  bool unchanged;
};

// An item's transformed values, in rows as the file writes them (NR: slopes, then
// intercepts; MC: slopes, intercepts, then the d values), each row in the order an ID
// line gives the values. The transformation is the one the criteria compare the forms by.
// csvLayout: GR and PC given in LC are written as boundaries or steps (the IS layout).
std::vector<std::vector<TransformedValue>> transformedRows(const LinkingProblem& problem, const ItemBlock& block,
                                                           int i, double A, double B, bool csvLayout) {
  const Form& form = problem.newForm;
  const ModelFacts& facts = modelFacts(block.model);
  const ItemEntries entries = itemEntries(block);
  const std::size_t at = static_cast<std::size_t>(i);
  const int j = block.firstItem + i;
  const float* a = form.a.data() + block.aOffset + at * entries.a;
  const float* b = form.b.data() + block.bOffset + at * entries.b;
  const float* c = entries.c == 0 ? nullptr : form.c.data() + block.cOffset + at * entries.c;
  const int categories = problem.categoryCount[static_cast<std::size_t>(j)];
  auto kept = [](double before, double after) { return TransformedValue{after, after == before}; };
  auto slope = [&](float v) { return kept(v, static_cast<double>(v) / A); };
  auto location = [&](double v) { return kept(v, A * v + B); };
  // a theta + b on the New scale is (a / A) theta* + (b - B a / A) on the Old one.
  auto intercept = [&](float va, float vb) { return kept(vb, static_cast<double>(vb) - B * (va / A)); };
  std::vector<std::vector<TransformedValue>> rows(1);
  if (!facts.readsCategoryCounts) {
    rows[0] = {slope(a[0]), location(b[0]), kept(c[0], c[0])};
  } else if (!facts.slopesPerCategory) {
    // GR and PC: columns 1 ... K - 1 hold the boundaries or steps; in the LC layout
    // column 0 holds the location b and column k holds b - c_k.
    rows[0].push_back(slope(a[0]));
    if (form.layoutLC && !csvLayout) {
      const double itemLocation = b[0];
      rows[0].push_back(location(itemLocation));
      for (int k = 1; k < categories; ++k) {
        rows[0].push_back(kept(itemLocation - b[k], A * (itemLocation - b[k])));
      }
    } else {
      for (int k = 1; k < categories; ++k) rows[0].push_back(location(b[k]));
    }
  } else {
    // NR: categories 1 ... K in columns 0 ... K - 1; MC: categories 0 ... K, and d for
    // categories 1 ... K.
    const std::size_t columns = static_cast<std::size_t>(categories + facts.leadingColumns);
    rows.resize(facts.hasThirdParameter ? 3 : 2);
    for (std::size_t k = 0; k < columns; ++k) rows[0].push_back(slope(a[k]));
    for (std::size_t k = 0; k < columns; ++k) rows[1].push_back(intercept(a[k], b[k]));
    if (facts.hasThirdParameter) {
      for (std::size_t k = 1; k < columns; ++k) rows[2].push_back(kept(c[k], c[k]));
    }
  }
  return rows;
}

// The shortest %g form that reads back to the same double.
std::string shortestText(double value) {
  char word[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(word, sizeof word, "%.*g", digits, value);
    if (std::strtod(word, nullptr) == value) break;
  }
  return word;
}

// The shortest %g form that reads back to the same float.
std::string shortestFloatText(float value) {
  char word[40];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(word, sizeof word, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(word, nullptr) == value) break;
  }
  return word;
}

// RT and CS: a value the transformation left writes as it was read when its text is
// known, or as the shortest text of its stored float; every other value in the shortest
// form that reads back to the computed double.
std::string exactText(const TransformedValue& v, const std::vector<std::string>* texts, std::size_t index) {
  if (v.unchanged && texts != nullptr && index < texts->size() && !(*texts)[index].empty()) {
    return (*texts)[index];
  }
  const float stored = static_cast<float>(v.value);
  if (v.unchanged && static_cast<double>(stored) == v.value) return shortestFloatText(stored);
  return shortestText(v.value);
}

// A CSV cell of an identifier: quoted, a quote inside doubled.
std::string quotedCell(const std::string& text) {
  std::string cell = "\"";
  for (char ch : text) {
    cell += ch;
    if (ch == '"') cell += '"';
  }
  return cell + "\"";
}

// Column names of an item's values as the CSV reader takes them (IS form).
std::vector<std::string> csvColumns(ModelKind model, int categories) {
  std::vector<std::string> names;
  if (model == ModelKind::DR) return {"a", "b", "g"};
  if (model == ModelKind::NR) {
    for (int k = 1; k <= categories; ++k) names.push_back("a" + std::to_string(k));
    for (int k = 1; k <= categories; ++k) names.push_back("c" + std::to_string(k));
    return names;
  }
  names.push_back("a");
  for (int k = 1; k < categories; ++k) names.push_back("b" + std::to_string(k));
  return names;
}

// KO: the linked common items' Old Form values, by identifier, in the rows an ID line
// gives them. The identity transformation (A = 1, B = 0) of the Old Form's stored values
// gives those values exactly, each marked unchanged, so RT writes each as its stored float.
class OldValues {
 public:
  explicit OldValues(const LinkingProblem* linked) {
    if (linked == nullptr) return;
    view_ = *linked;
    view_.newForm = linked->oldForm;
    for (std::size_t j = 0; j < linked->oldForm.identifiers.size(); ++j) {
      index_.emplace(linked->oldForm.identifiers[j], static_cast<int>(j));
    }
  }
  bool has(const std::string& identifier) const { return index_.count(identifier) > 0; }
  std::vector<std::vector<TransformedValue>> rows(const std::string& identifier, bool csvLayout) const {
    const int j = index_.at(identifier);
    const ItemBlock& block = blockOfItem(view_, j);
    return transformedRows(view_, block, j - block.firstItem, 1.0, 0.0, csvLayout);
  }

 private:
  LinkingProblem view_;
  std::unordered_map<std::string, int> index_;
};

}  // namespace

std::vector<TransformedItem> transformedItems(const LinkingProblem& problem, const LinkingSolution& solution,
                                              const LinkingProblem* keptOld) {
  const Form& form = problem.newForm;
  const OldValues old(keptOld);
  std::vector<TransformedItem> items;
  for (const ItemBlock& block : form.blocks) {
    for (int i = 0; i < block.itemCount; ++i) {
      const std::size_t j = static_cast<std::size_t>(block.firstItem + i);
      TransformedItem item;
      item.identifier = form.identifiers.empty() ? "" : form.identifiers[j];
      item.model = block.model;
      const bool kept = old.has(item.identifier);
      for (const auto& row : kept ? old.rows(item.identifier, false)
                                  : transformedRows(problem, block, i, solution.slope, solution.intercept, false)) {
        for (const TransformedValue& v : row) item.values.push_back(v.value);
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

std::string transformedParameterText(const LinkingProblem& problem, const LinkingSolution& solution,
                                     const RunOptions::TransformedWords& words, const LinkingProblem* keptOld) {
  const double A = solution.slope;
  const double B = solution.intercept;
  const Form& form = problem.newForm;
  const OldValues old(words.keepOld ? keptOld : nullptr);
  // With identifiers (ID blocks) an item's rows share one line after its identifier, so
  // that NE ID reads the file back.
  const bool identified = !form.identifiers.empty();
  // Texts are known for the values as an ID line gives them; CS writes LC items as IS.
  const bool textsFit = !form.valueTexts.empty() && !(words.csv && form.layoutLC);
  std::string text;
  if (words.csv) {
    // The union of the items' columns, in the order the items first use them.
    std::vector<std::string> header;
    for (const ItemBlock& block : form.blocks) {
      for (int i = 0; i < block.itemCount; ++i) {
        const int j = block.firstItem + i;
        for (const std::string& name : csvColumns(block.model, problem.categoryCount[static_cast<std::size_t>(j)])) {
          if (std::find(header.begin(), header.end(), name) == header.end()) header.push_back(name);
        }
      }
    }
    text += "\"item\",\"model\"";
    for (const std::string& name : header) text += "," + quotedCell(name);
    text += "\n";
    for (const ItemBlock& block : form.blocks) {
      for (int i = 0; i < block.itemCount; ++i) {
        const std::size_t j = static_cast<std::size_t>(block.firstItem + i);
        const std::vector<std::string> names = csvColumns(block.model, problem.categoryCount[j]);
        const bool kept = identified && old.has(form.identifiers[j]);
        const std::vector<std::vector<TransformedValue>> rows =
            kept ? old.rows(form.identifiers[j], true) : transformedRows(problem, block, i, A, B, true);
        const std::vector<std::string>* texts = textsFit && !kept ? &form.valueTexts[j] : nullptr;
        std::vector<std::string> cells(header.size(), "NA");
        std::size_t index = 0;
        for (const auto& row : rows) {
          for (const TransformedValue& v : row) {
            const std::size_t column =
                static_cast<std::size_t>(std::find(header.begin(), header.end(), names[index]) - header.begin());
            cells[column] = exactText(v, texts, index);
            ++index;
          }
        }
        text += quotedCell(identified ? form.identifiers[j] : "I" + std::to_string(j + 1)) + ",\"" +
                modelFacts(block.model).keyword + "\"";
        for (const std::string& cell : cells) text += "," + cell;
        text += "\n";
      }
    }
    return text;
  }
  for (const ItemBlock& block : form.blocks) {
    for (int i = 0; i < block.itemCount; ++i) {
      const std::size_t j = static_cast<std::size_t>(block.firstItem + i);
      const bool kept = identified && old.has(form.identifiers[j]);
      const std::vector<std::vector<TransformedValue>> rows =
          kept ? old.rows(form.identifiers[j], false) : transformedRows(problem, block, i, A, B, false);
      const std::vector<std::string>* texts = textsFit && !kept ? &form.valueTexts[j] : nullptr;
      // A mixed form's line names its model after the identifier.
      if (identified) {
        text += form.identifiers[j] + " ";
        if (problem.model == ModelKind::MX) text += std::string(modelFacts(block.model).keyword) + " ";
      }
      std::size_t index = 0;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0) text += identified ? ' ' : '\n';
        for (std::size_t k = 0; k < rows[r].size(); ++k) {
          if (k > 0) text += ' ';
          if (words.exact) {
            text += exactText(rows[r][k], texts, index);
          } else {
            // Nine significant digits, which a float reads back unchanged.
            char word[40];
            std::snprintf(word, sizeof word, "%.9g", rows[r][k].value);
            text += word;
          }
          ++index;
        }
      }
      text += '\n';
    }
  }
  return text;
}

void writeTransformedParameters(const LinkingProblem& problem, const LinkingProblem& linked, bool stockingLord,
                                const RunOptions& options, RunResults& results, IoContext& io) {
  if (!options.given.transformed) return;
  TextOutput& out = *io.listingFile;
  out.put("\n\n===[Transformed New Form Parameters (option TP)]===\n");
  for (int m = 0; m < kLinkingMethodCount; ++m) {
    const std::string& name = options.transformedFileNames[static_cast<std::size_t>(m)];
    if (name.empty()) continue;
    const std::optional<LinkingSolution> solution =
        finalSolution(stockingLord, results, static_cast<LinkingMethod>(m));
    const std::string writesNoFile =
        std::string("TP ") + kMethodKeywords[m] + " writes no file < " + name + " >.";
    if (!solution) {
      io.warnings.write(out, warningParagraph(std::string("The ") + kMethodNames[m] +
                                              " method was not applied, so " + writesNoFile));
      continue;
    }
    if (!std::isfinite(solution->slope) || !std::isfinite(solution->intercept) ||
        solution->slope == 0.0) {
      char opening[160];
      std::snprintf(opening, sizeof opening,
                    "The %s solution (slope %g, intercept %g) cannot transform the parameters,"
                    " so ",
                    kMethodNames[m], solution->slope, solution->intercept);
      io.warnings.write(out, warningParagraph(opening + writesNoFile));
      continue;
    }
    const RunOptions::TransformedWords& chosen = options.transformedWords[static_cast<std::size_t>(m)];
    const bool multipleChoice = std::any_of(problem.newForm.blocks.begin(), problem.newForm.blocks.end(),
                                            [](const ItemBlock& block) { return block.model == ModelKind::MC; });
    if (chosen.csv && multipleChoice) {
      // A mixed form's MC items have no columns the CSV reader takes.
      io.warnings.write(out, warningParagraph("The New Form holds MC items, which have no CSV columns, so " +
                                              writesNoFile));
      continue;
    }
    const RunOptions::TransformedWords& words = options.transformedWords[static_cast<std::size_t>(m)];
    io.putResultFile(name, transformedParameterText(problem, *solution, words, &linked));
    results.transformedWritten[static_cast<std::size_t>(m)] = true;
    if (words.exact || words.csv || words.keepOld) {
      results.transformedItems[static_cast<std::size_t>(m)] =
          transformedItems(problem, *solution, words.keepOld ? &linked : nullptr);
    }
    out.print("\n%-15s saved in < %s >", kMethodNames[m], name.c_str());
  }
}

}  // namespace varnik
