/*
 * Runs the whole program inside the test process and builds the texts its output is compared with.
 * A test makes a folder, a control text is written there, runProgramIn wires string consoles, a
 * disk file system and a fixed clock into runProgram, and the listing is read back from disk. The
 * string helpers at the end work on console and listing text alone. The clock value is shared by
 * all runs in the process, so runs must not overlap.
 */
#include "support/run_harness.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/platform.h"
#include "driver/program.h"

namespace varnik::testing {

namespace {

// Set by runProgramIn before each run, because fixedClock takes no argument through which the
// value could come.
long long fixedClockValue = 0;
long long fixedClock() { return fixedClockValue; }

}  // namespace

std::string makeTempFolder() {
  static std::atomic<int> counter{0};
  std::filesystem::path base = std::filesystem::temp_directory_path() / "varnik-tests";
  for (;;) {
    std::filesystem::path folder =
        base / (std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::error_code error;
    // create_directories returns true only when it made the folder, so a leftover one with the
    // same name is passed over and the next counter value tried.
    if (std::filesystem::create_directories(folder, error)) return folder.string();
  }
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A file that cannot be opened reads as an empty string, so a run that wrote no listing gives "".
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

ProgramRun runProgramIn(const std::string& folder, const std::vector<std::string>& arguments,
                        const std::string& consoleInput, long long clock,
                        const char* threadSetting) {
  StringOutput console;
  StringInput input(consoleInput);
  DiskFileSystem files(folder);
  fixedClockValue = clock;
  Platform platform{console, input, files, &fixedClock};
  platform.threadSetting = threadSetting;
  ProgramRun run;
  run.status = runProgram(arguments, platform);
  run.console = console.text();
  return run;
}

ProgramRun runControlText(const std::string& folder, const std::string& controlText,
                          std::string* listing, const std::string& name, long long clock) {
  writeFile(folder + "/" + name, controlText);
  ProgramRun run = runProgramIn(folder, {name}, "", clock);
  if (listing != nullptr) *listing = readFile(folder + "/" + name + ".out");
  return run;
}

std::string exampleFile(const std::string& name) {
  return readFile(std::string(VARNIK_SOURCE_DIR) + "/examples/" + name);
}

std::string withOptions(const std::string& text, const std::string& options) {
  // The last line-starting BY is the closing one; text without it makes substr throw. "A\nBY\n"
  // with option "X" becomes "A\nX\nBY\n", so options need no line end of their own.
  const std::size_t by = text.rfind("\nBY");
  return text.substr(0, by) + "\n" + options + text.substr(by);
}

std::string expectedFixturesFolder() {
  return (std::filesystem::path(VARNIK_SOURCE_DIR) / ".." / "shared" / "fixtures")
      .lexically_normal()
      .string();
}

std::string fixturesFolder() {
  const std::string folder = expectedFixturesFolder();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return "";
  return folder;
}

bool runningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0' && std::string(ci) != "false" && std::string(ci) != "0";
}

std::string placeOf(const std::string& console) {
  const std::string start = "Reading stopped at ";
  std::string text = console;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t lineStart = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  if (text.compare(lineStart, start.size(), start) != 0) return "";
  return text.substr(lineStart);
}

std::string endedLine(const std::string& text) {
  if (text.empty() || text.back() == '\n') return text;
  return text + "\n";
}

std::string withPlace(const std::string& message, const std::string& place) {
  if (place.empty()) return endedLine(message);
  return endedLine(endedLine(message) + place);
}

std::string stoppedListingEnd(const std::string& echoEnd, const std::string& console) {
  std::string end = echoEnd;
  // Exactly one line end is added unless the console text brings its own; an empty console
  // therefore leaves two after the echo.
  if (console.empty() || console.front() != '\n') end += "\n";
  end += console;
  if (console.empty() || console.back() != '\n') end += "\n";
  return end;
}

}  // namespace varnik::testing
