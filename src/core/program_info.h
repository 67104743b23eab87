// The program's name and version as the results file gives them (the banner shows
// the same).
#pragma once

namespace varnik {

constexpr const char* kProgramName = "VARNIK";
constexpr const char* kProgramVersion = "1.0";

}  // namespace varnik
