// Files held in memory, for running the whole program in-process on made-up input.
// An output file takes its name only when published, as on disk, and a file can be
// made to fail once a given number of bytes has been written to it.
#pragma once

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace varnik {

class MemoryFileSystem : public FileSystem {
public:
  void add(const std::string& name, std::string content) { files_[normal(name)] = std::move(content); }
  const std::map<std::string, std::string>& files() const { return files_; }

  // Writes to the output file of this name fail (with error) once more than `capacity`
  // bytes would have been written to it, as on a full disk.
  void failWrites(const std::string& name, std::size_t capacity, int error = ENOSPC) {
    failures_[normal(name)] = Failure{capacity, error};
  }

  std::unique_ptr<TextInput> openRead(const std::string& name) override {
    auto found = files_.find(normal(name));
    if (found == files_.end()) return nullptr;
    return std::make_unique<StringInput>(found->second);
  }

  std::unique_ptr<OutputFile> openWrite(const std::string& name) override {
    if (name.empty()) return nullptr;
    auto failure = failures_.find(normal(name));
    return std::make_unique<Writer>(files_, normal(name),
                                    failure == failures_.end() ? Failure{} : failure->second);
  }

  bool sameFile(const std::string& first, const std::string& second) override {
    return normal(first) == normal(second);
  }

private:
  struct Failure {
    std::size_t capacity = std::string::npos;
    int error = 0;
  };

  class Writer : public OutputFile {
  public:
    Writer(std::map<std::string, std::string>& files, std::string name, Failure failure)
        : files_(files), name_(std::move(name)), failure_(failure) {}
    void write(const char* data, std::size_t size) override {
      if (error_ != 0) return;
      // Like a file of the system, a closed file takes nothing more.
      if (closed_) {
        error_ = EBADF;
        return;
      }
      if (size > failure_.capacity - content_.size()) {
        error_ = failure_.error;
        return;
      }
      content_.append(data, size);
    }
    int error() const override { return error_; }
    bool close() override {
      closed_ = true;
      return error_ == 0;
    }
    bool publish() override {
      close();
      if (error_ != 0) return false;
      files_[name_] = content_;
      return true;
    }

  private:
    std::map<std::string, std::string>& files_;
    std::string name_;
    Failure failure_;
    std::string content_;
    int error_ = 0;
    bool closed_ = false;
  };

  static std::string normal(const std::string& name) {
    return std::filesystem::path(name).lexically_normal().string();
  }

  std::map<std::string, std::string> files_;
  std::map<std::string, Failure> failures_;
};

}  // namespace varnik
