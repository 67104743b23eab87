// The whole program as one call: command line (arguments after the program
// name), file set-up, banner, the run sequence and the closing line. Every run
// ends with status 1, a completed run included.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace varnik {

int runProgram(const std::vector<std::string>& arguments, Platform& platform);

}  // namespace varnik
