#include "input/input_reader.h"

#include <cstdio>
#include <filesystem>
#include <new>

#include "core/run_error.h"
#include "input/control_reader.h"
#include "input/item_parameters.h"
#include "input/model_section.h"
#include "input/option_section.h"

namespace varnik {

namespace {

// The folder of the control file when a relative name can be tried there as a second
// place; "" when the name is a full path or the control file lies in the current folder,
// by whatever name (a full path, "../here"): the folders are compared as files.
std::string secondFolder(FileSystem& files, const std::string& controlFileName,
                         const std::string& name) {
  namespace fs = std::filesystem;
  if (fs::path(name).is_absolute()) return "";
  const fs::path folder = fs::path(controlFileName).parent_path().lexically_normal();
  if (folder.empty() || folder == ".") return "";
  if (files.sameFile(folder.string(), ".")) return "";
  return folder.string();
}

// Which folders were tried for name, for the message when neither held it.
std::string foldersTried(const std::string& name, const std::string& folder) {
  if (std::filesystem::path(name).is_absolute()) {
    return "\nFolders tried: none, the name is a full path.";
  }
  if (folder.empty()) return "\nFolder tried: the current folder, which holds the control file.";
  return "\nFolders tried: the current folder, then " + folder + " (the control file's folder).";
}

}  // namespace

InputReader::InputReader(IoContext& io, RandomSource& random,
                         std::unique_ptr<TextInput> controlFile)
    : io_(io), random_(random), controlFile_(std::move(controlFile)) {}

void InputReader::read(LinkingProblem& problem, RunOptions& options, CriteriaOptions& criteria) {
  std::string message;
  try {
    readModelSection(*this, problem);
    allocateItemStore(problem, io_.allocationLimit);
    readItemParameters(*this, problem);
    readOptionSection(*this, problem, options, criteria);
  } catch (const RunError& error) {
    message = error.consoleText;
  } catch (const std::bad_alloc&) {
    message = kNoMemoryText;
  }
  // The listing shows the warnings found so far right after the echo, before the message
  // of an error that ended the reading.
  listWarnings();
  if (message.empty()) return;
  const std::string place = placeText();
  if (!place.empty()) {
    if (message.back() != '\n') message += "\n";
    message += place;
  }
  failRun(message);
}

std::string InputReader::sourceText() const {
  if (dataFiles_.empty()) return "the control file";
  return "the " + dataFiles_.back().description;
}

void InputReader::openDataFile(const std::string& name, const std::string& kind,
                               const std::string& failText) {
  std::string path = name;
  std::unique_ptr<TextInput> file = io_.files->openRead(name);
  const std::string folder = secondFolder(*io_.files, io_.controlFileName, name);
  if (!file && !folder.empty()) {
    const std::string beside = (std::filesystem::path(folder) / name).string();
    file = io_.files->openRead(beside);
    if (file) path = beside;
  }
  // A file that cannot be opened is reported as such: no input of that name exists for the
  // listing to replace, so the listing is written with the report.
  if (!file) failRun(failText + foldersTried(name, folder));
  // The listing is written only after every input file is read; one that names
  // an input file would replace it.
  if (io_.files->sameFile(io_.listingFileName, path)) {
    io_.inputFileNames.push_back(path);
    failRun(kSameInputOutputText);
  }
  io_.inputFileNames.push_back(path);
  dataFiles_.push_back(DataFile{std::move(file), kind + " " + name, SourcePosition{}});
  skipByteOrderMark(*this);
}

void InputReader::closeDataFile() {
  if (!dataFiles_.empty()) dataFiles_.pop_back();
}

void InputReader::notePlace(bool atEnd) {
  namePlace_ = true;
  const std::string source = dataFiles_.empty() ? "" : dataFiles_.back().description;
  if (placeSource_ != source) placeSource_ = source;
  place_ = position();
  placeAtEnd_ = atEnd;
}

std::string InputReader::placeText() const {
  if (!namePlace_) return "";
  const std::string source =
      placeSource_.empty() ? "the control file" : "the " + placeSource_;
  char text[700];
  if (!placeAtEnd_) {
    std::snprintf(text, sizeof text, "Reading stopped at line %d of %s.", place_.wordLine,
                  source.c_str());
  } else if (place_.wordLine > 0) {
    std::snprintf(text, sizeof text, "Reading stopped at the end of %s, after line %d.",
                  source.c_str(), place_.wordLine);
  } else {
    std::snprintf(text, sizeof text, "Reading stopped at the end of %s, which holds no word.",
                  source.c_str());
  }
  return text;
}

void InputReader::warn(const std::string& sentences) {
  const std::string text = warningParagraph(sentences);
  io_.console->put(text);
  io_.console->put("\n");
  pendingWarnings_.push_back(text);
}

void InputReader::listWarnings() {
  for (const std::string& text : pendingWarnings_) io_.warnings.write(*io_.listingFile, text);
  pendingWarnings_.clear();
}

}  // namespace varnik
