#include "linking/curve_solutions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/item_blocks.h"

namespace varnik {
namespace {

// What the two stages read, at the records' defaults, and where they write.
struct CurveRun {
  LinkingProblem problem;
  CriteriaOptions criteria;
  RunOptions options;
  RunResults results;
  StringOutput listing;
  WarningLog warnings;
  // The forms of one block, as the reader leaves a single-model problem.
  void layOutBlocks() {
    problem.newForm.blocks = singleModelBlocks(problem);
    problem.oldForm.blocks = problem.newForm.blocks;
  }
  void listMomentSolutions() {
    layOutBlocks();
    varnik::listMomentSolutions(problem, criteria, results.moments, listing, warnings);
  }
  void findFirstSolutions() {
    layOutBlocks();
    results.first =
        varnik::findFirstSolutions(problem, criteria, options, results.moments, listing, warnings);
  }
  const std::string& text() const { return listing.text(); }
};

// Both forms hold the same three items, so (1, 0) is an exact zero of every criterion.
void setIdenticalDR(CurveRun& s) {
  s.problem.model = ModelKind::DR;
  s.problem.itemCount = 3;
  s.problem.maxCategories = 1;
  s.problem.categoryCount.assign(3, 0);
  s.problem.newForm.a = {0.8f, 1.2f, 1.0f};
  s.problem.newForm.b = {-1.0f, 0.5f, 1.5f};
  s.problem.newForm.c = {0.2f, 0.1f, 0.25f};
  s.problem.oldForm = s.problem.newForm;
}

void setIdenticalNR(CurveRun& s) {
  s.problem.model = ModelKind::NR;
  s.problem.itemCount = 2;
  s.problem.maxCategories = 2;
  s.problem.categoryCount = {2, 2};
  s.problem.newForm.a = {-0.5f, 0.5f, -0.8f, 0.8f};
  s.problem.newForm.b = {0.2f, -0.2f, 0.1f, -0.1f};
  s.problem.oldForm = s.problem.newForm;
  s.options.momentCategorySelection = {1, 0};
}

TEST(ListMomentSolutions, MarksMethodsNotAppliedAndTheMissingStockingLordCriterion) {
  struct Case {
    const char* name;
    void (*setForms)(CurveRun&);
    const char* rows;
  };
  const Case cases[] = {
      {"DR", setIdenticalDR,
       "\nMM     1.000000   0.000000     0.0000000000     0.0000000000"
       "\nMS     0.000000   0.000000      not applied      not applied"},
      {"NR", setIdenticalNR,
       "\nMM     1.000000   0.000000     0.0000000000      not defined"
       "\nMS     0.000000   0.000000      not applied      not defined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurveRun r;
    c.setForms(r);
    r.results.moments.meanMean = LinkingSolution{1.0, 0.0};
    r.results.moments.meanSigma.reset();
    r.listMomentSolutions();
    EXPECT_EQ(r.text(), "\n\n===[Solutions for Moment Methods]==="
                        "\n\nMeth.    Slope   Intercept      Plug.in.HA       Plug.in.SL" +
                            std::string(c.rows));
  }
}

// New-Form slopes that sum to zero make the Mean/Mean slope 0, which the zero
// test lets through; the criteria are not numbers there, and the listing says so.
TEST(ListMomentSolutions, WarnsWhenAPlugInValueIsNotFinite) {
  CurveRun r;
  setIdenticalDR(r);
  r.results.moments.meanMean = LinkingSolution{0.0, 0.25};
  r.results.moments.meanSigma = LinkingSolution{1.0, 0.0};
  r.listMomentSolutions();
  const std::string& text = r.text();
  EXPECT_NE(text.find("\n[Warning] The Haebara criterion is not finite at the Mean/Mean solution!"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Mean/Sigma solution"), std::string::npos);
}

const char* const kFirstHeading =
    "\n\n===[First Solutions for Characteristic Curve Methods]==="
    "\n\nNumb. Meth. 1st.S 1st.I    Slope  Intercept  Iter# TermC  Grad.S    Grad.I      Func.V";

// At an exact zero of the criterion the gradient vanishes, so the minimizer
// stops at the start point after no iterations with code 1.
TEST(FindFirstSolutions, StartAtTheExactMinimumStopsAtOnce) {
  struct Case {
    const char* name;
    void (*setForms)(CurveRun&);
    bool stockingLord;
  };
  const Case cases[] = {{"DR", setIdenticalDR, true}, {"NR", setIdenticalNR, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurveRun r;
    c.setForms(r);
    r.findFirstSolutions();
    const std::string rowStart = "  1.0   0.0  1.000000  0.000000    0     1  ";
    const std::string& text = r.text();
    ASSERT_EQ(text.rfind(kFirstHeading + std::string("\n0000  HA    ") + rowStart, 0), 0u) << text;
    EXPECT_EQ(text.find("\n      SL    " + rowStart) != std::string::npos, c.stockingLord);
    EXPECT_EQ(text.find("[Warning]"), std::string::npos);
    const FirstSolutions& first = r.results.first;
    for (const SolutionRecord* record : {&first.haebara, &first.stockingLord}) {
      if (record == &first.stockingLord && !c.stockingLord) {
        EXPECT_EQ(record->termCode, 0);  // never run
        continue;
      }
      EXPECT_EQ(record->slope, 1.0);
      EXPECT_EQ(record->intercept, 0.0);
      EXPECT_EQ(record->iterations, 0);
      EXPECT_EQ(record->termCode, 1);
      EXPECT_EQ(record->gradientSlope, 0.0);
      EXPECT_EQ(record->gradientIntercept, 0.0);
      EXPECT_EQ(record->criterionAtSolution, 0.0);
    }
  }
}

// A start slope of 0 puts the New Form's slopes at a / 0: the criterion is not
// a number there, and the row is followed by a word of warning.
TEST(FindFirstSolutions, StartSlopeZeroWarnsAboutTheCriterion) {
  CurveRun r;
  setIdenticalDR(r);
  r.options.startSlope = 0.0;
  r.findFirstSolutions();
  const std::string& text = r.text();
  const SolutionRecord& haebara = r.results.first.haebara;
  EXPECT_FALSE(std::isfinite(haebara.criterionAtSolution) && std::isfinite(haebara.gradientSlope) &&
               std::isfinite(haebara.gradientIntercept));
  EXPECT_NE(text.find("\n0000  HA      0.0   0.0 "), std::string::npos);
  EXPECT_NE(text.find("\n[Warning] The Haebara criterion is not finite at its first solution;"
                      " check option ST."),
            std::string::npos);
  EXPECT_NE(text.find("\n[Warning] The Stocking-Lord criterion is not finite at its first "
                      "solution; check option ST."),
            std::string::npos);
}

}  // namespace
}  // namespace varnik
