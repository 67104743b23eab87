// A file named after FI, read in place of the control file for as long as the scope
// holds it open; the control file is the read source again after finish() or close(), or
// when an error leaves the scope.
#pragma once

#include <memory>
#include <string>

#include "core/run_error.h"
#include "core/run_settings.h"

namespace varnik {

class DataFileScope {
public:
  DataFileScope() = default;
  DataFileScope(const DataFileScope&) = delete;
  DataFileScope& operator=(const DataFileScope&) = delete;
  ~DataFileScope() { close(); }

  // Opens name as written or, failing that, relative to the control file's folder (ending
  // the run with failText and the folders tried when neither opens), records it as an
  // input file and makes it the read source; kind names it in reading errors.
  void open(RunSettings& settings, const std::string& name, const std::string& kind,
            const std::string& failText);

  // Reading is complete. Words left in the file are counted and a warning names the file
  // (`owner`, e.g. "of the New Form (NE)"), how many words were not read, what was taken
  // (`taken`, e.g. "the form takes 15 items x 3 values (a, b, c)") and what to check
  // (`advice`). Then the control file is the read source again.
  void finish(const std::string& owner, const std::string& taken, const std::string& advice);
  // The control file is the read source again; for a file read to its end by other means.
  void close();

private:

  RunSettings* settings_ = nullptr;
  std::unique_ptr<TextInput> file_;
  TextInput* previous_ = nullptr;
  SourcePosition previousPosition_;
  std::string name_;
  std::string kind_;
};

}  // namespace varnik
