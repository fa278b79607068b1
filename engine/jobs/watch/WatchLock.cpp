#include "pictavel/WatchLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pictavel {
namespace {

// A folder only this user may enter: anyone else could otherwise plant a
// lock file (or a link) and keep us from watching.
bool IsPrivateFolderOfOurs(const std::filesystem::path& folder) {
  struct stat status {};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
         (status.st_mode & 077) == 0;
}

long ReadHolder(int descriptor) {
  char text[32] = {};
  const ssize_t length = ::pread(descriptor, text, sizeof text - 1, 0);
  if (length <= 0) return 0;
  return std::strtol(text, nullptr, 10);
}

// The folder's device and inode, and its birth time where the file system
// keeps one: a folder made where a removed one was may get the same inode
// while the old folder's watcher still holds its lock.
std::string FolderIdentity(const std::filesystem::path& folder, const struct stat& status) {
  std::string identity = std::to_string(status.st_dev);
  identity.append("-").append(std::to_string(status.st_ino));
  struct statx extended {};
  if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME) != 0) {
    identity.append("-").append(std::to_string(extended.stx_btime.tv_sec));
    identity.append(".").append(std::to_string(extended.stx_btime.tv_nsec));
  }
  return identity;
}

}  // namespace

std::filesystem::path WatchLock::RuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    if (IsPrivateFolderOfOurs(runtime)) return runtime;
  }
  const std::filesystem::path fallback = "/tmp/pictavel-" + std::to_string(::getuid());
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolderOfOurs(fallback) ? fallback : std::filesystem::path();
}

std::unique_ptr<WatchLock> WatchLock::Acquire(const std::filesystem::path& folder, std::string* problem,
                                              long* holder) {
  if (holder) *holder = 0;
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    *problem = "cannot watch " + folder.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  const std::filesystem::path runtime = RuntimeFolder();
  if (runtime.empty()) {
    *problem = "no private runtime folder for the watch lock (XDG_RUNTIME_DIR or /tmp/pictavel-" +
               std::to_string(::getuid()) + ")";
    return nullptr;
  }
  const std::filesystem::path file = runtime / ("pictavel-watch-" + FolderIdentity(folder, status) + ".lock");
  const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    *problem = "cannot make the watch lock " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    const long pid = error == EWOULDBLOCK ? ReadHolder(descriptor) : 0;
    ::close(descriptor);
    if (holder) *holder = pid;
    if (error != EWOULDBLOCK) {
      *problem = "cannot lock " + file.string() + ": " + std::strerror(error);
    } else if (pid > 0) {
      *problem = folder.string() + " is already watched by process " + std::to_string(pid);
    } else {
      *problem = folder.string() + " is already watched by another process";
    }
    return nullptr;
  }
  // The holder's id for whoever is refused next. The file is never removed:
  // removing it would let a third process lock a new file of the same name
  // while a second still holds the old one.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(descriptor, 0) != 0 || ::pwrite(descriptor, pid.data(), pid.size(), 0) < 0) {
    // The lock holds all the same; only the refusal's wording loses the id.
  }
  return std::unique_ptr<WatchLock>(new WatchLock(descriptor));
}

WatchLock::~WatchLock() { ::close(descriptor_); }

}  // namespace pictavel
