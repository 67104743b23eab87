// Whole-program runs in-process for tests: real files in a temporary folder,
// console captured, clock fixed (so the random stream is reproducible).
#pragma once

#include <string>
#include <vector>

namespace varnik::testing {

struct ProgramRun {
  int status = 0;
  std::string console;
};

// Six DR items; the Old Form is roughly the New Form at A = 1.1, B = -0.2, item 4 drifted.
inline const std::string kSixDriftedItems =
    "MO DR NI 6\nNE DI\n"
    "1.2 -1.0 0.15\n0.8 -0.4 0.20\n1.5 0.0 0.10\n1.0 0.5 0.20\n0.9 1.1 0.15\n1.3 1.6 0.10\n"
    "OL DI\n"
    "1.10 -1.30 0.15\n0.72 -0.66 0.20\n1.37 -0.18 0.10\n0.90 0.95 0.20\n0.83 1.03 0.15\n"
    "1.17 1.57 0.10\n";

// A fresh empty folder under the system's temporary folder.
std::string makeTempFolder();

void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// Runs the program with the arguments (after the program name); relative file
// names are taken relative to folder. consoleInput feeds the dialogue; threadSetting
// stands for VARNIK_THREADS (null: not set, and the run is serial).
ProgramRun runProgramIn(const std::string& folder, const std::vector<std::string>& arguments,
                        const std::string& consoleInput = "", long long clock = 1000000000LL,
                        const char* threadSetting = nullptr);

// Writes control text to folder/name and runs the program on it with the default listing
// name (name + ".out"); returns the run, and the listing through *listing when given.
ProgramRun runControlText(const std::string& folder, const std::string& controlText,
                          std::string* listing = nullptr, const std::string& name = "run.inp",
                          long long clock = 1000000000LL);

// A file of the bundled examples folder, by name.
std::string exampleFile(const std::string& name);
// The control text with options added before its closing BY.
std::string withOptions(const std::string& text, const std::string& options);

// The shared reference fixtures folder, or "" when it is absent.
std::string fixturesFolder();
// Where the shared fixtures folder is looked for, for the message when it is absent.
std::string expectedFixturesFolder();
// CI must run the fixture tests: there a missing fixtures folder is a failure, not a skip.
bool runningInCi();

// A run that stops on an error met while reading prints its message and then, on a line
// of its own, where reading stopped ("Reading stopped at line 3 of the control file.").
// placeOf gives that last line of a console text, or "" when there is none.
std::string placeOf(const std::string& console);
// The text as the console shows it at the end of a run: with a line end after its last line.
std::string endedLine(const std::string& text);
// The message followed by its place line, as the console shows it ("" adds nothing).
std::string withPlace(const std::string& message, const std::string& place);
// What the listing of a stopped run ends with: the echo, then the console's text.
std::string stoppedListingEnd(const std::string& echoEnd, const std::string& console);

}  // namespace varnik::testing
