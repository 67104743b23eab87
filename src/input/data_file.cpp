/*
 * Compares the words a data file holds with those taken: finish() turns a surplus into a warning,
 * endedEarlyText() turns a shortage into text for the caller's error.
 */
#include "input/data_file.h"

#include "input/control_reader.h"

namespace varnik {

namespace {

// "The item-parameter file NAME", from the reader's "the item-parameter file NAME".
std::string capitalizedSource(const InputReader& reader) {
  std::string file = reader.sourceText();
  file[0] = 'T';
  return file;
}

}  // namespace

void DataFileScope::finish(const std::string& owner, const std::string& taken,
                           const std::string& advice) {
  if (!open_) return;
  // Taken before countWordsLeft, which advances the same counter: with 8 values taken from a file
  // of 10, read stays 8 and left is 2.
  const long long read = reader_.position().words;
  const long long left = countWordsLeft(reader_);
  if (left > 0) {
    reader_.warn(capitalizedSource(reader_) + " " + owner + " holds " + std::to_string(left) +
                 (left == 1 ? " more value" : " more values") + " after the " +
                 std::to_string(read) + " that were read: " + taken +
                 ". The rest of the file was not read; " + advice + ".");
  }
  // Closed only after the warning, which needs the data file's name from the reader.
  close();
}

std::string DataFileScope::endedEarlyText(const std::string& taken) const {
  if (!open_ || !reader_.lastReadMetTheEnd()) return "";
  const long long held = reader_.position().words;
  return "\n" + capitalizedSource(reader_) + " holds " + std::to_string(held) +
         (held == 1 ? " value, but " : " values, but ") + taken + ".";
}

}  // namespace varnik
