// The one way a run ends early. Whoever finds an error throws RunError with the
// console text; runProgram catches it, prints the text, flushes and closes the
// open files and returns status 1.
#pragma once

#include <string>

namespace varnik {

struct RunError {
  std::string consoleText;
};

[[noreturn]] inline void failRun(std::string consoleText) { throw RunError{std::move(consoleText)}; }

// The common "\n\nData Reading Error\n\n" report followed by its detail lines.
[[noreturn]] inline void failDataReading(const std::string& detail) {
  failRun("\n\nData Reading Error\n\n" + detail);
}

}  // namespace varnik
