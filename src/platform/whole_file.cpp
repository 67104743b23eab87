/*
 * Opens an output file and writes its content in one call; writeWholeFile also closes and
 * publishes it.
 */
#include "platform/whole_file.h"

namespace varnik {

std::unique_ptr<OutputFile> outputFileWith(FileSystem& files, const std::string& name,
                                           const std::string& content) {
  std::unique_ptr<OutputFile> file = files.openWrite(name);
  if (file) file->put(content);
  return file;
}

bool writeWholeFile(FileSystem& files, const std::string& name, const std::string& content) {
  std::unique_ptr<OutputFile> file = outputFileWith(files, name, content);
  // The order matters: publish() runs only after a close() that succeeded.
  return file && file->close() && file->publish();
}

}  // namespace varnik
