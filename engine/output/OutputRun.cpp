/*
 * Keeps output folders open by descriptor during a run and checks that a registered path still
 * leads to the folder first opened. Hold registers a folder under its normalised path; Folder
 * hands it back after that check, or opens one afresh for an unregistered path. The first failure
 * recorded, by Folder or through Fail, sticks, and Folder then refuses later requests with the
 * same reason. One mutex guards the folder map, the published files and the failure text; it is
 * not held while folders are opened or emptied.
 */
#include "pictavel/OutputRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pictavel {

std::shared_ptr<HeldFolder> HeldFolder::Open(const std::filesystem::path& path, bool ours, int& error) {
  error = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (ours ? O_NOFOLLOW : 0));
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat info {};
  // Identity is read from the descriptor, so it belongs to the folder held even if the path
  // changes meanwhile.
  if (::fstat(fd, &info) != 0) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<HeldFolder>(new HeldFolder(fd, path, ours, info.st_dev, info.st_ino));
}

HeldFolder::HeldFolder(int fd, std::filesystem::path path, bool ours, dev_t device, ino_t inode)
    : fd_(fd), path_(std::move(path)), ours_(ours), device_(device), inode_(inode) {}

HeldFolder::~HeldFolder() { ::close(fd_); }

bool HeldFolder::InPlace() const {
  struct stat held {};
  if (::fstat(fd_, &held) != 0 || held.st_nlink == 0) return false;  // removed
  // A folder the user named may be reached through a link of theirs; one
  // made by the run is reached directly or not at all.
  struct stat now {};
  // A new folder made at the old path has another inode and fails the comparison; the held one's
  // number cannot be reused while it is open.
  const int found = ours_ ? ::lstat(path_.c_str(), &now) : ::stat(path_.c_str(), &now);
  return found == 0 && S_ISDIR(now.st_mode) && now.st_dev == device_ && now.st_ino == inode_;
}

std::string HeldFolder::GoneReason() const {
  return "the folder " + path_.string() + " was moved, removed or replaced during the run; nothing more is written";
}

namespace {

std::string OpenFailure(const std::filesystem::path& path, int error) {
  return error == ENOENT ? "the folder " + path.string() + " does not exist"
                         : "cannot open the folder " + path.string() + " (" + std::strerror(error) + ")";
}

}  // namespace

bool OutputRun::Hold(const std::filesystem::path& path, std::string& failure, bool ours) {
  int error = 0;
  auto folder = HeldFolder::Open(path, ours, error);
  if (!folder) {
    failure = OpenFailure(path, error);
    return false;
  }
  std::lock_guard lock(mutex_);
  // Normalising is textual: "a/./b" and "a/b" share one entry, and holding a path again replaces
  // its folder.
  folders_[path.lexically_normal()] = std::move(folder);
  return true;
}

std::shared_ptr<HeldFolder> OutputRun::Folder(const std::filesystem::path& path, std::string& failure) {
  {
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) {
      failure = failure_;
      return nullptr;
    }
    if (const auto found = folders_.find(path.lexically_normal()); found != folders_.end()) {
      if (found->second->InPlace()) return found->second;
      // Recorded for the whole run, so putting the folder back later does not revive it.
      failure = failure_ = found->second->GoneReason();
      return nullptr;
    }
  }
  int error = 0;
  auto folder = HeldFolder::Open(path, false, error);
  if (!folder) failure = OpenFailure(path, error);
  return folder;
}

void OutputRun::Release(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  folders_.erase(path.lexically_normal());
}

bool OutputRun::RemoveOwnFolder(const std::filesystem::path& path) {
  std::shared_ptr<HeldFolder> folder;
  {
    std::lock_guard lock(mutex_);
    const auto found = folders_.find(path.lexically_normal());
    if (found == folders_.end()) return false;
    // Taken out under the lock, so a second call for this path returns false, while this reference
    // keeps the descriptor open.
    folder = std::move(found->second);
    folders_.erase(found);
  }
  if (!folder->InPlace()) return false;
  // closedir closes the descriptor given to fdopendir, so the listing gets a duplicate and the
  // folder's own stays usable.
  const int listing = ::dup(folder->fd());
  DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!entries) {
    if (listing >= 0) ::close(listing);
    return false;
  }
  // Only plain files are removed: what else stands there is not ours.
  while (const dirent* entry = ::readdir(entries)) {
    struct stat info {};
    // A symbolic link is judged as itself and stays, as do subfolders; rmdir then fails and the
    // answer is false.
    if (::fstatat(folder->fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
      ::unlinkat(folder->fd(), entry->d_name, 0);
    }
  }
  ::closedir(entries);
  // Removes nothing but an empty folder, whatever stands at the path now.
  return ::rmdir(path.c_str()) == 0;
}

void OutputRun::Published(dev_t device, ino_t inode) {
  std::lock_guard lock(mutex_);
  // Device and inode identify the file itself, so renaming it does not hide it from IsPublished.
  published_.emplace(device, inode);
}

bool OutputRun::IsPublished(dev_t device, ino_t inode) const {
  std::lock_guard lock(mutex_);
  return published_.count({device, inode}) != 0;
}

void OutputRun::Fail(const std::string& reason) {
  std::lock_guard lock(mutex_);
  if (failure_.empty()) failure_ = reason;
}

std::string OutputRun::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace pictavel
