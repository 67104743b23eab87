// The listing is held in memory until the control file and every file it names
// have been read, and only then goes to its file: a listing on a device or FIFO
// named like an input file must not be written before that file is read. The file
// itself is opened once, at the start, so a FIFO's reader sees one writer only.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace varnik {

class DeferredListing : public OutputFile {
public:
  explicit DeferredListing(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}

  void write(const char* data, std::size_t size) override;
  void flush() override;
  int error() const override { return file_->error(); }
  // All write what was held back first.
  bool close() override;
  bool publish() override;
  bool sync() override;
  bool canPublish() override;
  bool inPlace() const override { return file_->inPlace(); }

  // Writes what was held back; later writes go straight to the file.
  void commit();
  bool committed() const { return committed_; }

private:
  std::unique_ptr<OutputFile> file_;
  std::string pending_;
  bool committed_ = false;
};

}  // namespace varnik
