/*
 * Supplies the line reading and text formatting shared by all streams, and the error keeping of
 * those over C streams. Text from put() and print() ends in the virtual write().
 */
#include "platform/platform.h"

#include <cerrno>
#include <cstdarg>
#include <ctime>
#include <vector>

namespace varnik {

bool TextInput::readLine(std::string& line) {
  line.clear();
  int c = get();
  // Only an end before any character counts as the end: a last line without a line end still
  // returns true.
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    if (line.size() > kMaxLineLength) break;
    c = get();
  }
  return true;
}

void TextOutput::put(const char* text) {
  std::size_t size = 0;
  while (text[size] != '\0') ++size;
  write(text, size);
}

void TextOutput::print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(copy, args);
  int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(copy);
    return;
  }
  // needed leaves out the closing zero: 511 characters fit in small, 512 take a vector of 513.
  if (static_cast<std::size_t>(needed) < sizeof small) {
    write(small, static_cast<std::size_t>(needed));
  } else {
    std::vector<char> large(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(large.data(), large.size(), format, copy);
    write(large.data(), static_cast<std::size_t>(needed));
  }
  va_end(copy);
}

FileInput::~FileInput() {
  if (owned_) std::fclose(file_);
}

void FileOutput::write(const char* data, std::size_t size) {
  if (error_ != 0) return;
  // EIO stands in when errno is 0, since a zero error_ would mean success.
  if (std::fwrite(data, 1, size, file_) != size) error_ = errno != 0 ? errno : EIO;
}

void FileOutput::flush() {
  if (error_ == 0 && std::fflush(file_) != 0) error_ = errno != 0 ? errno : EIO;
}

long long systemClock() { return static_cast<long long>(std::time(nullptr)); }

}  // namespace varnik
