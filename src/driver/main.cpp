#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "driver/program.h"

int main(int argc, char** argv) {
  varnik::installSignalHandling();
  varnik::FileOutput console(stdout);
  varnik::FileInput consoleInput(stdin, false);
  varnik::DiskFileSystem files;
  varnik::Platform platform{console, consoleInput, files, &varnik::systemClock};
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return varnik::runProgram(arguments, platform);
}
