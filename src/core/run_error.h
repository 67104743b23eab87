// The one way a run ends early. Whoever finds an error throws RunError with the
// console text; runProgram catches it, prints the text, flushes and closes the
// open files and returns status 1 (a completed run returns 0).
#pragma once

#include <string>

namespace varnik {

// Console texts with which several places end a run.
constexpr const char* kSameInputOutputText =
    "\nInput file name must be different from Output file name.\n\n";
constexpr const char* kNoMemoryText =
    "\nNot enough memory !!! \n\nYou may need to terminate other programs being used.\n";

struct RunError {
  std::string consoleText;
};

[[noreturn]] inline void failRun(std::string consoleText) { throw RunError{std::move(consoleText)}; }

// The common "\n\nData Reading Error\n\n" report followed by its detail lines.
[[noreturn]] inline void failDataReading(const std::string& detail) {
  failRun("\n\nData Reading Error\n\n" + detail);
}

}  // namespace varnik
