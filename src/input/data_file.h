// A file named after FI, read in place of the control file for as long as the scope
// holds it open; the control file is the read source again after finish() or close(), or
// when an error leaves the scope.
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

  // Reading is complete. Words left in the file are counted and a warning names the file
  // (`owner`, e.g. "of the New Form (NE)"), how many values were not read, what was taken
  // (`taken`, e.g. "the form takes 15 items x 3 values (a, b, c)") and what to check
  // (`advice`). Then the control file is the read source again.
  void finish(const std::string& owner, const std::string& taken, const std::string& advice);

  // After an error: when the open file ended where a value was expected, the sentence that
  // says how much it holds against what was taken ("\nThe ability-point file NAME holds 8
  // values, but the grid takes ..."); otherwise empty.
  std::string endedEarlyText(const std::string& taken) const;

  // The control file is the read source again; for a file read to its end by other means.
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
