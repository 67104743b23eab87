#include "input/data_file.h"

#include <filesystem>

#include "input/control_reader.h"

namespace varnik {

namespace {

// The folder of the control file when a relative name can be tried there as a second
// place; "" when the name is a full path or the control file lies in the current folder.
std::string secondFolder(const RunSettings& settings, const std::string& name) {
  namespace fs = std::filesystem;
  if (fs::path(name).is_absolute()) return "";
  const fs::path folder = fs::path(settings.io.controlFileName).parent_path().lexically_normal();
  if (folder.empty() || folder == ".") return "";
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

void DataFileScope::open(RunSettings& settings, const std::string& name,
                         const std::string& kind, const std::string& failText) {
  std::string path = name;
  std::unique_ptr<TextInput> file = settings.io.files->openRead(name);
  const std::string folder = secondFolder(settings, name);
  if (!file && !folder.empty()) {
    const std::string beside = (std::filesystem::path(folder) / name).string();
    file = settings.io.files->openRead(beside);
    if (file) path = beside;
  }
  // The listing is written only after every input file is read; one that names
  // an input file would replace it.
  if (settings.io.files->sameFile(settings.io.listingFileName, path)) {
    settings.io.inputFileNames.push_back(path);
    failRun(kSameInputOutputText);
  }
  if (!file) failRun(failText + foldersTried(name, folder));
  settings.io.inputFileNames.push_back(path);
  settings_ = &settings;
  file_ = std::move(file);
  previous_ = settings.controlFile;
  previousPosition_ = settings.reading.position;
  settings.controlFile = file_.get();
  settings.reading.position = SourcePosition{};
  skipByteOrderMark(settings);
  settings.dataFileDescription = kind + " " + name;
  name_ = name;
  kind_ = kind;
}

void DataFileScope::finish(const std::string& owner, const std::string& taken,
                           const std::string& advice) {
  if (!file_) return;
  RunSettings& settings = *settings_;
  const long long read = settings.reading.position.words;
  long long left = 0;
  std::string word;
  // Counted without recording a place: the reading of the file is over.
  const ReadingState kept = settings.reading;
  while (readWord(settings, word)) ++left;
  const SourcePosition end = settings.reading.position;
  settings.reading = kept;
  settings.reading.position = end;
  if (left > 0) {
    warnWhileReading(settings,
                     "The " + kind_ + " " + name_ + " " + owner + " holds " +
                         std::to_string(left) + (left == 1 ? " more value" : " more values") +
                         " after the " + std::to_string(read) + " that were read: " + taken +
                         ". The rest of the file was not read; " + advice + ".");
  }
  close();
}

void DataFileScope::close() {
  if (!file_) return;
  settings_->controlFile = previous_;
  settings_->reading.position = previousPosition_;
  settings_->dataFileDescription.clear();
  file_.reset();
}

}  // namespace varnik
