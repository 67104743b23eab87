// The listing is held in memory until the control file and every file it names
// have been read, and only then replaces the file of its name: a listing named
// like an item-parameter or grid file must not destroy that file before it is read.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace varnik {

class DeferredListing : public TextOutput {
public:
  DeferredListing(FileSystem& files, std::string name) : files_(files), name_(std::move(name)) {}

  void write(const char* data, std::size_t size) override;
  void flush() override;

  // Replaces the file with what was written so far; later writes go straight to
  // it. False when the file cannot be created.
  bool commit();
  bool committed() const { return file_ != nullptr; }

private:
  FileSystem& files_;
  std::string name_;
  std::string pending_;
  std::unique_ptr<TextOutput> file_;
};

}  // namespace varnik
