// A complete small DR run, its listing checked line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/listing_lines.h"
#include "support/run_harness.h"

namespace varnik {
namespace {

// The Old Form is the New Form placed by A = 2, B = 0.5 (a / 2, 2b + 0.5, c
// unchanged), all values exact in float: both moment methods give (2, 0.5),
// every criterion is zero there, and a start at (2, 0.5) stops at once.
const char* const kControl =
    "MO DR\n"
    "NI 2\n"
    "NE DI\n"
    "1.0 -0.5 0.2\n"
    "2.0 0.25 0.0\n"
    "OL DI\n"
    "0.5 -0.5 0.2\n"
    "1.0 1.0 0.0\n"
    "ST 2 0.5\n"
    "ND 3 SE DI\n"
    "-1 1\n"
    "0 2\n"
    "1 1\n"
    "OD 3 ED -1 1 / EQ\n"
    "OP\n"
    "FO final.txt\n"
    "BY\n";

// Most pieces start with a line break instead of ending with one, so the text can stop right after
// its last full stop. The echo follows the order of the control text, ND before OD, while the
// numbered options put OD first; that options section appears because the control text has OP.
// Standard deviations divide by the number of items: slopes 1 and 2 give mean 1.5 and deviation
// 0.5, not 0.70711. Mean/Mean then gives A = 1.5 / 0.75 = 2 and B = 0.25 - 2 * (-0.125) = 0.5, and
// Mean/Sigma gives A = 0.75 / 0.375 = 2 with the same B.
const char* const kExpectedListing =
    "      /****************************************************************/\n"
    "      /*                            VARNIK                            */\n"
    "      /*  A Computer Program for Polytomous IRT Scale Transformation  */\n"
    "      /*                         Version  1.0                         */\n"
    "      /*                                                              */\n"
    "      /*  Moment and characteristic-curve linking of two test forms   */\n"
    "      /*                                                              */\n"
    "      /*  Item models: DR, GR, PC, NR and MC; theta(Old)=A*theta+B    */\n"
    "      /****************************************************************/\n"
    "\n\nTHE FOLLOWINGS WERE READ FROM THE INPUT FILE: "
    "\n< run.inp >\n\n"
    "\nMO DR"
    "\nNI 2"
    "\nNE DI"
    "\n#0001:   1.000  -0.500   0.200"
    "\n#0002:   2.000   0.250   0.000"
    "\n"
    "\nOL DI"
    "\n#0001:   0.500  -0.500   0.200"
    "\n#0002:   1.000   1.000   0.000"
    "\n"
    "\nST 2 0.5"
    "\nND 3 SE DI\n"
    "  -1.00000E+00        1.00000E+00\n"
    "   0.00000E+00        2.00000E+00\n"
    "   1.00000E+00        1.00000E+00\n"
    "\nOD 3 ED -1.0000  1.0000"
    "\n / EQ\n"
    "\nOP"
    "\nFO final.txt"
    "\nBY"
    "\n\n\n===[OPTIONS AND DEFAULTS]===\n"
    "\n1. SC: [DEFAULT] scale constant = 1.7"
    "\n2. ST: slope = 2, intercept = 0.5"
    "\n3. IT: [DEFAULT] maximum number of iterations = 20"
    "\n4. OD: number of theta values = 3"
    "\n   ** OLD FORM: THETA VALUES AND WEIGHTS] **"
    "\n   #0001:   -1.00000E+00        1.00000E+00"
    "\n   #0002:    0.00000E+00        1.00000E+00"
    "\n   #0003:    1.00000E+00        1.00000E+00"
    "\n5. ND: number of theta values = 3"
    "\n   ** NEW FORM: THETA VALUES AND WEIGHTS] **"
    "\n   #0001:   -1.00000E+00        1.00000E+00"
    "\n   #0002:    0.00000E+00        2.00000E+00"
    "\n   #0003:    1.00000E+00        1.00000E+00"
    "\n6. CW: ** This option is only used for GR and PC models. **"
    "\n7. MM: ** This option is only used for NR and MC models. **"
    "\n8. FS: [DEFAULT] "
    "\n   HAEBARA METHOD:         do standardize loss functions"
    "\n   STOCKING & LORD METHOD: do standardize loss functions"
    "\n9. SY: [DEFAULT] "
    "\n   HAEBARA METHOD:         bidirection (f1 and f2)"
    "\n   STOCKING & LORD METHOD: new to old  (f1 only)"
    "\n10. LM: [DEFAULT] NONE "
    "\n11. OP: ** This option works here. **"
    "\n12. FO: ** Final solutions are saved in a file: < final.txt > **"
    "\n\n===[Item Parameter Means]===\n"
    "               a_j        b_j        c_j"
    "\nNew Form     1.50000   -0.12500    0.10000"
    "\nOld Form     0.75000    0.25000    0.10000"
    "\n\n===[Item Parameter Standard Deviations]===\n"
    "               a_j        b_j        c_j"
    "\nNew Form     0.50000    0.37500    0.10000"
    "\nOld Form     0.25000    0.75000    0.10000"
    "\n\n===[Solutions for Moment Methods]==="
    "\n\nMeth.    Slope   Intercept      Plug.in.HA       Plug.in.SL"
    "\nMM     2.000000   0.500000     0.0000000000     0.0000000000"
    "\nMS     2.000000   0.500000     0.0000000000     0.0000000000"
    "\n\n===[First Solutions for Characteristic Curve Methods]==="
    "\n\nNumb. Meth. 1st.S 1st.I    Slope  Intercept  Iter# TermC  Grad.S    Grad.I      Func.V"
    "\n0000  HA      2.0   0.5  2.000000  0.500000    0     1   0.000000  0.000000  0.0000000000"
    "\n      SL      2.0   0.5  2.000000  0.500000    0     1   0.000000  0.000000  0.0000000000"
    "\n\n===[Final Summary of Solutions by Methods]===\n"
    "\nMethod            Slope     Intercept"
    "\nMean/Mean       2.000000    0.500000"
    "\nMean/Sigma      2.000000    0.500000"
    "\nHaebara         2.000000    0.500000"
    "\nStocking-Lord   2.000000    0.500000"
    "\n\n===[How to Read a Termcode]===\n"
    "\nTermcode 1: Successful Execution! Terminated with gradient close to zero."
    "\n            The solution point is probably optimal."
    "\nTermcode 2: Probably Successful Execution! Terminated with stepsize small."
    "\n            The solution point is probably optimal."
    "\nTermcode 3: Probably Successful Execution! Lower point cannot be found."
    "\n            The solution point is probably optimal."
    "\nTermcode 4: Solutions are obtained since iteration limit has been exceeded."
    "\nTermcode 5: Too many large steps, function may be unbounded.";

// One run is checked through four outputs: exit status, console text, listing and the file named
// by FO. The EXPECT checks do not stop the test, so one failing run can show differences in
// several of them.
TEST(WholeRun, SmallDichotomousRunListsEverySection) {
  // The folder name is kept for the whole test because final.txt is read back from it after the
  // run; FO gives only a bare file name.
  const std::string folder = testing::makeTempFolder();
  std::string listing;
  testing::ProgramRun run = testing::runControlText(folder, kControl, &listing);
  EXPECT_EQ(run.status, 0);
  // The match is exact, line breaks included, so any further message on the console fails here
  // even when the listing is right.
  EXPECT_EQ(run.console, "\nOutputs are saved into a file \"run.inp.out\"\n");

  // Both texts are cut into lines so that a mismatch names one line instead of printing two whole
  // listings.
  const std::vector<std::string> expected = testing::splitLines(kExpectedListing);
  // Only the actual listing goes through the negative-zero step, so the expected text has to write
  // its zeros without a sign. A tiny negative gradient, say -1e-17, would otherwise print as
  // -0.000000 and fail against 0.000000.
  const std::vector<std::string> actual = testing::splitLines(testing::withoutNegativeZeros(listing));
  // The loop ends with the shorter listing, which keeps both indexes in range when lines are
  // missing or added. One inserted line shifts all that follow, so the first reported mismatch is
  // the one to look at.
  for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
    EXPECT_EQ(actual[i], expected[i]) << "listing line " << i + 1;
  }
  // This catches what the loop cannot see: a listing that agrees as far as it goes but ends early
  // or carries on too long.
  EXPECT_EQ(actual.size(), expected.size());
  // No line end after the last line of the guide.
  EXPECT_EQ(listing.back(), '.');

  // The saved file repeats the listing's final summary but starts directly with the heading,
  // without the two line breaks that set it off there, and has no line end after the last row. It
  // is compared as one string, so a change to the summary layout must be made both here and in the
  // expected listing.
  EXPECT_EQ(testing::readFile(folder + "/final.txt"),
            "===[Final Summary of Solutions by Methods]===\n"
            "\nMethod            Slope     Intercept"
            "\nMean/Mean       2.000000    0.500000"
            "\nMean/Sigma      2.000000    0.500000"
            "\nHaebara         2.000000    0.500000"
            "\nStocking-Lord   2.000000    0.500000");
}

}  // namespace
}  // namespace varnik
