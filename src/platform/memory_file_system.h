// Files held in memory, for running the whole program in-process on made-up input.
#pragma once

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

  std::unique_ptr<TextInput> openRead(const std::string& name) override {
    auto found = files_.find(normal(name));
    if (found == files_.end()) return nullptr;
    return std::make_unique<StringInput>(found->second);
  }

  std::unique_ptr<TextOutput> openWrite(const std::string& name) override {
    if (name.empty()) return nullptr;
    std::string& content = files_[normal(name)];
    content.clear();
    return std::make_unique<Writer>(content);
  }

  bool canWrite(const std::string& name) override {
    if (name.empty()) return false;
    files_.emplace(normal(name), std::string());
    return true;
  }

  bool sameFile(const std::string& first, const std::string& second) override {
    return normal(first) == normal(second);
  }

private:
  class Writer : public TextOutput {
  public:
    explicit Writer(std::string& content) : content_(content) {}
    void write(const char* data, std::size_t size) override { content_.append(data, size); }

  private:
    std::string& content_;
  };

  static std::string normal(const std::string& name) {
    return std::filesystem::path(name).lexically_normal().string();
  }

  std::map<std::string, std::string> files_;
};

}  // namespace varnik
