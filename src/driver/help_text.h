// What "varnik --help" and "varnik --version" print: usage, every keyword of the control
// file with one line each, and where the guide is; or the name and version.
#pragma once

#include <string>
#include <vector>

namespace varnik {

// The text for a lone --help or --version argument; "" for any other command line, which
// is a run.
std::string informationText(const std::vector<std::string>& arguments);

}  // namespace varnik
