// A file named after FI, read in place of the control file for as long as the scope
// holds it open; the control file is the read source again after close() or when an
// error leaves the scope.
#pragma once

#include <string>

#include "input/input_reader.h"

namespace varnik {

class DataFileScope {
public:
  explicit DataFileScope(InputReader& reader) : reader_(reader) {}
  DataFileScope(const DataFileScope&) = delete;
  DataFileScope& operator=(const DataFileScope&) = delete;
  ~DataFileScope() { close(); }

  // See InputReader::openDataFile.
  void open(const std::string& name, const std::string& kind, const std::string& failText) {
    reader_.openDataFile(name, kind, failText);
    open_ = true;
  }

  void close() {
    if (!open_) return;
    reader_.closeDataFile();
    open_ = false;
  }

private:
  InputReader& reader_;
  bool open_ = false;
};

}  // namespace varnik
