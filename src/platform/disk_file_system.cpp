// Files on disk through the system's calls: output files replaced by rename, names
// compared by what they resolve to, and the clean-up of temporary files on a signal.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/platform.h"

namespace varnik {

namespace {

// ---- Temporary names to remove on a signal ----
//
// The handler may only use async-signal-safe calls: the names live in fixed
// buffers, each with the descriptor of its folder (so the file is found wherever
// the folder has gone), and a slot counts only once its name is complete.
constexpr int kTemporarySlots = 32;
constexpr std::size_t kTemporaryNameSize = 4096;
char temporaryNames[kTemporarySlots][kTemporaryNameSize];
int temporaryFolders[kTemporarySlots];
volatile std::sig_atomic_t temporaryInUse[kTemporarySlots];

int registerTemporary(int folder, const std::string& name) {
  if (name.size() >= kTemporaryNameSize) return -1;
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    if (temporaryInUse[slot] != 0) continue;
    std::memcpy(temporaryNames[slot], name.c_str(), name.size() + 1);
    temporaryFolders[slot] = folder;
    temporaryInUse[slot] = 1;
    return slot;
  }
  return -1;
}

void unregisterTemporary(int slot) {
  if (slot >= 0) temporaryInUse[slot] = 0;
}

extern "C" void removeTemporariesAndStop(int signalNumber) {
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    if (temporaryInUse[slot] != 0) ::unlinkat(temporaryFolders[slot], temporaryNames[slot], 0);
  }
  // The handler was installed with SA_RESETHAND: once it returns, the signal, raised
  // again, ends the process as it would have without the handler.
  ::raise(signalNumber);
}

// ---- Names ----

// The folder part of a name ("." for a bare name) and its last part.
std::string folderOf(const std::string& name) {
  std::size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

std::string lastPartOf(const std::string& name) {
  std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Where the symbolic link `link` leads, relative targets taken from the link's folder.
bool linkTarget(const std::string& link, std::string& target) {
  std::string buffer(4096, '\0');
  ssize_t size = ::readlink(link.c_str(), &buffer[0], buffer.size());
  if (size < 0 || static_cast<std::size_t>(size) >= buffer.size()) return false;
  buffer.resize(static_cast<std::size_t>(size));
  if (buffer.empty()) return false;
  target = buffer[0] == '/' ? buffer : folderOf(link) + "/" + buffer;
  return true;
}

// As many levels of links as the system follows.
constexpr int kMaxLinks = 40;

// ---- File identity ----

struct Identity {
  enum class Kind {
    Unknown,      // cannot be decided: counts as the same as anything
    Existing,     // device and inode of the file
    Missing,      // device and inode of its folder, and the last name
    Unreachable,  // its folder does not exist either: the normalised name
  };
  Kind kind = Kind::Unknown;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
  int error = 0;  // why an Unknown name cannot be decided
};

Identity unknown(int error) {
  Identity identity;
  identity.error = error != 0 ? error : ENOENT;
  return identity;
}

Identity identify(const std::string& name, int links = 0) {
  Identity identity;
  if (name.empty()) return unknown(ENOENT);
  if (links > kMaxLinks) return unknown(ELOOP);
  struct stat status;
  if (::stat(name.c_str(), &status) == 0) {
    identity.kind = Identity::Kind::Existing;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    return identity;
  }
  if (errno == ENOTDIR) {
    identity.kind = Identity::Kind::Unreachable;
    identity.name = std::filesystem::path(name).lexically_normal().string();
    return identity;
  }
  if (errno != ENOENT) return unknown(errno);
  // A dangling link stands for the file it would create.
  if (::lstat(name.c_str(), &status) == 0) {
    std::string target;
    if (!S_ISLNK(status.st_mode) || !linkTarget(name, target)) return unknown(EINVAL);
    return identify(target, links + 1);
  }
  if (errno != ENOENT) return unknown(errno);
  const std::string last = lastPartOf(name);
  if (!last.empty() && last != "." && last != "..") {
    const bool folderFound = ::stat(folderOf(name).c_str(), &status) == 0;
    if (folderFound && S_ISDIR(status.st_mode)) {
      identity.kind = Identity::Kind::Missing;
      identity.device = status.st_dev;
      identity.inode = status.st_ino;
      identity.name = last;
      return identity;
    }
    if (!folderFound && errno != ENOENT && errno != ENOTDIR) return unknown(errno);
  }
  identity.kind = Identity::Kind::Unreachable;
  identity.name = std::filesystem::path(name).lexically_normal().string();
  return identity;
}

// ---- Output files ----

int errorOr(int fallback) { return errno != 0 ? errno : fallback; }

// Writes through its own buffer to a descriptor. A temporary file is renamed over its
// target when published; a file written in place is only closed.
class DiskOutputFile : public OutputFile {
public:
  // Temporary file `temporary` in the folder held open as `folder` (the one named
  // folderPath when the file was made), replacing `target` in it when published.
  DiskOutputFile(int descriptor, int folder, std::string folderPath, std::string temporary,
                 std::string target)
      : descriptor_(descriptor),
        folder_(folder),
        folderPath_(std::move(folderPath)),
        temporary_(std::move(temporary)),
        target_(std::move(target)) {
    slot_ = registerTemporary(folder_, temporary_);
  }
  // Written in place; a regular file is emptied by the first write or the close.
  DiskOutputFile(int descriptor, bool emptyFirst) : descriptor_(descriptor), emptyFirst_(emptyFirst) {}

  ~DiskOutputFile() override {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!temporary_.empty() && !published_) ::unlinkat(folder_, temporary_.c_str(), 0);
    unregisterTemporary(slot_);
    if (folder_ >= 0) ::close(folder_);
  }

  void write(const char* data, std::size_t size) override {
    if (error_ != 0) return;
    if (descriptor_ < 0) {
      error_ = EBADF;
      return;
    }
    buffer_.append(data, size);
    if (buffer_.size() >= kBufferSize) writeBuffer();
  }

  void flush() override { writeBuffer(); }
  int error() const override { return error_; }
  bool inPlace() const override { return temporary_.empty(); }

  bool sync() override {
    writeBuffer();
    if (error_ == 0 && descriptor_ >= 0 && !temporary_.empty() && ::fsync(descriptor_) != 0) {
      error_ = errorOr(EIO);
    }
    return error_ == 0;
  }

  bool close() override {
    if (descriptor_ < 0) return error_ == 0;
    writeBuffer();
    if (error_ == 0 && emptyFirst_ && ::ftruncate(descriptor_, 0) != 0) error_ = errorOr(EIO);
    // The data reaches the disk before the name does, so a crash of the machine
    // cannot leave the name on an empty file either.
    if (error_ == 0 && !temporary_.empty() && ::fsync(descriptor_) != 0) error_ = errorOr(EIO);
    if (::close(descriptor_) != 0 && errno != EINTR && error_ == 0) error_ = errorOr(EIO);
    descriptor_ = -1;
    return error_ == 0;
  }

  bool canPublish() override {
    if (error_ != 0) return false;
    if (temporary_.empty() || published_) return true;
    // The folder must still be the one of the name: a file renamed into a folder that
    // was moved away would not be where the user looks for it.
    struct stat atName;
    struct stat held;
    if (::stat(folderPath_.c_str(), &atName) != 0 || ::fstat(folder_, &held) != 0 ||
        atName.st_dev != held.st_dev || atName.st_ino != held.st_ino) {
      error_ = ENOENT;
      return false;
    }
    // Only a regular file, or no file, is ever replaced: a device or FIFO that took
    // the name meanwhile keeps it.
    struct stat status;
    if (::fstatat(folder_, target_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(status.st_mode)) {
      error_ = EEXIST;
      return false;
    }
    return true;
  }

  bool publish() override {
    if (!close() || !canPublish()) return false;
    if (temporary_.empty() || published_) return true;
    if (::renameat(folder_, temporary_.c_str(), folder_, target_.c_str()) != 0) {
      error_ = errorOr(EIO);
      return false;
    }
    published_ = true;
    unregisterTemporary(slot_);
    slot_ = -1;
    return true;
  }

private:
  static constexpr std::size_t kBufferSize = 1 << 16;

  void writeBuffer() {
    if (error_ != 0 || descriptor_ < 0) {
      buffer_.clear();
      return;
    }
    if (emptyFirst_ && !buffer_.empty()) {
      if (::ftruncate(descriptor_, 0) != 0) error_ = errorOr(EIO);
      emptyFirst_ = false;
    }
    std::size_t done = 0;
    while (error_ == 0 && done < buffer_.size()) {
      ssize_t written = ::write(descriptor_, buffer_.data() + done, buffer_.size() - done);
      if (written < 0) {
        if (errno != EINTR) error_ = errorOr(EIO);
      } else if (written == 0) {
        error_ = EIO;
      } else {
        done += static_cast<std::size_t>(written);
      }
    }
    buffer_.clear();
  }

  int descriptor_ = -1;
  int folder_ = -1;          // the folder of a temporary file, held open
  std::string folderPath_;   // its name when the file was made
  std::string temporary_;    // the temporary file's name in that folder
  std::string target_;       // the name it takes there
  bool emptyFirst_ = false;
  bool published_ = false;
  int slot_ = -1;
  int error_ = 0;
  std::string buffer_;
};

// Follows the links of the last part of `name` to the name of the file itself.
bool followLinks(std::string& name) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status;
    if (::lstat(name.c_str(), &status) != 0) return errno == ENOENT;
    if (!S_ISLNK(status.st_mode)) return true;
    std::string target;
    if (!linkTarget(name, target)) return false;
    name = target;
  }
  errno = ELOOP;
  return false;
}

std::atomic<unsigned> temporaryCounter{0};

// A new file in the folder held as `folder`, beside its target `last`, created with the
// permissions a new file gets; its name in `temporary`. -1 with errno set when the
// folder refuses it.
int createTemporary(int folder, const std::string& last, std::string& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string unique = std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++);
    temporary = "." + last + "." + unique + ".tmp";
    int descriptor = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == ENAMETOOLONG) {
      temporary = ".varnik-" + unique + ".tmp";
      descriptor = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

// Opens a FIFO for writing without blocking: a FIFO nobody reads would hold open()
// for ever. Waits up to kFifoReaderWaitSeconds for a reader, then gives up with ENXIO.
// Once open, writes block as usual, so a slow reader loses nothing.
int openFifo(const std::string& name, int flags) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kFifoReaderWaitSeconds);
  for (;;) {
    int descriptor = ::open(name.c_str(), flags | O_NONBLOCK);
    if (descriptor >= 0) {
      const int status = ::fcntl(descriptor, F_GETFL);
      if (status < 0 || ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return -1;
      }
      return descriptor;
    }
    if (errno != ENXIO) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = ENXIO;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Written in place: a device, FIFO or other special file, or a regular file that is not
// to be replaced (emptied first unless appended to).
std::unique_ptr<OutputFile> openInPlace(const std::string& name, bool regular, int& openError,
                                        int extraFlags = 0) {
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | extraFlags;
  struct stat status;
  const bool fifo = ::stat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
  int descriptor = fifo ? openFifo(name, flags) : ::open(name.c_str(), flags);
  if (descriptor < 0) {
    if (fifo && errno == ENXIO) openError = ENXIO;
    return nullptr;
  }
  return std::make_unique<DiskOutputFile>(descriptor, regular && (extraFlags & O_APPEND) == 0);
}

// ---- Names of open descriptors ----

bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// When `name` reaches an open descriptor through a link in /proc (/dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N): the descriptors folder
// ("/proc/PID/fd") and the descriptor's number. Such a link names the open file, not a
// path: its target text may even be a path of another file of that name.
bool descriptorBehind(const std::string& name, std::string& descriptors, int& number) {
  std::string current = name;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status;
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return false;
    const std::string folder = folderOf(current);
    struct statfs system;
    if (::statfs(folder.c_str(), &system) == 0 && system.f_type == PROC_SUPER_MAGIC) {
      char* real = ::realpath(folder.c_str(), nullptr);
      if (real == nullptr) return false;
      descriptors = real;
      std::free(real);
      const std::string last = lastPartOf(current);
      if (lastPartOf(descriptors) != "fd" || !allDigits(last)) return false;
      number = std::stoi(last);
      return true;
    }
    std::string target;
    if (!linkTarget(current, target)) return false;
    current = target;
  }
  return false;
}

// Another process's descriptor: whether it is in append mode, from its fdinfo record.
bool appendsAccordingToFdinfo(const std::string& descriptors, int number) {
  const std::string info = folderOf(descriptors) + "/fdinfo/" + std::to_string(number);
  std::FILE* file = std::fopen(info.c_str(), "r");
  if (file == nullptr) return false;
  char line[256];
  unsigned long flags = 0;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, file) != nullptr) {
    found = std::sscanf(line, "flags: %lo", &flags) == 1;
  }
  std::fclose(file);
  return found && (flags & O_APPEND) != 0;
}

// The file of an open descriptor, written where the descriptor writes. The program's
// own descriptor is duplicated: the writes share its place and its append mode, so a
// console appended to a file keeps the file's earlier content and the closing line
// follows. Another process's is opened anew, appending when that descriptor does.
std::unique_ptr<OutputFile> openDescriptor(const std::string& path, const std::string& descriptors,
                                           int number, int& openError) {
  if (lastPartOf(folderOf(descriptors)) == std::to_string(::getpid())) {
    const int flags = ::fcntl(number, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return nullptr;
    const int descriptor = ::fcntl(number, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) return nullptr;
    return std::make_unique<DiskOutputFile>(descriptor, false);
  }
  struct stat status;
  const bool regular = ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  const bool append = appendsAccordingToFdinfo(descriptors, number);
  return openInPlace(path, regular, openError, append ? O_APPEND : 0);
}

}  // namespace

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

std::unique_ptr<OutputFile> DiskFileSystem::openWrite(const std::string& name) {
  openWriteError_ = 0;
  const std::string path = resolve(name);
  if (path.empty()) return nullptr;
  std::string descriptors;
  int number = -1;
  if (descriptorBehind(path, descriptors, number)) {
    return openDescriptor(path, descriptors, number, openWriteError_);
  }
  struct stat status;
  const bool exists = ::stat(path.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return nullptr;
  if (exists && S_ISDIR(status.st_mode)) return nullptr;
  if (exists && !S_ISREG(status.st_mode)) return openInPlace(path, false, openWriteError_);
  if (exists && ::access(path.c_str(), W_OK) != 0) return nullptr;

  std::string target = path;
  if (!followLinks(target)) return nullptr;
  struct stat targetStatus;
  if (exists && (::stat(target.c_str(), &targetStatus) != 0 || targetStatus.st_dev != status.st_dev ||
                 targetStatus.st_ino != status.st_ino)) {
    // A name the system resolves otherwise than its links read: written where the
    // system puts it.
    return openInPlace(path, true, openWriteError_);
  }
  const std::string folderPath = folderOf(target);
  const int folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string temporary;
  const int descriptor = folder < 0 ? -1 : createTemporary(folder, lastPartOf(target), temporary);
  if (descriptor < 0) {
    const int reason = errno;
    if (folder >= 0) ::close(folder);
    // A folder that takes no new files, around a file that may be written: in place.
    if (exists && (reason == EACCES || reason == EPERM)) return openInPlace(path, true, openWriteError_);
    return nullptr;
  }
  if (exists) {
    // The new file keeps the permissions of the one it replaces, and its owner where
    // the system allows it (else the new file is the user's own).
    int ignored = ::fchown(descriptor, status.st_uid, status.st_gid);
    ignored = ::fchmod(descriptor, status.st_mode & 07777);
    static_cast<void>(ignored);
  }
  return std::make_unique<DiskOutputFile>(descriptor, folder, folderPath, temporary, lastPartOf(target));
}

bool DiskFileSystem::sameFile(const std::string& first, const std::string& second) {
  const Identity one = identify(resolve(first));
  const Identity two = identify(resolve(second));
  using Kind = Identity::Kind;
  if (one.kind == Kind::Unknown || two.kind == Kind::Unknown) return true;
  if (one.kind != two.kind) return false;
  switch (one.kind) {
    case Kind::Existing: return one.device == two.device && one.inode == two.inode;
    case Kind::Missing:
      return one.device == two.device && one.inode == two.inode && one.name == two.name;
    default: return one.name == two.name;
  }
}

int DiskFileSystem::unresolvable(const std::string& name) {
  const Identity identity = identify(resolve(name));
  return identity.kind == Identity::Kind::Unknown ? identity.error : 0;
}

void installSignalHandling() {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous;
    if (::sigaction(signalNumber, nullptr, &previous) != 0) continue;
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporariesAndStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signalNumber, &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace varnik
