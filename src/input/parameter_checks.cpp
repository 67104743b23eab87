#include "input/parameter_checks.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/item_blocks.h"
#include "core/model_facts.h"
#include "input/control_reader.h"

namespace varnik {

namespace {

// Listing lines of a warning stay within this width; continuation lines are indented
// under the text after "[Warning] ".
constexpr std::size_t kLineWidth = 90;
constexpr const char* kIndent = "          ";

// Items (numbered from 1) of one form that show one kind of implausible value.
struct FormItems {
  const char* form;
  std::vector<int> items;
};

// "New Form (NE) items 3, 7; Old Form (OL) item 2".
std::vector<std::string> itemWords(const FormItems (&forms)[2]) {
  std::vector<std::string> words;
  for (const FormItems& form : forms) {
    if (form.items.empty()) continue;
    if (!words.empty()) words.back() += ";";
    words.push_back(form.form);
    // The word "item" stays on the line of the first number.
    std::string word = form.items.size() == 1 ? "item " : "items ";
    for (std::size_t i = 0; i < form.items.size(); ++i) {
      words.push_back(word + std::to_string(form.items[i]) + (i + 1 < form.items.size() ? "," : ""));
      word.clear();
    }
  }
  return words;
}

// "\n[Warning] <what>: <items>.\n          <advice>", the item list wrapped at kLineWidth.
void putWarning(WarningLog& warnings, TextOutput& out, const std::string& what,
                const FormItems (&forms)[2], const char* advice) {
  if (forms[0].items.empty() && forms[1].items.empty()) return;
  std::string line = "[Warning] " + what + ":";
  std::string text;
  for (const std::string& word : itemWords(forms)) {
    if (line.size() + 1 + word.size() > kLineWidth) {
      text += "\n" + line;
      line = kIndent;
    } else {
      line += " ";
    }
    line += word;
  }
  text += "\n" + line + "." + advice;
  warnings.write(out, text);
}

}  // namespace

void warnImplausibleParameters(const LinkingProblem& problem, TextOutput& out,
                               WarningLog& warnings) {
  FormItems slopes[2] = {{"New Form (NE)", {}}, {"Old Form (OL)", {}}};
  FormItems asymptotes[2] = {{"New Form (NE)", {}}, {"Old Form (OL)", {}}};
  FormItems boundaries[2] = {{"New Form (NE)", {}}, {"Old Form (OL)", {}}};
  const Form* forms[2] = {&problem.newForm, &problem.oldForm};
  for (int f = 0; f < 2; ++f) {
    const Form& form = *forms[f];
    for (const ItemBlock& block : blocksOf(problem)) {
      const ModelKind model = block.model;
      // DR, GR and PC carry one discrimination a_j per item; NR and MC slopes are per
      // category and may take any sign.
      if (modelFacts(model).slopesPerCategory) continue;
      const std::size_t stride = blockStride(block);
      for (int i = 0; i < block.itemCount; ++i) {
        const int j = block.firstItem + i;
        const std::size_t at = static_cast<std::size_t>(i);
        if (!(form.a[block.aOffset + at] > 0.0f)) slopes[f].items.push_back(j + 1);
        if (model == ModelKind::DR) {
          const float c = form.c[block.cOffset + at];
          if (!(c >= 0.0f && c < 1.0f)) asymptotes[f].items.push_back(j + 1);
        }
        if (model != ModelKind::GR) continue;
        // Boundaries b_j1 ... b_j(K-1) in columns 1 ... K-1 of the item's row. Two equal
        // boundaries leave a category that is never chosen, which calibrations do report;
        // only a boundary below the one before it gives a negative probability.
        const float* row = form.b.data() + block.bOffset + at * stride;
        for (int k = 2; k < problem.categoryCount[static_cast<std::size_t>(j)]; ++k) {
          if (row[k] < row[k - 1]) {
            boundaries[f].items.push_back(j + 1);
            break;
          }
        }
      }
    }
  }
  putWarning(warnings, out, "Slopes a_j not above 0", slopes,
             "\n          A slope of 0 or below makes the item's curves flat or falling as ability"
             "\n          rises; check these values in the echo above (a minus sign typed by"
             " mistake?).");
  putWarning(warnings, out, "Lower asymptotes c_j outside [0, 1)", asymptotes,
             "\n          c_j is the probability of a correct response at the lowest abilities;"
             "\n          check these values in the echo above (the order a, b, c of each item?).");
  putWarning(warnings, out, "Category boundaries b_jk that decrease within the item", boundaries,
             "\n          A boundary below the one before it gives a category a negative"
             "\n          probability; check the order of these values in the echo above (in the"
             "\n          LC layout b_jk = b_j - c_k:j, so the values c_k:j must not increase).");
  // D multiplies every logit: at 0 every curve is flat, so no (A, B) fits better than
  // another; below 0 every curve falls as ability rises.
  if (problemFacts(problem).usesScaleConstant && !(problem.scaleConstant > 0.0f)) {
    char sentences[400];
    const bool flat = problem.scaleConstant == 0.0f;
    std::snprintf(sentences, sizeof sentences,
                  "The scaling constant D of option SC is %g%s: it makes every item curve %s."
                  " Give the D of the calibration (1.0 for the logistic metric, 1.7 or 1.702"
                  " for the normal-ogive metric).",
                  flat ? 0.0 : static_cast<double>(problem.scaleConstant), flat ? "" : ", below 0",
                  flat ? "flat, so the Haebara and Stocking-Lord criteria cannot tell one A and"
                         " B from another"
                       : "fall as ability rises, which no calibration gives");
    warnings.write(out, warningParagraph(sentences));
  }
}

}  // namespace varnik
