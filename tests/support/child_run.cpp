/*
 * Runs the program in a forked child whose console is a pipe back to the test. Both factories go
 * through started(), which makes the pipe, forks, prepares the child and runs a body that either
 * executes the binary or calls the program directly. The parent then reads the console with
 * readUntil() or finish(), and finish() also reaps the child. The destructor cleans up a run that
 * was never finished.
 */
#include "support/child_run.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/program.h"
#include "platform/platform.h"

namespace varnik::testing {

namespace {

// The console of an in-process child: unbuffered, so every text waits for the pipe.
class DescriptorOutput : public TextOutput {
public:
  explicit DescriptorOutput(int descriptor) : descriptor_(descriptor) {}
  void write(const char* data, std::size_t size) override {
    // A write to a pipe may take only part of the data, so the rest is offered again until all is
    // gone or a write fails.
    while (size > 0) {
      ssize_t written = ::write(descriptor_, data, size);
      if (written <= 0) return;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }

private:
  int descriptor_;
};

// Set in the child after the fork, so the test process keeps its own value.
long long childClock = 0;
long long fixedChildClock() { return childClock; }

// A pipe of one page (the least the system allows).
void makeConsolePipe(int descriptors[2]) {
  if (::pipe(descriptors) != 0) throw std::runtime_error("pipe");
  if (::fcntl(descriptors[1], F_SETPIPE_SZ, 4096) < 0) throw std::runtime_error("F_SETPIPE_SZ");
}

void prepareChild(const ChildOptions& options, int consoleWrite) {
  // Handlers survive a fork and ignored signals survive an exec too, so the child starts from the
  // defaults whatever the test process had set.
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(signalNumber, SIG_DFL);
  ::dup2(consoleWrite, STDOUT_FILENO);
  ::dup2(consoleWrite, STDERR_FILENO);
  int nothing = ::open("/dev/null", O_RDONLY);
  ::dup2(nothing, STDIN_FILENO);
  if (options.fileSizeLimit >= 0) {
    struct rlimit limit;
    // Soft and hard limit are equal, so an unprivileged run cannot raise its limit again.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.fileSizeLimit);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // AddressSanitizer keeps freed memory for a while; the child's peak memory is then
  // the program's own in a sanitizer build too.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string sanitizerOptions =
      (sanitizer != nullptr && *sanitizer != '\0' ? std::string(sanitizer) + ":" : std::string()) +
      "quarantine_size_mb=0";
  ::setenv("ASAN_OPTIONS", sanitizerOptions.c_str(), 1);
  if (options.unprivileged && ::geteuid() == 0) {
    // Groups go first and the user last, because after setuid the process no longer has the right
    // to change its groups. Status 126 marks a failed preparation, apart from the 127 of a body
    // that returned.
    constexpr id_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
  }
  if (::chdir(options.folder.c_str()) != 0) ::_exit(126);
  if (options.depth == 0) return;
  const std::string name(200, 'd');
  // Each level is made and entered by its short relative name, since the full path would outgrow
  // the system's limit: 21 levels of 201 characters are already 4221.
  for (int level = 0; level < options.depth; ++level) {
    if (::mkdir(name.c_str(), 0755) != 0 || ::chdir(name.c_str()) != 0) ::_exit(126);
  }
  int control = ::open("run.inp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (control < 0 || ::write(control, options.controlText.data(), options.controlText.size()) !=
                         static_cast<ssize_t>(options.controlText.size())) {
    ::_exit(126);
  }
  ::close(control);
}

}  // namespace

ChildRun ChildRun::started(const ChildOptions& options,
                           const std::function<void(int consoleWrite)>& body) {
  int descriptors[2];
  makeConsolePipe(descriptors);
  // Closed before the fork, so neither process holds a read end and the child's first console
  // write already meets a broken pipe.
  if (options.consoleClosed) ::close(descriptors[0]);
  ChildRun run;
  run.pid_ = ::fork();
  if (run.pid_ == 0) {
    prepareChild(options, descriptors[1]);
    body(descriptors[1]);
    ::_exit(127);
  }
  ::close(descriptors[1]);
  // The parent has given up its write end by now; while it held one, reading would never reach the
  // end of the console.
  run.console_fd_ = options.consoleClosed ? -1 : descriptors[0];
  return run;
}

ChildRun ChildRun::executable(const ChildOptions& options) {
  return started(options, [&options](int) {
    std::vector<char*> argv;
    std::string program = VARNIK_EXECUTABLE;
    argv.push_back(&program[0]);
    // execv takes pointers to mutable characters, so the arguments are copied, and the copies must
    // not move once their addresses are in argv.
    std::vector<std::string> arguments = options.arguments;
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
  });
}

ChildRun ChildRun::inProcess(const ChildOptions& options, long long clock) {
  return started(options, [&options, clock](int consoleWrite) {
    DescriptorOutput console(consoleWrite);
    StringInput input("");
    DiskFileSystem files;
    childClock = clock;
    Platform platform{console, input, files, &fixedChildClock};
    ::_exit(runProgram(options.arguments, platform));
  });
}

ChildRun::ChildRun(ChildRun&& other) noexcept
    : pid_(other.pid_),
      console_fd_(other.console_fd_),
      console_(std::move(other.console_)),
      peakMemory_(other.peakMemory_) {
  // The moved-from object must neither kill the child nor close the descriptor when it is
  // destroyed.
  other.pid_ = -1;
  other.console_fd_ = -1;
}

ChildRun::~ChildRun() {
  // The guard matters beyond skipping a finished run: kill with -1 would signal every process the
  // test may reach.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (console_fd_ >= 0) ::close(console_fd_);
}

bool ChildRun::readUntil(const std::string& text) {
  // The search covers everything read so far, so text that has already appeared returns at once
  // without reading.
  while (console_.find(text) == std::string::npos) {
    char c;
    if (console_fd_ < 0 || ::read(console_fd_, &c, 1) != 1) return false;
    console_.push_back(c);
  }
  return true;
}

void ChildRun::signal(int signalNumber) { ::kill(pid_, signalNumber); }

int ChildRun::finish() {
  if (console_fd_ >= 0) {
    char buffer[4096];
    ssize_t size;
    // The console is drained before the wait, because a child blocked on a full pipe would never
    // end.
    while ((size = ::read(console_fd_, buffer, sizeof buffer)) > 0) {
      console_.append(buffer, static_cast<std::size_t>(size));
    }
    ::close(console_fd_);
    console_fd_ = -1;
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid_, &status, 0, &usage);
  // Linux reports ru_maxrss in units of 1024 bytes.
  peakMemory_ = static_cast<long long>(usage.ru_maxrss) * 1024;
  pid_ = -1;
  return status;
}

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace varnik::testing
