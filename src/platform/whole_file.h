// Output files written in one piece, so that no reader ever sees part of one.
#pragma once

#include <string>

#include "platform/platform.h"

namespace varnik {

// Makes content the whole of the file name, replacing what it held; false when that fails
// (the file of that name then keeps what it held).
bool writeWholeFile(FileSystem& files, const std::string& name, const std::string& content);

}  // namespace varnik
