// The one reader of a run's input. It owns the source stack (the control file, and above it
// the item-parameter or ability-point file named after FI while that is read) with the
// position in each, writes the echo of what it reads to the listing, and keeps the
// warnings it finds until the echo is complete. The driver makes one and calls read() once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/category_counts.h"
#include "input/identified_sources.h"
#include "core/io_context.h"
#include "core/linking_problem.h"
#include "core/run_options.h"
#include "numerics/random_stream.h"
#include "platform/platform.h"

namespace varnik {

// Position in one source. Lines and columns count from 1; a column counts bytes.
struct SourcePosition {
  long long offset = 0;    // bytes taken from the source
  int line = 1;            // line of the next byte
  int column = 0;          // bytes of that line taken
  int wordsOnLine = 0;     // words begun on that line
  long long words = 0;     // words read from the source
  int wordLine = 0;        // line and column of the last word's first byte; 0: no word yet
  int wordColumn = 0;
  bool wordFirstOnLine = false;  // the last word was the first of its line
};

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
  // the order of the control file, into the three records (at their defaults before); then
  // the warnings found while reading go to the listing. An error met while reading ends
  // the run with its message and the line where reading stopped, after those warnings.
  void read(LinkingProblem& problem, RunOptions& options, CriteriaOptions& criteria);

  // Where words come from: the FI file open now, else the control file.
  TextInput& source() {
    return dataFiles_.empty() ? *controlFile_ : *dataFiles_.back().file;
  }
  // The position in that source.
  SourcePosition& position() {
    return dataFiles_.empty() ? controlPosition_ : dataFiles_.back().position;
  }
  // "the control file", or "the item-parameter file NAME" while that file is the source.
  std::string sourceText() const;
  TextOutput& echo() { return *io_.listingFile; }
  IoContext& io() { return io_; }
  RandomSource& random() { return random_; }
  std::size_t allocationLimit() const { return io_.allocationLimit; }
  // The files of ID blocks, kept from the NE and OL blocks to the end of the options.
  IdentifiedItems& identified() { return identified_; }
  // NC's counts as read, until the store holds one for each item.
  CategoryCounts& categoryCounts() { return categoryCounts_; }

  // Opens name as written or, failing that, relative to the control file's folder (ending
  // the run with failText and the folders tried when neither opens), records it as an
  // input file and makes it the source, past a byte-order mark; kind ("item-parameter
  // file") names it in messages.
  void openDataFile(const std::string& name, const std::string& kind,
                    const std::string& failText);
  // The file below the one opened last is the source again.
  void closeDataFile();

  // The word just read is the place an error names ("Reading stopped at line 3 of the
  // control file."); atEnd when the read met the end of the source instead.
  void notePlace(bool atEnd);
  // The option section has ended, or the error's message names its place itself: an
  // error names no place from here on.
  void stopNamingPlace() { namePlace_ = false; }
  std::string placeText() const;
  // The last word asked for met the end of the source read now.
  bool lastReadMetTheEnd() const {
    return placeAtEnd_ && placeSource_ == (dataFiles_.empty() ? "" : dataFiles_.back().description);
  }

  // A word read from the control file that the next read takes again: what follows a
  // file name may be a word of the block or the next keyword. The place it noted stays.
  void unreadWord(std::string word) { unread_ = std::move(word); }
  bool takeUnreadWord(std::string& word) {
    if (unread_.empty()) return false;
    word.swap(unread_);
    unread_.clear();
    return true;
  }

  // A warning found while reading, as a warning paragraph: on the console at once, in
  // the listing once the option section has been read.
  void warn(const std::string& sentences);
  const std::vector<std::string>& pendingWarnings() const { return pendingWarnings_; }

private:
  struct DataFile {
    std::unique_ptr<TextInput> file;
    std::string description;  // "item-parameter file NAME"
    SourcePosition position;
  };

  void listWarnings();

  IoContext& io_;
  RandomSource& random_;
  std::unique_ptr<TextInput> controlFile_;
  SourcePosition controlPosition_;
  std::vector<DataFile> dataFiles_;
  IdentifiedItems identified_;
  CategoryCounts categoryCounts_;
  // The last word read: its source's text, that source's position, whether it met the end.
  std::string placeSource_;
  SourcePosition place_;
  bool placeAtEnd_ = false;
  bool namePlace_ = false;
  std::vector<std::string> pendingWarnings_;
  std::string unread_;
};

}  // namespace varnik
