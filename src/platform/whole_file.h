// Output files written whole in one go: the results and transformed-parameter files.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace varnik {

// A new output file for the name holding content, neither closed nor published; null
// when it cannot be created.
std::unique_ptr<OutputFile> outputFileWith(FileSystem& files, const std::string& name,
                                           const std::string& content);

// Writes, closes and publishes such a file; false when any step fails (the file of
// that name then keeps what it held).
bool writeWholeFile(FileSystem& files, const std::string& name, const std::string& content);

}  // namespace varnik
