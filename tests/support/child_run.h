// A run of the program in a process of its own, for faults that a run in-process
// cannot meet: signals, a console whose reader is gone, a file-size limit, two runs
// at once. The console goes to a pipe of one page that the test reads as it
// chooses; a run whose console is not read stops at its next console write once the
// pipe is full, which holds it in the middle of its work until the test reads on.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace varnik::testing {

struct ChildOptions {
  std::string folder;                   // the run's current folder
  std::vector<std::string> arguments;   // after the program name
  long long fileSizeLimit = -1;         // bytes a file may grow to (RLIMIT_FSIZE); -1: none
  bool consoleClosed = false;           // the console's reader is gone before the run starts
  // With a depth, the run starts in a chain of that many folders of 200 characters below
  // folder (deeper than a path can name), with controlText as its run.inp.
  int depth = 0;
  std::string controlText = "";
  // Started by root, the run is the user nobody's, so that permissions hold for it.
  bool unprivileged = false;
};

class ChildRun {
public:
  // The real executable, started by fork and exec.
  static ChildRun executable(const ChildOptions& options);
  // runProgram in a forked copy of the test process, on the real file system, with
  // the clock fixed (as runProgramIn).
  static ChildRun inProcess(const ChildOptions& options, long long clock = 1000000000LL);

  ChildRun(ChildRun&& other) noexcept;
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;
  ~ChildRun();  // a run still going is killed

  // Reads the console a byte at a time until it holds text; false when it ends first.
  // Reading no further than that leaves the pipe almost full.
  bool readUntil(const std::string& text);
  void signal(int signalNumber);
  // Reads the console to its end and returns the wait status of the process.
  int finish();
  const std::string& console() const { return console_; }
  // The largest resident memory of the ended process, in bytes.
  long long peakMemory() const { return peakMemory_; }

private:
  ChildRun() = default;
  // Forks; the child, prepared as the options say, runs body with the write end of its
  // console pipe and ends with 127 if body returns (an exec that failed).
  static ChildRun started(const ChildOptions& options,
                          const std::function<void(int consoleWrite)>& body);
  int pid_ = -1;
  int console_fd_ = -1;
  std::string console_;
  long long peakMemory_ = 0;
};

// The names in folder, hidden ones included, sorted.
std::vector<std::string> folderNames(const std::string& folder);

}  // namespace varnik::testing
