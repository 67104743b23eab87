/*
 * Text collects in memory until commit() switches, once and for good, to the wrapped file;
 * closing, syncing and publishing commit first, so they act on the whole text.
 */
#include "platform/listing_file.h"

namespace varnik {

void DeferredListing::write(const char* data, std::size_t size) {
  if (committed_) {
    file_->write(data, size);
  } else {
    pending_.append(data, size);
  }
}

void DeferredListing::flush() {
  if (committed_) file_->flush();
}

void DeferredListing::commit() {
  if (committed_) return;
  committed_ = true;
  file_->write(pending_.data(), pending_.size());
  pending_.clear();
  // clear() alone may keep the capacity, and nothing is appended here again.
  pending_.shrink_to_fit();
}

bool DeferredListing::close() {
  commit();
  return file_->close();
}

bool DeferredListing::sync() {
  commit();
  return file_->sync();
}

bool DeferredListing::canPublish() {
  commit();
  return file_->canPublish();
}

bool DeferredListing::publish() {
  commit();
  return file_->publish();
}

}  // namespace varnik
