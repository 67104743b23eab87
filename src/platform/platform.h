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

// Lines longer than this are not read whole: a file with no line end (a device
// that never ends) stops the reader instead of filling the memory.
constexpr std::size_t kMaxLineLength = 1000000;

// A readable text stream, read one character at a time. Characters handed back
// with unread() come first, so a reader can look ahead on a pipe, which cannot be
// rewound.
class TextInput {
public:
  virtual ~TextInput() = default;
  // Next character as an unsigned char value, or EOF at the end.
  int get() {
    if (unread_.empty()) return next();
    int c = static_cast<unsigned char>(unread_.back());
    unread_.pop_back();
    return c;
  }
  // Hands characters back: the next get() calls return them in their order.
  void unread(const std::string& characters) { unread_.append(characters.rbegin(), characters.rend()); }
  // One line without its line end; false when the stream is at its end. A line longer
  // than kMaxLineLength comes as its first kMaxLineLength + 1 characters.
  bool readLine(std::string& line);

protected:
  virtual int next() = 0;

private:
  std::string unread_;  // in reverse order
};

// A writable text stream. print() formats with the printf family. A stream that
// fails keeps the reason of its first failure and ignores later writes; whoever
// owns it decides whether that ends the run (the console's failures never do).
class TextOutput {
public:
  virtual ~TextOutput() = default;
  virtual void write(const char* data, std::size_t size) = 0;
  virtual void flush() {}
  // The system's error number of the first failed write or flush; 0 while all succeeded.
  virtual int error() const { return 0; }
  void put(const char* text);
  void put(const std::string& text) { write(text.data(), text.size()); }
  void print(const char* format, ...) VARNIK_PRINTF(2, 3);
};

// The console as a run writes to it: it remembers the last character written, so the
// run can end what it wrote with a line end and the shell's prompt starts on a line of
// its own.
class ConsoleOutput : public TextOutput {
public:
  explicit ConsoleOutput(TextOutput& console) : console_(console) {}
  void write(const char* data, std::size_t size) override {
    if (size == 0) return;
    console_.write(data, size);
    lastCharacter_ = data[size - 1];
  }
  void flush() override { console_.flush(); }
  int error() const override { return console_.error(); }
  // Puts a line end unless nothing was written or the last text ended with one.
  void endLine() {
    if (lastCharacter_ != '\0' && lastCharacter_ != '\n') write("\n", 1);
  }

private:
  TextOutput& console_;
  char lastCharacter_ = '\0';
};

// An output file under construction. What is written reaches the file's name only
// when the run has completed it: close() ends the writing, publish() then puts the
// file in place of the previous one in one step. Destroyed unpublished, it leaves
// the previous file as it was. Like a file of the system, it refuses writes once
// closed (error() becomes EBADF).
class OutputFile : public TextOutput {
public:
  // Flushes and closes; false (and error() set) when that fails. Idempotent.
  virtual bool close() = 0;
  // After close(): the new file takes the name. False (and error() set) on failure.
  virtual bool publish() = 0;
  // Everything written so far has reached the file, to the disk, and the file stays
  // open for more; false (and error() set) when that fails.
  virtual bool sync() {
    flush();
    return error() == 0;
  }
  // False (and error() set) when publish() would find the place of the name gone (its
  // folder moved or removed) or taken by a device or FIFO, so that a run can stop before
  // it puts any file in place. The file stays open.
  virtual bool canPublish() { return error() == 0; }
  // Written where the name is (a device, a FIFO, a descriptor) instead of replacing the
  // file of the name: what is written is there at once, and publish() does nothing.
  virtual bool inPlace() const { return false; }
};

// Opens files by name (in the current folder or by path).
class FileSystem {
public:
  virtual ~FileSystem() = default;
  // Null when the file cannot be opened.
  virtual std::unique_ptr<TextInput> openRead(const std::string& name) = 0;
  // A new file for the name; null when it cannot be created (or the name is a
  // folder). The file of that name keeps its content until publish().
  virtual std::unique_ptr<OutputFile> openWrite(const std::string& name) = 0;
  // True when both names may designate one file (a.inp and ./a.inp, a link and its
  // target), also when either name cannot be resolved.
  virtual bool sameFile(const std::string& first, const std::string& second) = 0;
  // Why a name cannot be resolved to a file or to the place of one (EACCES for a folder
  // on its way that cannot be searched, ELOOP, ENAMETOOLONG); 0 when it can.
  virtual int unresolvable(const std::string& /*name*/) { return 0; }
  // Why the last openWrite() that returned null failed: ENXIO for a FIFO that no program
  // opened for reading within kFifoReaderWaitSeconds, else 0.
  virtual int openWriteError() const { return 0; }
};

// How long an output file on a FIFO waits for a program to read it.
constexpr int kFifoReaderWaitSeconds = 5;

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
  // The text of VARNIK_CURVE_MEMORY, or null when it is not set.
  const char* curveMemorySetting = nullptr;
  // Physical memory in bytes, 0 when unknown (the kept curves' budget follows it).
  std::size_t physicalMemory = 0;
  // The console is a terminal: long stages show a progress line in place of their lines.
  bool consoleIsTerminal = false;
  // A steady clock in seconds for the progress line's rate; null: none shown.
  double (*steadySeconds)() = nullptr;
};

// ---- Implementations over the C library's streams ----

class FileInput : public TextInput {
public:
  explicit FileInput(std::FILE* file, bool owned = true) : file_(file), owned_(owned) {}
  ~FileInput() override;

protected:
  int next() override { return std::fgetc(file_); }

private:
  std::FILE* file_;
  bool owned_;
};

// A stream the program does not own (the console): failures are kept in error()
// and otherwise ignored.
class FileOutput : public TextOutput {
public:
  explicit FileOutput(std::FILE* file) : file_(file) {}
  ~FileOutput() override { flush(); }
  void write(const char* data, std::size_t size) override;
  void flush() override;
  int error() const override { return error_; }

private:
  std::FILE* file_;
  int error_ = 0;
};

// Names are used as given (relative to the current folder); with a base folder,
// relative names are taken relative to it (tests run in their own folder).
//
// Output files are written under a temporary name in the folder of their target
// and renamed over it when published. A name that is a symbolic link replaces the
// file it leads to (the link stays); a device, FIFO or other special file is
// written in place and never renamed over.
//
// A name that stands for an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N:
// links in /proc, which name no path) writes where the descriptor writes, in append
// mode when it is in append mode. A FIFO is opened without blocking and waits at most
// kFifoReaderWaitSeconds for a reader. The folder of a temporary file is held open, so
// the temporary file is removed wherever the folder is moved meanwhile, and a file
// whose folder is no longer at its name is not published.
class DiskFileSystem : public FileSystem {
public:
  explicit DiskFileSystem(std::string baseFolder = "") : base_(std::move(baseFolder)) {}
  std::unique_ptr<TextInput> openRead(const std::string& name) override;
  std::unique_ptr<OutputFile> openWrite(const std::string& name) override;
  bool sameFile(const std::string& first, const std::string& second) override;
  int unresolvable(const std::string& name) override;
  int openWriteError() const override { return openWriteError_; }
  std::string resolve(const std::string& name) const;

private:
  std::string base_;
  int openWriteError_ = 0;
};

// Removes the temporary files of unpublished outputs when the process receives
// SIGINT, SIGTERM or SIGHUP, then ends it by that signal as before; the files of
// the names stay as they were. SIGPIPE and SIGXFSZ are ignored, so a console that
// stops reading or a file-size limit is an error of a write, not the end of the
// process. Called once by the program's main().
void installSignalHandling();

// In-memory streams for tests and the fuzzer.
class StringInput : public TextInput {
public:
  explicit StringInput(std::string text) : text_(std::move(text)) {}

protected:
  int next() override {
    return position_ < text_.size() ? static_cast<unsigned char>(text_[position_++]) : EOF;
  }

private:
  std::string text_;
  std::size_t position_ = 0;
};

// Text kept in memory; as an output file it is complete once written.
class StringOutput : public OutputFile {
public:
  void write(const char* data, std::size_t size) override { text_.append(data, size); }
  bool close() override { return true; }
  bool publish() override { return true; }
  bool inPlace() const override { return true; }
  const std::string& text() const { return text_; }

private:
  std::string text_;
};

long long systemClock();

}  // namespace varnik
