// Pieces shared by the whole-run tests that compare a listing line by line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace varnik::testing {

// The banner at the top of every listing.
inline const char* const kBanner =
    "      /****************************************************************/\n"
    "      /*                            VARNIK                            */\n"
    "      /*  A Computer Program for Polytomous IRT Scale Transformation  */\n"
    "      /*                         Version  1.0                         */\n"
    "      /*                                                              */\n"
    "      /*  Moment and characteristic-curve linking of two test forms   */\n"
    "      /*                                                              */\n"
    "      /*  Item models: DR, GR, PC, NR and MC; theta(Old)=A*theta+B    */\n"
    "      /****************************************************************/\n";

// The banner and the opening of the input echo for the named control file.
inline std::string listingOpening(const std::string& controlName) {
  return std::string(kBanner) + "\n\nTHE FOLLOWINGS WERE READ FROM THE INPUT FILE: " + "\n< " +
         controlName + " >\n\n";
}

// The termcode guide that closes every listing (no line end after it).
inline const char* const kTermCodeGuide =
    "\n\n===[How to Read a Termcode]===\n"
    "\nTermcode 1: Successful Execution! Terminated with gradient close to zero."
    "\n            The solution point is probably optimal."
    "\nTermcode 2: Probably Successful Execution! Terminated with stepsize small."
    "\n            The solution point is probably optimal."
    "\nTermcode 3: Probably Successful Execution! Lower point cannot be found."
    "\n            The solution point is probably optimal."
    "\nTermcode 4: Solutions are obtained since iteration limit has been exceeded."
    "\nTermcode 5: Too many large steps, function may be unbounded.";

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A gradient that vanishes at the minimum may come out as -0.0; its sign is
// not part of the result.
inline std::string withoutNegativeZeros(std::string text) {
  for (std::size_t at = text.find("-0.000000 "); at != std::string::npos;
       at = text.find("-0.000000 ", at)) {
    text[at] = ' ';
  }
  return text;
}

}  // namespace varnik::testing
