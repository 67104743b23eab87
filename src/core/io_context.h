// The run's files and streams and its outside world, apart from the problem: what
// the stages write to (listing, history and final-solutions files, console), where
// files are opened, and how much one run may allocate.
#pragma once

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/run_error.h"
#include "core/warning_log.h"
#include "platform/platform.h"

namespace varnik {

// File names hold at most this many characters.
constexpr std::size_t kMaxFileNameLength = 499;

// An output file with its name as the control file gave it.
struct NamedOutputFile {
  std::string name;
  std::unique_ptr<OutputFile> file;
};

struct IoContext {
  std::string controlFileName;
  std::string listingFileName;
  std::unique_ptr<TextOutput> listingFileStream;  // owns the listing
  TextOutput* listingFile = nullptr;  // the listing output
  std::unique_ptr<OutputFile> historyFile;  // LM ... FI, opened after all input is read
  std::unique_ptr<OutputFile> finalFile;    // FO, likewise
  // RF, TP and JK: opened when the option section ends, so that a file that cannot be
  // created stops the run before any linking, and filled at the end of the run.
  std::vector<NamedOutputFile> reservedFiles;
  // Those filled by a completed run, published with the others.
  std::vector<NamedOutputFile> resultFiles;
  // An output file that could not be opened (the run stops on it): none is tried again.
  std::string unopenedOutput;
  // Every item-parameter and ability-point file named after FI, in the order read; the
  // listing, history and final-solutions files must not overwrite any of them.
  std::vector<std::string> inputFileNames;

  TextOutput* console = nullptr;  // notices and progress
  // A console that is a terminal shows long stages as one progress line updated in place;
  // otherwise (piped) they write their lines as always. steadySeconds times the line.
  bool consoleIsTerminal = false;
  double (*steadySeconds)() = nullptr;
  FileSystem* files = nullptr;    // opens FI files and the outputs
  WarningLog warnings;            // every warning written, for the results file
  std::size_t allocationLimit = std::size_t(1) << 30;

  // Ends the run on an output file that could not be opened: the text given and, for a
  // FIFO that no program opened for reading in time, that reason.
  [[noreturn]] void failOpen(const std::string& text, const std::string& name) {
    unopenedOutput = name;
    if (files != nullptr && files->openWriteError() == ENXIO) {
      failRun(text + "\nNo program opened this FIFO for reading within " +
              std::to_string(kFifoReaderWaitSeconds) + " seconds.\n");
    }
    failRun(text);
  }

  // The reserved file of that name, taken out of reservedFiles; without one, a new file
  // (null when it cannot be created).
  std::unique_ptr<OutputFile> takeOutputFile(const std::string& name) {
    for (auto reserved = reservedFiles.begin(); reserved != reservedFiles.end(); ++reserved) {
      if (reserved->name != name) continue;
      std::unique_ptr<OutputFile> file = std::move(reserved->file);
      reservedFiles.erase(reserved);
      return file;
    }
    return files->openWrite(name);
  }

  // Writes text into the file of that name (reserved or new) and keeps it among the
  // result files, which take their names when the run's outputs are published.
  void putResultFile(const std::string& name, const std::string& text) {
    std::unique_ptr<OutputFile> file = takeOutputFile(name);
    if (!file) failOpen("\nCan't open file < " + name + " >", name);
    file->put(text);
    resultFiles.push_back(NamedOutputFile{name, std::move(file)});
  }
};

}  // namespace varnik
