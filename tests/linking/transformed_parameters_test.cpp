// Option TP's file text: the New Form's parameters put on the Old scale in the order
// NE reads them, with digits enough that a float reads each back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/model_facts.h"
#include "linking/transformed_parameters.h"
#include "support/problem_builder.h"

namespace varnik::testing {
namespace {

// The file's words read as the control-file reader reads a value: as floats.
std::vector<float> readBack(const std::string& text) {
  std::istringstream in(text);
  std::vector<float> values;
  std::string word;
  while (in >> word) values.push_back(std::strtof(word.c_str(), nullptr));
  return values;
}

// Distinct values for every parameter the model holds.
void fillNewForm(LinkingProblem& problem) {
  Form& form = problem.newForm;
  auto fill = [](std::vector<float>& values, float first, float step) {
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = first + step * static_cast<float>(i);
  };
  fill(form.a, 0.7f, 0.113f);
  fill(form.b, -1.3f, 0.271f);
  fill(form.c, 0.05f, 0.017f);
}

// The values in NE's order, transformed by the rules of the guide: slopes a / A;
// DR, GR, PC locations A b + B (LC: location A b + B, category values A c with
// c = b - b_k as stored); NR, MC intercepts b - B a / A; c and d unchanged.
std::vector<double> expectedValues(const LinkingProblem& p, double A, double B) {
  const Form& f = p.newForm;
  const std::size_t stride = rowStride(p.model, p.maxCategories);
  std::vector<double> v;
  for (int j = 0; j < p.itemCount; ++j) {
    const std::size_t row = static_cast<std::size_t>(j) * stride;
    const int K = p.categoryCount[static_cast<std::size_t>(j)];
    switch (p.model) {
      case ModelKind::DR:
        v.insert(v.end(), {f.a[j] / A, A * f.b[j] + B, f.c[j]});
        break;
      case ModelKind::GR:
      case ModelKind::PC:
        v.push_back(f.a[j] / A);
        if (p.newForm.layoutLC) {
          v.push_back(A * f.b[row] + B);
          for (int k = 1; k < K; ++k) {
            v.push_back(A * (static_cast<double>(f.b[row]) - f.b[row + k]));
          }
        } else {
          for (int k = 1; k < K; ++k) v.push_back(A * f.b[row + k] + B);
        }
        break;
      case ModelKind::NR:
      case ModelKind::MC: {
        const int columns = p.model == ModelKind::MC ? K + 1 : K;
        for (int k = 0; k < columns; ++k) v.push_back(f.a[row + k] / A);
        for (int k = 0; k < columns; ++k) v.push_back(f.b[row + k] - B * f.a[row + k] / A);
        if (p.model == ModelKind::MC) {
          for (int k = 1; k < columns; ++k) v.push_back(f.c[row + k]);
        }
        break;
      }
      case ModelKind::None:
      case ModelKind::MX: break;
    }
  }
  return v;
}

struct Case {
  ModelKind model;
  bool layoutLC;
  int lines;  // lines of the file for two items
};

// Two items of unequal category counts, so that a row longer than an item's own
// categories is read at the right places.
const Case kCases[] = {{ModelKind::DR, false, 2}, {ModelKind::GR, false, 2},
                       {ModelKind::GR, true, 2},  {ModelKind::PC, false, 2},
                       {ModelKind::PC, true, 2},  {ModelKind::NR, false, 4},
                       {ModelKind::MC, false, 6}};

LinkingProblem problemFor(const Case& c) {
  LinkingProblem problem = makeProblem(c.model, 2, {4, 3});
  problem.newForm.layoutLC = c.layoutLC;
  fillNewForm(problem);
  return problem;
}

TEST(TransformedParametersTest, ValuesFollowTheRelationOfTheScalesInTheOrderNeReadsThem) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(modelFacts(c.model).keyword) + (c.layoutLC ? " LC" : ""));
    const LinkingProblem problem = problemFor(c);
    const std::string text = transformedParameterText(problem, LinkingSolution{2.0, 0.5});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines);
    const std::vector<float> values = readBack(text);
    const std::vector<double> expected = expectedValues(problem, 2.0, 0.5);
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(values[i], static_cast<float>(expected[i])) << "value " << i;
    }
  }
}

TEST(TransformedParametersTest, TheIdentityGivesBackEveryFloatUnchanged) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(modelFacts(c.model).keyword) + (c.layoutLC ? " LC" : ""));
    const LinkingProblem problem = problemFor(c);
    const std::vector<float> values =
        readBack(transformedParameterText(problem, LinkingSolution{1.0, 0.0}));
    const std::vector<double> original = expectedValues(problem, 1.0, 0.0);
    ASSERT_EQ(values.size(), original.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Every value is a float as stored, except the LC category values, which are the
      // differences of two stored floats.
      EXPECT_EQ(static_cast<double>(values[i]),
                static_cast<double>(static_cast<float>(original[i])))
          << "value " << i;
    }
  }
}

}  // namespace
}  // namespace varnik::testing
