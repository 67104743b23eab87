// The one reader of a run's input. It owns the source stack (the control file, and above it
// the item-parameter or ability-point file named after FI while that is read) and writes the
// echo of what it reads to the listing. The driver makes one and calls read() once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/identified_items.h"
#include "core/io_context.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "numerics/random_stream.h"
#include "platform/platform.h"

namespace varnik {

class InputReader {
public:
  // From io it uses the listing (the echo), the file system, the control and listing file
  // names, the console, the warnings and the allocation limit; it adds every FI file to
  // io.inputFileNames and opens io.historyFile and io.finalFile once all input is read.
  // The RN and RU grids draw from random.
  InputReader(IoContext& io, RandomSource& random, std::unique_ptr<TextInput> controlFile);
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // The model section, the item store, both forms' parameters and the option section, in
  // the order of the control file, into the three records (at their defaults before).
  void read(LinkingProblem& problem, RunOptions& options, CriteriaOptions& criteria);

  // Where words come from: the FI file open now, else the control file.
  TextInput& source() {
    return dataFiles_.empty() ? *controlFile_ : *dataFiles_.back().file;
  }
  // "the control file", or "the item-parameter file NAME" while that file is the source.
  std::string sourceText() const;
  TextOutput& echo() { return *io_.listingFile; }
  IoContext& io() { return io_; }
  RandomSource& random() { return random_; }
  std::size_t allocationLimit() const { return io_.allocationLimit; }
  // The files of ID blocks, kept from the NE and OL blocks to the end of the options.
  IdentifiedItems& identified() { return identified_; }

  // Opens name (ending the run with failText when it cannot be opened), records it as an
  // input file and makes it the source; kind ("item-parameter file") names it in messages.
  void openDataFile(const std::string& name, const std::string& kind,
                    const std::string& failText);
  // The file below the one opened last is the source again.
  void closeDataFile();

private:
  struct DataFile {
    std::unique_ptr<TextInput> file;
    std::string description;  // "item-parameter file NAME"
  };

  IoContext& io_;
  RandomSource& random_;
  std::unique_ptr<TextInput> controlFile_;
  std::vector<DataFile> dataFiles_;
  IdentifiedItems identified_;
};

}  // namespace varnik
