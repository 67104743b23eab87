/*
 * Collects the console streams, clocks, environment settings, core count and memory size into one
 * Platform and lets runProgram's status become the exit status. The environment values go on as
 * text, null when unset, and are parsed inside the run.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/platform.h"
#include "platform/progress_line.h"
#include "platform/memory_budget.h"
#include "platform/thread_count.h"
#include "driver/program.h"

int main(int argc, char** argv) {
  varnik::installSignalHandling();
  varnik::FileOutput console(stdout);
  varnik::FileInput consoleInput(stdin, false);
  varnik::DiskFileSystem files;
  varnik::Platform platform{console, consoleInput, files, &varnik::systemClock};
  platform.threadSetting = std::getenv("VARNIK_THREADS");
  platform.defaultThreads = varnik::availableCores();
  platform.curveMemorySetting = std::getenv("VARNIK_CURVE_MEMORY");
  platform.physicalMemory = varnik::physicalMemory();
  platform.consoleIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  platform.steadySeconds = &varnik::steadySeconds;
  // Skips the program name. With argc 0 the start must stay at argv, or it would lie past the end
  // of the range.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return varnik::runProgram(arguments, platform);
}
