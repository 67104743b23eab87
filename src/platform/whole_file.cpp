#include "platform/whole_file.h"

namespace varnik {

bool writeWholeFile(FileSystem& files, const std::string& name, const std::string& content) {
  // PLACEHOLDER until the atomic output files land.
  std::unique_ptr<TextOutput> file = files.openWrite(name);
  if (!file) return false;
  file->put(content);
  return true;
}

}  // namespace varnik
