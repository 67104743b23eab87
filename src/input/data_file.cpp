#include "input/data_file.h"

#include "input/control_reader.h"

namespace varnik {

void DataFileScope::finish(const std::string& owner, const std::string& taken,
                           const std::string& advice) {
  if (!open_) return;
  const long long read = reader_.position().words;
  const long long left = countWordsLeft(reader_);
  if (left > 0) {
    std::string file = reader_.sourceText();  // "the item-parameter file NAME"
    file[0] = 'T';
    reader_.warn(file + " " + owner + " holds " + std::to_string(left) +
                 (left == 1 ? " more value" : " more values") + " after the " +
                 std::to_string(read) + " that were read: " + taken +
                 ". The rest of the file was not read; " + advice + ".");
  }
  close();
}

}  // namespace varnik
