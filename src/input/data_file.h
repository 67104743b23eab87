// A file named after FI, read in place of the control file for as long as the scope
// holds it open; the control file is the read source again after close() or when an
// error leaves the scope.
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

  // Opens name (ending the run with failText when it cannot be opened), records it as
  // an input file and makes it the read source; kind names it in reading errors.
  void open(RunSettings& settings, const std::string& name, const std::string& kind,
            const std::string& failText) {
    // The listing is written only after every input file is read; one that names
    // an input file would replace it.
    if (settings.io.files->sameFile(settings.io.listingFileName, name)) {
      settings.io.inputFileNames.push_back(name);
      failRun(kSameInputOutputText);
    }
    std::unique_ptr<TextInput> file = settings.io.files->openRead(name);
    if (!file) failRun(failText);
    settings.io.inputFileNames.push_back(name);
    settings_ = &settings;
    file_ = std::move(file);
    previous_ = settings.controlFile;
    settings.controlFile = file_.get();
    settings.dataFileDescription = kind + " " + name;
  }

  void close() {
    if (!file_) return;
    settings_->controlFile = previous_;
    settings_->dataFileDescription.clear();
    file_.reset();
  }

private:
  RunSettings* settings_ = nullptr;
  std::unique_ptr<TextInput> file_;
  TextInput* previous_ = nullptr;
};

}  // namespace varnik
