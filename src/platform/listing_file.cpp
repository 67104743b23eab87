#include "platform/listing_file.h"

namespace varnik {

void DeferredListing::write(const char* data, std::size_t size) {
  if (file_) {
    file_->write(data, size);
  } else {
    pending_.append(data, size);
  }
}

void DeferredListing::flush() {
  if (file_) file_->flush();
}

bool DeferredListing::commit() {
  if (file_) return true;
  file_ = files_.openWrite(name_);
  if (!file_) return false;
  file_->write(pending_.data(), pending_.size());
  pending_.clear();
  pending_.shrink_to_fit();
  return true;
}

}  // namespace varnik
