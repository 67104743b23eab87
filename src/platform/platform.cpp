#include "platform/platform.h"

#include <cstdarg>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace varnik {

bool TextInput::readLine(std::string& line) {
  line.clear();
  int c = get();
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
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
  va_copy(copy, args);
  int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(copy);
    return;
  }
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

FileOutput::~FileOutput() {
  if (owned_) {
    std::fclose(file_);
  } else {
    std::fflush(file_);
  }
}

void FileOutput::write(const char* data, std::size_t size) { std::fwrite(data, 1, size, file_); }

std::string DiskFileSystem::resolve(const std::string& name) const {
  if (base_.empty() || name.empty() || name[0] == '/') return name;
  return base_ + "/" + name;
}

std::unique_ptr<TextInput> DiskFileSystem::openRead(const std::string& name) {
  std::error_code error;
  // Folders open "successfully" with fopen on Linux and then fail on every read.
  if (std::filesystem::is_directory(resolve(name), error)) return nullptr;
  std::FILE* file = std::fopen(resolve(name).c_str(), "r");
  if (file == nullptr) return nullptr;
  return std::make_unique<FileInput>(file);
}

std::unique_ptr<TextOutput> DiskFileSystem::openWrite(const std::string& name) {
  std::FILE* file = std::fopen(resolve(name).c_str(), "w");
  if (file == nullptr) return nullptr;
  return std::make_unique<FileOutput>(file);
}

bool DiskFileSystem::canWrite(const std::string& name) {
  std::error_code error;
  if (std::filesystem::is_directory(resolve(name), error)) return false;
  std::FILE* file = std::fopen(resolve(name).c_str(), "a");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

bool DiskFileSystem::sameFile(const std::string& first, const std::string& second) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path one = resolve(first);
  fs::path two = resolve(second);
  // Existing files: the same file (links included). Otherwise two spellings of one path.
  if (fs::exists(one, error) && fs::exists(two, error)) {
    bool same = fs::equivalent(one, two, error);
    return !error && same;
  }
  fs::path canonicalOne = fs::weakly_canonical(one, error);
  if (error) return false;
  fs::path canonicalTwo = fs::weakly_canonical(two, error);
  if (error) return false;
  return canonicalOne == canonicalTwo;
}

long long systemClock() { return static_cast<long long>(std::time(nullptr)); }

}  // namespace varnik
