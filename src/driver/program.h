// The whole program as one call: command line (arguments after the program
// name), file set-up, banner, the run sequence and the closing line. Returns the
// exit status: 0 for a completed run, 1 for a run that stopped on an error.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace varnik {

int runProgram(const std::vector<std::string>& arguments, Platform& platform);

}  // namespace varnik
