// The program's only contact with the outside world: the console, named text
// files and the clock. The product uses the real ones; tests and the fuzzer hand
// the whole run other implementations, so it can run in-process.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#if defined(__GNUC__)
#define VARNIK_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VARNIK_PRINTF(fmt, args)
#endif

namespace varnik {

// A readable text stream, read one character at a time.
class TextInput {
public:
  virtual ~TextInput() = default;
  // Next character as an unsigned char value, or EOF at the end.
  virtual int get() = 0;
  // Back to the first character (the control file is re-read when it has no heading).
  virtual void rewind() = 0;
  // One line without its line end; false when the stream is at its end.
  bool readLine(std::string& line);
};

// A writable text stream. print() formats with the printf family.
class TextOutput {
public:
  virtual ~TextOutput() = default;
  virtual void write(const char* data, std::size_t size) = 0;
  virtual void flush() {}
  void put(const char* text);
  void put(const std::string& text) { write(text.data(), text.size()); }
  void print(const char* format, ...) VARNIK_PRINTF(2, 3);
};

// Opens files by name (in the current folder or by path).
class FileSystem {
public:
  virtual ~FileSystem() = default;
  // Null when the file cannot be opened.
  virtual std::unique_ptr<TextInput> openRead(const std::string& name) = 0;
  // Replaces an existing file; null when the file cannot be created.
  virtual std::unique_ptr<TextOutput> openWrite(const std::string& name) = 0;
  // True when the file can be written, without replacing what it holds (a missing
  // file is created empty).
  virtual bool canWrite(const std::string& name) = 0;
  // True when both names designate one existing file (a.inp and ./a.inp).
  virtual bool sameFile(const std::string& first, const std::string& second) = 0;
};

// Everything a run needs from outside, handed to runProgram.
struct Platform {
  TextOutput& console;
  TextInput& consoleInput;
  FileSystem& files;
  // Calendar time in seconds; the random stream is seeded from it.
  long long (*clock)() = nullptr;
  // Largest single allocation the checked allocators grant, in bytes.
  std::size_t allocationLimit = std::size_t(1) << 30;
  // The text of VARNIK_THREADS, or null when it is not set.
  const char* threadSetting = nullptr;
  // Threads a run uses when threadSetting is null or empty.
  int defaultThreads = 1;
};

// ---- Implementations over the C library's streams ----

class FileInput : public TextInput {
public:
  explicit FileInput(std::FILE* file, bool owned = true) : file_(file), owned_(owned) {}
  ~FileInput() override;
  int get() override { return std::fgetc(file_); }
  void rewind() override { std::rewind(file_); }

private:
  std::FILE* file_;
  bool owned_;
};

class FileOutput : public TextOutput {
public:
  explicit FileOutput(std::FILE* file, bool owned = true) : file_(file), owned_(owned) {}
  ~FileOutput() override;
  void write(const char* data, std::size_t size) override;
  void flush() override { std::fflush(file_); }

private:
  std::FILE* file_;
  bool owned_;
};

// Names are used as given (relative to the current folder); with a base folder,
// relative names are taken relative to it (tests run in their own folder).
class DiskFileSystem : public FileSystem {
public:
  explicit DiskFileSystem(std::string baseFolder = "") : base_(std::move(baseFolder)) {}
  std::unique_ptr<TextInput> openRead(const std::string& name) override;
  std::unique_ptr<TextOutput> openWrite(const std::string& name) override;
  bool canWrite(const std::string& name) override;
  bool sameFile(const std::string& first, const std::string& second) override;
  std::string resolve(const std::string& name) const;

private:
  std::string base_;
};

// In-memory streams for tests and the fuzzer.
class StringInput : public TextInput {
public:
  explicit StringInput(std::string text) : text_(std::move(text)) {}
  int get() override {
    return position_ < text_.size() ? static_cast<unsigned char>(text_[position_++]) : EOF;
  }
  void rewind() override { position_ = 0; }

private:
  std::string text_;
  std::size_t position_ = 0;
};

class StringOutput : public TextOutput {
public:
  void write(const char* data, std::size_t size) override { text_.append(data, size); }
  const std::string& text() const { return text_; }

private:
  std::string text_;
};

long long systemClock();

}  // namespace varnik
