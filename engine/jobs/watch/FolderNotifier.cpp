#include "pictavel/FolderNotifier.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pictavel {
namespace {

constexpr std::uint32_t kEvents = IN_CREATE | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// On the watched folder itself the writers are followed as well; below it
// nothing is converted, so there a change only wakes the watch.
constexpr std::uint32_t kRootEvents = kEvents | IN_OPEN | IN_MODIFY | IN_CLOSE_NOWRITE;
constexpr std::uint32_t kGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

}  // namespace

std::unique_ptr<FolderNotifier> FolderNotifier::Create(const std::filesystem::path& folder) {
  const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor < 0) return nullptr;
  std::unique_ptr<FolderNotifier> notifier(new FolderNotifier(descriptor));
  notifier->rootWatch_ = inotify_add_watch(descriptor, folder.c_str(), kRootEvents);
  if (notifier->rootWatch_ < 0) return nullptr;
  notifier->WatchTree(folder, notifier->rootWatch_);
  return notifier;
}

FolderNotifier::~FolderNotifier() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool FolderNotifier::WatchTree(const std::filesystem::path& folder, int watch) {
  if (watch < 0) watch = inotify_add_watch(descriptor_, folder.c_str(), kEvents);
  if (watch < 0) return false;
  watches_[watch] = folder;
  std::error_code error;
  // Folder links are not followed: a link back up would never end.
  for (std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                         error),
       end;
       !error && it != end; it.increment(error)) {
    std::error_code statusError;
    if (it->is_directory(statusError) && !it->is_symlink(statusError)) {
      const int child = inotify_add_watch(descriptor_, it->path().c_str(), kEvents);
      if (child >= 0) watches_[child] = it->path();
    }
  }
  return true;
}

bool FolderNotifier::ReadEvents() {
  bool changed = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (Take(event->mask, event->wd, event->len > 0 ? event->name : nullptr)) changed = true;
    }
  }
  return changed;
}

bool FolderNotifier::Take(std::uint32_t mask, int watch, const char* name) {
  if (mask & IN_Q_OVERFLOW) {
    // Lost events: what writers did meanwhile is unknown, and so is what
    // arrived; the settling time alone decides until we hear more.
    writers_->Clear();
    return true;
  }
  if (watch == rootWatch_ && (mask & kGoneEvents)) {
    sourceGone_ = true;
    if (mask & IN_IGNORED) watches_.erase(watch);
    return true;
  }
  if (mask & IN_IGNORED) {
    watches_.erase(watch);
    return false;
  }
  if (watch == rootWatch_ && name && !(mask & IN_ISDIR)) {
    // A new file under the name: what was known of the old one is void.
    if (mask & (IN_CREATE | IN_MOVED_TO)) writers_->Gone(name);
    if (mask & IN_OPEN) writers_->Opened(name);
    if (mask & IN_MODIFY) writers_->Modified(name);
    if (mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) writers_->Closed(name, mask & IN_CLOSE_WRITE);
    if (mask & (IN_DELETE | IN_MOVED_FROM)) writers_->Gone(name);
  }
  // A folder made or moved in below: watch it and what it already holds.
  if ((mask & IN_ISDIR) && (mask & (IN_CREATE | IN_MOVED_TO)) && name) {
    const auto parent = watches_.find(watch);
    if (parent != watches_.end()) WatchTree(parent->second / name);
  }
  return (mask & ~(IN_ISDIR | IN_OPEN | IN_MODIFY | IN_CLOSE_NOWRITE)) != 0;
}

bool FolderNotifier::WaitForChange(std::chrono::milliseconds timeout) {
  pollfd waiting{descriptor_, POLLIN, 0};
  const int ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return false;
  return ReadEvents();
}

}  // namespace pictavel
