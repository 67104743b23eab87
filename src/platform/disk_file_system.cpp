// Files on disk through the system's calls: output files replaced by rename, names
// compared by what they resolve to, and the clean-up of temporary files on a signal.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace varnik {

namespace {

// ---- Temporary names to remove on a signal ----
//
// The handler may only use async-signal-safe calls: the names live in fixed
// buffers, and a slot counts only once its name is complete.
constexpr int kTemporarySlots = 16;
constexpr std::size_t kTemporaryNameSize = 4096;
char temporaryNames[kTemporarySlots][kTemporaryNameSize];
volatile std::sig_atomic_t temporaryInUse[kTemporarySlots];

int registerTemporary(const std::string& name) {
  if (name.size() >= kTemporaryNameSize) return -1;
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    if (temporaryInUse[slot] != 0) continue;
    std::memcpy(temporaryNames[slot], name.c_str(), name.size() + 1);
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
    if (temporaryInUse[slot] != 0) ::unlink(temporaryNames[slot]);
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
};

Identity identify(const std::string& name, int links = 0) {
  Identity identity;
  if (name.empty() || links > kMaxLinks) return identity;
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
  if (errno != ENOENT) return identity;
  // A dangling link stands for the file it would create.
  if (::lstat(name.c_str(), &status) == 0) {
    std::string target;
    if (!S_ISLNK(status.st_mode) || !linkTarget(name, target)) return identity;
    return identify(target, links + 1);
  }
  if (errno != ENOENT) return identity;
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
    if (!folderFound && errno != ENOENT && errno != ENOTDIR) return identity;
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
  // Temporary file at `temporary`, replacing `target` when published.
  DiskOutputFile(int descriptor, std::string temporary, std::string target)
      : descriptor_(descriptor), temporary_(std::move(temporary)), target_(std::move(target)) {
    slot_ = registerTemporary(temporary_);
  }
  // Written in place; a regular file is emptied by the first write or the close.
  DiskOutputFile(int descriptor, bool emptyFirst) : descriptor_(descriptor), emptyFirst_(emptyFirst) {}

  ~DiskOutputFile() override {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!temporary_.empty() && !published_) ::unlink(temporary_.c_str());
    unregisterTemporary(slot_);
  }

  void write(const char* data, std::size_t size) override {
    if (error_ != 0 || descriptor_ < 0) return;
    buffer_.append(data, size);
    if (buffer_.size() >= kBufferSize) writeBuffer();
  }

  void flush() override { writeBuffer(); }
  int error() const override { return error_; }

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

  bool publish() override {
    if (!close()) return false;
    if (temporary_.empty() || published_) return true;
    // Only a regular file, or no file, is ever replaced: a device or FIFO that took
    // the name meanwhile keeps it.
    struct stat status;
    if (::lstat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      error_ = EEXIST;
      return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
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
  std::string temporary_;
  std::string target_;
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

// A new file next to target, created with the permissions a new file gets; -1 with
// errno set when the folder refuses it.
int createTemporary(const std::string& target, std::string& temporary) {
  const std::string folder = folderOf(target);
  const std::string last = lastPartOf(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string unique = std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter++);
    temporary = folder + "/." + last + "." + unique + ".tmp";
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == ENAMETOOLONG) {
      temporary = folder + "/.varnik-" + unique + ".tmp";
      descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

std::unique_ptr<OutputFile> openInPlace(const std::string& name, bool regular) {
  int descriptor = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  return std::make_unique<DiskOutputFile>(descriptor, regular);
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
  const std::string path = resolve(name);
  if (path.empty()) return nullptr;
  struct stat status;
  const bool exists = ::stat(path.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return nullptr;
  if (exists && S_ISDIR(status.st_mode)) return nullptr;
  if (exists && !S_ISREG(status.st_mode)) return openInPlace(path, false);
  if (exists && ::access(path.c_str(), W_OK) != 0) return nullptr;

  std::string target = path;
  if (!followLinks(target)) return nullptr;
  struct stat targetStatus;
  if (exists && (::stat(target.c_str(), &targetStatus) != 0 || targetStatus.st_dev != status.st_dev ||
                 targetStatus.st_ino != status.st_ino)) {
    // A name the system resolves otherwise than its links read (such as /dev/stdout
    // on a file): written where the system puts it.
    return openInPlace(path, true);
  }
  std::string temporary;
  int descriptor = createTemporary(target, temporary);
  if (descriptor < 0) {
    // A folder that takes no new files, around a file that may be written: in place.
    if (exists && (errno == EACCES || errno == EPERM)) return openInPlace(path, true);
    return nullptr;
  }
  if (exists) {
    // The new file keeps the permissions of the one it replaces, and its owner where
    // the system allows it (else the new file is the user's own).
    int ignored = ::fchown(descriptor, status.st_uid, status.st_gid);
    ignored = ::fchmod(descriptor, status.st_mode & 07777);
    static_cast<void>(ignored);
  }
  return std::make_unique<DiskOutputFile>(descriptor, temporary, target);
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
