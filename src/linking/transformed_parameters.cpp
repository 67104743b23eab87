#include "linking/transformed_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "core/run_error.h"
#include "core/warning_log.h"

namespace varnik {

namespace {

constexpr const char* kMethodNames[kLinkingMethodCount] = {"Mean/Mean", "Mean/Sigma", "Haebara",
                                                           "Stocking-Lord"};

// Values of one line, each with the digits a float needs to read back unchanged.
class LineWriter {
public:
  explicit LineWriter(std::string& text) : text_(text) {}
  ~LineWriter() { text_ += '\n'; }
  void value(double v) {
    char word[40];
    std::snprintf(word, sizeof word, first_ ? "%.9g" : " %.9g", v);
    text_ += word;
    first_ = false;
  }

private:
  std::string& text_;
  bool first_ = true;
};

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

std::string transformedParameterText(const LinkingProblem& problem,
                                     const LinkingSolution& solution) {
  const double A = solution.slope;
  const double B = solution.intercept;
  const Form& form = problem.newForm;
  auto slope = [A](float a) { return static_cast<double>(a) / A; };
  auto location = [A, B](double b) { return A * b + B; };
  // a theta + b on the New scale is (a / A) theta* + (b - B a / A) on the Old one.
  auto intercept = [A, B](float a, float b) { return static_cast<double>(b) - B * (a / A); };
  // With identifiers (ID blocks) an item's rows share one line after its identifier, so
  // that NE ID reads the file back.
  const bool identified = !form.identifiers.empty();
  std::string text;
  for (const ItemBlock& block : form.blocks) {
    const ModelFacts& facts = modelFacts(block.model);
    const ItemEntries entries = itemEntries(block);
    for (int i = 0; i < block.itemCount; ++i) {
      const int j = block.firstItem + i;
      const std::size_t textStart = text.size();
      const std::size_t at = static_cast<std::size_t>(i);
      const float* a = form.a.data() + block.aOffset + at * entries.a;
      const float* b = form.b.data() + block.bOffset + at * entries.b;
      const float* c = entries.c == 0 ? nullptr : form.c.data() + block.cOffset + at * entries.c;
      const int categories = problem.categoryCount[static_cast<std::size_t>(j)];
      if (!facts.readsCategoryCounts) {
        LineWriter line(text);
        line.value(slope(a[0]));
        line.value(location(b[0]));
        line.value(c[0]);
      } else if (!facts.slopesPerCategory) {
        // GR and PC: columns 1 ... K - 1 hold the boundaries or steps; in the LC layout
        // column 0 holds the location b and column k holds b - c_k.
        LineWriter line(text);
        line.value(slope(a[0]));
        if (form.layoutLC) {
          const double itemLocation = b[0];
          line.value(location(itemLocation));
          for (int k = 1; k < categories; ++k) line.value(A * (itemLocation - b[k]));
        } else {
          for (int k = 1; k < categories; ++k) line.value(location(b[k]));
        }
      } else {
        // NR: categories 1 ... K in columns 0 ... K - 1; MC: categories 0 ... K, and d
        // for categories 1 ... K.
        const std::size_t columns = static_cast<std::size_t>(categories + facts.leadingColumns);
        {
          LineWriter line(text);
          for (std::size_t k = 0; k < columns; ++k) line.value(slope(a[k]));
        }
        {
          LineWriter line(text);
          for (std::size_t k = 0; k < columns; ++k) line.value(intercept(a[k], b[k]));
        }
        if (facts.hasThirdParameter) {
          LineWriter line(text);
          for (std::size_t k = 1; k < columns; ++k) line.value(c[k]);
        }
      }
      if (identified) {
        std::replace(text.begin() + static_cast<std::ptrdiff_t>(textStart), text.end() - 1, '\n', ' ');
        // A mixed form's line names its model after the identifier.
        const std::string model = problem.model == ModelKind::MX ? std::string(facts.keyword) + " " : "";
        text.insert(textStart, form.identifiers[static_cast<std::size_t>(j)] + " " + model);
      }
    }
  }
  return text;
}

void writeTransformedParameters(const LinkingProblem& problem, bool stockingLord,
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
    io.putResultFile(name, transformedParameterText(problem, *solution));
    results.transformedWritten[static_cast<std::size_t>(m)] = true;
    out.print("\n%-15s saved in < %s >", kMethodNames[m], name.c_str());
  }
}

}  // namespace varnik
