// Small whole runs of the GR, PC, NR and MC models, each listing checked line
// by line.
//
// Each Old Form is the New Form placed on the Old scale by a chosen (A0, B0),
// with values exact in float, so both criteria vanish at (A0, B0) and a start
// there (option ST) stops at once with code 1. Every case also holds a part
// that the curves do not see but the moment statistics do (an item with one
// category, or a constant added to all intercepts or slopes of one item), so
// at least one moment solution lies away from (A0, B0) and its plug-in values
// are proper criterion values. Those values were computed apart from the
// program from the formulas of the criteria.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/listing_lines.h"
#include "support/run_harness.h"

namespace varnik {
namespace {

struct ModelRun {
  const char* name;
  const char* control;
  const char* listingMiddle;  // between the opening of the echo and the termcode guide
};

// GR, (A0, B0) = (2, -1); New Form in the IS layout, Old Form in LC. Item 3
// has one category: it has no boundary, so only the a_j means see its
// mismatched slopes (0.75 and 1.5). Mean/Mean: A = (3.25/3) / (2.75/3), B =
// mean(b_jk, Old) - A * 0 = -1; Mean/Sigma: SD 1.58114 / 0.79057 = 2. CW
// weights 0 1 3 for item 1 change the Stocking-Lord value at Mean/Mean (it is
// 0.2991673186 with the default weights); Haebara is not standardized.
const ModelRun kGraded = {
    "Graded",
    "MO GR\n"
    "NI 3\n"
    "NC BL 2 / ( 3 2 ) 1 2 / ( 1 0 )\n"
    "NE IS DI\n"
    "1.5 -1 0.5\n"
    "1 -0.5 1\n"
    "0.75\n"
    "OL LC DI\n"
    "0.75 -1.5 1.5 -1.5\n"
    "0.5 -0.5 1.5 -1.5\n"
    "1.5 0.25\n"
    "ST 2 -1\n"
    "ND 3 ED -1 1 / EQ\n"
    "OD 3 ED -2 2 / WL 1 2 1\n"
    "CW BL 2 / ( 3 1 ) 1 ( 0 1 3 ) / ( 3 0 ) ( 0 TO 2 )\n"
    "FS NO DO\n"
    "SY BI BI\n"
    "OP\n"
    "BY\n",
    "\nMO GR"
    "\nNI 3"
    "\nNC BL 2"
    "\n / ( 3 2 ) 1 2"
    "\n / ( 1 0 )"
    "\nNE IS DI"
    "\n#0001:   1.500  -1.000   0.500"
    "\n#0002:   1.000  -0.500   1.000"
    "\n#0003:   0.750"
    "\n"
    "\nOL LC DI"
    "\n#0001:   0.750  -1.500   1.500  -1.500"
    "\n#0002:   0.500  -0.500   1.500  -1.500"
    "\n#0003:   1.500   0.250"
    "\n"
    "\nST 2 -1"
    "\nND 3 ED -1.0000  1.0000"
    "\n / EQ\n"
    "\nOD 3 ED -2.0000  2.0000"
    "\n / WL\n"
    "        1.00000E+00\n"
    "        2.00000E+00\n"
    "        1.00000E+00\n"
    "\nCW BL 2"
    "\n / ( 3 1 ) 1 ( 0 1 3 )"
    "\n / ( 3 0 ) ( 0 TO 2 )"
    "\nFS NO DO"
    "\nSY BI BI"
    "\nOP"
    "\nBY"
    "\n\n\n===[OPTIONS AND DEFAULTS]===\n"
    "\n1. SC: [DEFAULT] scale constant = 1.7"
    "\n2. ST: slope = 2, intercept = -1"
    "\n3. IT: [DEFAULT] maximum number of iterations = 20"
    "\n4. OD: number of theta values = 3"
    "\n   ** OLD FORM: THETA VALUES AND WEIGHTS] **"
    "\n   #0001:   -2.00000E+00        1.00000E+00"
    "\n   #0002:    0.00000E+00        2.00000E+00"
    "\n   #0003:    2.00000E+00        1.00000E+00"
    "\n5. ND: number of theta values = 3"
    "\n   ** NEW FORM: THETA VALUES AND WEIGHTS] **"
    "\n   #0001:   -1.00000E+00        1.00000E+00"
    "\n   #0002:    0.00000E+00        1.00000E+00"
    "\n   #0003:    1.00000E+00        1.00000E+00"
    "\n6. CW: "
    "\n   #0001:    0.00   1.00   3.00"
    "\n   #0002:    0.00   1.00   2.00"
    "\n   #0003:    0.00"
    "\n7. MM: ** This option is only used for NR and MC models. **"
    "\n8. FS: "
    "\n   HAEBARA METHOD:         do not standardize loss functions"
    "\n   STOCKING & LORD METHOD: do standardize loss functions"
    "\n9. SY: "
    "\n   HAEBARA METHOD:         bidirection (f1 and f2)"
    "\n   STOCKING & LORD METHOD: bidirection (f1 and f2)"
    "\n10. LM: [DEFAULT] NONE "
    "\n11. OP: ** This option works here. **"
    "\n12. FO: [DEFAULT] NONE "
    "\n\n===[Item Parameter Means]===\n"
    "               a_j        b_jk       b_j       c_k:j"
    "\nNew Form     1.08333    0.00000"
    "\nOld Form     0.91667   -1.00000   -0.58333    0.00000"
    "\n\n===[Item Parameter Standard Deviations]===\n"
    "               a_j        b_jk       b_j       c_k:j"
    "\nNew Form     0.31180    0.79057"
    "\nOld Form     0.42492    1.58114    0.71686    1.50000"
    "\n\n===[Solutions for Moment Methods]==="
    "\n\nMeth.    Slope   Intercept      Plug.in.HA       Plug.in.SL"
    "\nMM     1.181818  -1.000000     0.6954442099     0.5261066797"
    "\nMS     2.000000  -1.000000     0.0000000000     0.0000000000"
    "\n\n===[First Solutions for Characteristic Curve Methods]==="
    "\n\nNumb. Meth. 1st.S 1st.I    Slope  Intercept  Iter# TermC  Grad.S    Grad.I      Func.V"
    "\n0000  HA      2.0  -1.0  2.000000 -1.000000    0     1   0.000000  0.000000  0.0000000000"
    "\n      SL      2.0  -1.0  2.000000 -1.000000    0     1   0.000000  0.000000  0.0000000000"
    "\n\n===[Final Summary of Solutions by Methods]===\n"
    "\nMethod            Slope     Intercept"
    "\nMean/Mean       1.181818   -1.000000"
    "\nMean/Sigma      2.000000   -1.000000"
    "\nHaebara         2.000000   -1.000000"
    "\nStocking-Lord   2.000000   -1.000000"};

// PC, (A0, B0) = (0.5, 1): a -> 2a, every step b -> 0.5 b + 1. Categories
// 4, 1, 2 per item; New Form in LC (b_jk = location - c_k:j: -1 0.5 1.5 and
// -1), Old Form in IS. Item 2 has one category and the slopes 1 and 0.25.
// Mean/Mean: A = (2.75/3) / (3.75/3), B = 1 - A * 0; Mean/Sigma: 0.53033 /
// 1.06066 = 0.5, B = 1.
const ModelRun kPartialCredit = {
    "PartialCredit",
    "MO PC\n"
    "NI 3\n"
    "NC BL 3 / ( 4 1 ) 1 / ( 1 1 ) 2 / ( 2 0 )\n"
    "NE LC DI\n"
    "0.5 0.25 1.25 -0.25 -1.25\n"
    "1 0.75\n"
    "1.25 -0.5 0.5\n"
    "OL IS DI\n"
    "1 0.5 1.25 1.75\n"
    "0.25\n"
    "2.5 0.5\n"
    "ST 0.5 1\n"
    "ND 3 ED -1 1 / EQ\n"
    "OD 2 SE DI\n"
    "-0.5 1\n"
    "0.5 3\n"
    "BY\n",
    "\nMO PC"
    "\nNI 3"
    "\nNC BL 3"
    "\n / ( 4 1 ) 1"
    "\n / ( 1 1 ) 2"
    "\n / ( 2 0 )"
    "\nNE LC DI"
    "\n#0001:   0.500   0.250   1.250  -0.250  -1.250"
    "\n#0002:   1.000   0.750"
    "\n#0003:   1.250  -0.500   0.500"
    "\n"
    "\nOL IS DI"
    "\n#0001:   1.000   0.500   1.250   1.750"
    "\n#0002:   0.250"
    "\n#0003:   2.500   0.500"
    "\n"
    "\nST 0.5 1"
    "\nND 3 ED -1.0000  1.0000"
    "\n / EQ\n"
    "\nOD 2 SE DI\n"
    "  -5.00000E-01        1.00000E+00\n"
    "   5.00000E-01        3.00000E+00\n"
    "\nBY"
    "\n\n===[Item Parameter Means]===\n"
    "               a_j        b_jk       b_j       c_k:j"
    "\nNew Form     0.91667    0.00000    0.16667    0.06250"
    "\nOld Form     1.25000    1.00000"
    "\n\n===[Item Parameter Standard Deviations]===\n"
    "               a_j        b_jk       b_j       c_k:j"
    "\nNew Form     0.31180    1.06066    0.51370    0.92492"
    "\nOld Form     0.93541    0.53033"
    "\n\n===[Solutions for Moment Methods]==="
    "\n\nMeth.    Slope   Intercept      Plug.in.HA       Plug.in.SL"
    "\nMM     0.733333   1.000000     0.0158916654     0.0927404589"
    "\nMS     0.500000   1.000000     0.0000000000     0.0000000000"
    "\n\n===[First Solutions for Characteristic Curve Methods]==="
    "\n\nNumb. Meth. 1st.S 1st.I    Slope  Intercept  Iter# TermC  Grad.S    Grad.I      Func.V"
    "\n0000  HA      0.5   1.0  0.500000  1.000000    0     1   0.000000  0.000000  0.0000000000"
    "\n      SL      0.5   1.0  0.500000  1.000000    0     1   0.000000  0.000000  0.0000000000"
    "\n\n===[Final Summary of Solutions by Methods]===\n"
    "\nMethod            Slope     Intercept"
    "\nMean/Mean       0.733333    1.000000"
    "\nMean/Sigma      0.500000    1.000000"
    "\nHaebara         0.500000    1.000000"
    "\nStocking-Lord   0.500000    1.000000"};

// NR, (A0, B0) = (2, 0.5): a -> a / 2, b -> b - a / 4. On the Old Form 1 is
// added to the intercepts of item 2 and 0.5 to the slopes of item 3; neither
// changes a curve, both move the statistics. Excluded pairs: item 1 category 2
// (slope 0 on both forms) and item 3 category 2 (slope 0 on the Old Form
// only). The default selection is category 1: r New 0.5 -1/3 2, Old 1.5 7/6
// -4.5, so Mean/Mean A = -1 / (-1/3) = 3, B = -11/18 - 3 * 13/18.
const ModelRun kNominal = {
    "Nominal",
    "MO NR\n"
    "NI 3\n"
    "NC AL 3\n"
    "NE DI\n"
    "-1 0 1 0.5 0.25 -0.75\n"
    "-1.5 0.5 1 -0.5 1 -0.5\n"
    "-0.5 -1 1.5 1 -1 0\n"
    "OL DI\n"
    "-0.5 0 0.5 0.75 0.25 -1\n"
    "-0.75 0.25 0.5 0.875 1.875 0.25\n"
    "0.25 0 1.25 1.125 -0.75 -0.375\n"
    "ST 2 0.5\n"
    "ND 3 ED -1 1 / EQ\n"
    "OD 4 ED -1.5 1.5 / EQ\n"
    "BY\n",
    "\nMO NR"
    "\nNI 3"
    "\nNC AL 3"
    "\nNE DI"
    "\n#0001:  -1.000   0.000   1.000"
    "\n         0.500   0.250  -0.750"
    "\n#0002:  -1.500   0.500   1.000"
    "\n        -0.500   1.000  -0.500"
    "\n#0003:  -0.500  -1.000   1.500"
    "\n         1.000  -1.000   0.000"
    "\n"
    "\nOL DI"
    "\n#0001:  -0.500   0.000   0.500"
    "\n         0.750   0.250  -1.000"
    "\n#0002:  -0.750   0.250   0.500"
    "\n         0.875   1.875   0.250"
    "\n#0003:   0.250   0.000   1.250"
    "\n         1.125  -0.750  -0.375"
    "\n"
    "\nST 2 0.5"
    "\nND 3 ED -1.0000  1.0000"
    "\n / EQ\n"
    "\nOD 4 ED -1.5000  1.5000"
    "\n / EQ\n"
    "\nBY"
    "\n\n   [ FOR ALL CATEGORIES ]"
    "\n\n===[Item Parameter Means]===\n"
    "               a_jk       b_jk      r_jk**"
    "\nNew Form     0.00000    0.00000    0.20238"
    "\nOld Form     0.16667    0.33333   -1.07619"
    "\n\n===[Item Parameter Standard Deviations]===\n"
    "               a_jk       b_jk      r_jk**"
    "\nNew Form     1.00000    0.69722    1.12675"
    "\nOld Form     0.55277    0.87797    3.30246"
    "\n** r_jk = -( b_jk / a_jk )."
    "\nWhen dealing with r_jk, if a_jk = 0.0 in either of New or Old Forms,"
    "\nthe pair of two corresponding r_jk's values was excluded from calculation."
    "\n** Number of excluded pairs of r_jk: 2"
    "\n\n   [ FOR SELECTED CATEGORIES ]\n"
    "          !!! Warning !!!"
    "\n*  Means and Standard Deviations are subject to the categories"
    "\n*  selected by the option MM. Mean/Mean solutions are evaluated"
    "\n*  with means calculated from the selected categories. Please,"
    "\n*  pay appropriate attention to constraints given in estimating"
    "\n*  parameters a_jk and b_jk!"
    "\nSelected categories are:\n"
    "  C1: 1  C2: 0  C3: 0"
    "\n(If a cateogry is selected, 1 and if not, 0)"
    "\n\n===[Item Parameter Means]===\n"
    "               a_jk       b_jk      r_jk**"
    "\nNew Form    -1.00000    0.33333    0.72222"
    "\nOld Form    -0.33333    0.91667   -0.61111"
    "\n\n===[Item Parameter Standard Deviations]===\n"
    "               a_jk       b_jk      r_jk**"
    "\nNew Form     0.40825    0.62361    0.96545"
    "\nOld Form     0.42492    0.15590    2.75322"
    "\n** r_jk = -( b_jk / a_jk )."
    "\nWhen dealing with r_jk, if a_jk = 0.0 in either of New or Old Forms,"
    "\nthe pair of two corresponding r_jk's values was excluded from calculation."
    "\n** Number of excluded pairs of r_jk: 0"
    "\n\n===[Solutions for Moment Methods]==="
    "\n\nMeth.    Slope   Intercept      Plug.in.HA       Plug.in.SL"
    "\nMM     3.000000  -2.777778     0.1617656382      not defined"
    "\nMS     2.851745  -2.670705     0.1609569047      not defined"
    "\n\n===[First Solutions for Characteristic Curve Methods]==="
    "\n\nNumb. Meth. 1st.S 1st.I    Slope  Intercept  Iter# TermC  Grad.S    Grad.I      Func.V"
    "\n0000  HA      2.0   0.5  2.000000  0.500000    0     1   0.000000  0.000000  0.0000000000"
    "\n\n===[Final Summary of Solutions by Methods]===\n"
    "\nMethod            Slope     Intercept"
    "\nMean/Mean       3.000000   -2.777778"
    "\nMean/Sigma      2.851745   -2.670705"
    "\nHaebara         2.000000    0.500000"};

// MC, (A0, B0) = (0.5, -0.5): a -> 2a, b -> b + a for categories 0..2, d kept.
// On the Old Form 0.5 is added to the three intercepts of item 2. MM selects
// categories 0 and 2. Haebara is not standardized and runs Old to New only, so
// the plug-in values are f2 alone.
const ModelRun kMultipleChoice = {
    "MultipleChoice",
    "MO MC\n"
    "NI 2\n"
    "NC AL 2\n"
    "NE DI\n"
    "-1 0.5 0.75  0.25 -0.5 0.5  0.25 0.75\n"
    "-0.5 -0.25 1  0.5 0 -0.25  0.5 0.5\n"
    "OL DI\n"
    "-2 1 1.5  -0.75 0 1.25  0.25 0.75\n"
    "-1 -0.5 2  0.5 0.25 1.25  0.5 0.5\n"
    "ST 0.5 -0.5\n"
    "ND 2 SE DI\n"
    "-1 1\n"
    "1 2\n"
    "OD 3 ED -1 1 / EQ\n"
    "MM SE 2 / 0 2\n"
    "FS NO\n"
    "SY ON\n"
    "OP\n"
    "BY\n",
    "\nMO MC"
    "\nNI 2"
    "\nNC AL 2"
    "\nNE DI"
    "\n#0001:  -1.000   0.500   0.750"
    "\n         0.250  -0.500   0.500"
    "\n                 0.250   0.750"
    "\n#0002:  -0.500  -0.250   1.000"
    "\n         0.500   0.000  -0.250"
    "\n                 0.500   0.500"
    "\n"
    "\nOL DI"
    "\n#0001:  -2.000   1.000   1.500"
    "\n        -0.750   0.000   1.250"
    "\n                 0.250   0.750"
    "\n#0002:  -1.000  -0.500   2.000"
    "\n         0.500   0.250   1.250"
    "\n                 0.500   0.500"
    "\n"
    "\nST 0.5 -0.5"
    "\nND 2 SE DI\n"
    "  -1.00000E+00        1.00000E+00\n"
    "   1.00000E+00        2.00000E+00\n"
    "\nOD 3 ED -1.0000  1.0000"
    "\n / EQ\n"
    "\nMM SE 2 / 0 2"
    "\nFS NO"
    "\nSY ON"
    "\nOP"
    "\nBY"
    "\n\n\n===[OPTIONS AND DEFAULTS]===\n"
    "\n1. SC: [DEFAULT] scale constant = 1.7"
    "\n2. ST: slope = 0.5, intercept = -0.5"
    "\n3. IT: [DEFAULT] maximum number of iterations = 20"
    "\n4. OD: number of theta values = 3"
    "\n   ** OLD FORM: THETA VALUES AND WEIGHTS] **"
    "\n   #0001:   -1.00000E+00        1.00000E+00"
    "\n   #0002:    0.00000E+00        1.00000E+00"
    "\n   #0003:    1.00000E+00        1.00000E+00"
    "\n5. ND: number of theta values = 2"
    "\n   ** NEW FORM: THETA VALUES AND WEIGHTS] **"
    "\n   #0001:   -1.00000E+00        1.00000E+00"
    "\n   #0002:    1.00000E+00        2.00000E+00"
    "\n6. CW: ** This option is only used for GR and PC models. **"
    "\n7. MM:   C0: 1  C1: 0  C2: 1"
    "\n   (If a cateogry is selected, 1 and if not, 0)"
    "\n8. FS: "
    "\n   HAEBARA METHOD:         do not standardize loss functions"
    "\n9. SY: "
    "\n   HAEBARA METHOD:         old to new  (f2 only)"
    "\n10. LM: [DEFAULT] NONE "
    "\n11. OP: ** This option works here. **"
    "\n12. FO: [DEFAULT] NONE "
    "\n\n   [ FOR ALL CATEGORIES ]"
    "\n\n===[Item Parameter Means]===\n"
    "               a_jk       b_jk       d_jk      r_jk**"
    "\nNew Form     0.08333    0.08333    0.50000    0.30556"
    "\nOld Form     0.16667    0.41667    0.50000   -0.13889"
    "\n\n===[Item Parameter Standard Deviations]===\n"
    "               a_jk       b_jk       d_jk      r_jk**"
    "\nNew Form     0.71686    0.37268    0.17678    0.57869"
    "\nOld Form     1.43372    0.70218    0.17678    0.51800"
    "\n** r_jk = -( b_jk / a_jk )."
    "\nWhen dealing with r_jk, if a_jk = 0.0 in either of New or Old Forms,"
    "\nthe pair of two corresponding r_jk's values was excluded from calculation."
    "\n** Number of excluded pairs of r_jk: 0"
    "\n\n   [ FOR SELECTED CATEGORIES ]\n"
    "          !!! Warning !!!"
    "\n*  Means and Standard Deviations are subject to the categories"
    "\n*  selected by the option MM. Mean/Mean solutions are evaluated"
    "\n*  with means calculated from the selected categories. Please,"
    "\n*  pay appropriate attention to constraints given in estimating"
    "\n*  parameters a_jk and b_jk!"
    "\nSelected categories are:\n"
    "  C0: 1  C1: 0  C2: 1"
    "\n(If a cateogry is selected, 1 and if not, 0)"
    "\n\n===[Item Parameter Means]===\n"
    "               a_jk       b_jk       d_jk      r_jk**"
    "\nNew Form     0.06250    0.25000    0.62500    0.20833"
    "\nOld Form     0.12500    0.56250    0.62500   -0.33333"
    "\n\n===[Item Parameter Standard Deviations]===\n"
    "               a_jk       b_jk       d_jk      r_jk**"
    "\nNew Form     0.83619    0.30619    0.12500    0.59073"
    "\nOld Form     1.67239    0.81729    0.12500    0.50775"
    "\n** r_jk = -( b_jk / a_jk )."
    "\nWhen dealing with r_jk, if a_jk = 0.0 in either of New or Old Forms,"
    "\nthe pair of two corresponding r_jk's values was excluded from calculation."
    "\n** Number of excluded pairs of r_jk: 0"
    "\n\n===[Solutions for Moment Methods]==="
    "\n\nMeth.    Slope   Intercept      Plug.in.HA       Plug.in.SL"
    "\nMM     0.500000  -0.437500     0.0035457532      not defined"
    "\nMS     0.859538  -0.512404     0.0916575594      not defined"
    "\n\n===[First Solutions for Characteristic Curve Methods]==="
    "\n\nNumb. Meth. 1st.S 1st.I    Slope  Intercept  Iter# TermC  Grad.S    Grad.I      Func.V"
    "\n0000  HA      0.5  -0.5  0.500000 -0.500000    0     1   0.000000  0.000000  0.0000000000"
    "\n\n===[Final Summary of Solutions by Methods]===\n"
    "\nMethod            Slope     Intercept"
    "\nMean/Mean       0.500000   -0.437500"
    "\nMean/Sigma      0.859538   -0.512404"
    "\nHaebara         0.500000   -0.500000"};

class WholeModelRun : public ::testing::TestWithParam<ModelRun> {};

TEST_P(WholeModelRun, ListsEverySection) {
  const ModelRun& model = GetParam();
  const std::string folder = testing::makeTempFolder();
  std::string listing;
  testing::ProgramRun run = testing::runControlText(folder, model.control, &listing);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, "\nOutputs are saved into a file \"run.inp.out\"\n");

  const std::vector<std::string> expected = testing::splitLines(
      testing::listingOpening("run.inp") + model.listingMiddle + testing::kTermCodeGuide);
  const std::vector<std::string> actual =
      testing::splitLines(testing::withoutNegativeZeros(listing));
  for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
    EXPECT_EQ(actual[i], expected[i]) << "listing line " << i + 1;
  }
  EXPECT_EQ(actual.size(), expected.size());
  ASSERT_FALSE(listing.empty());
  EXPECT_EQ(listing.back(), '.');
}

INSTANTIATE_TEST_SUITE_P(Models, WholeModelRun,
                         ::testing::Values(kGraded, kPartialCredit, kNominal, kMultipleChoice),
                         [](const ::testing::TestParamInfo<ModelRun>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace varnik
