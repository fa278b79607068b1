#include "FolderNotifier.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pictavel {
namespace {

// Content writes are left out on purpose: a file being written announces
// itself when it is created and again when it is closed, and the batch's
// settling test covers the time in between.
constexpr std::uint32_t kEvents = IN_CREATE | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

std::unique_ptr<FolderNotifier> FolderNotifier::Create(const std::filesystem::path& folder) {
  const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor < 0) return nullptr;
  std::unique_ptr<FolderNotifier> notifier(new FolderNotifier(descriptor));
  if (!notifier->WatchTree(folder)) return nullptr;
  return notifier;
}

FolderNotifier::~FolderNotifier() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool FolderNotifier::WatchTree(const std::filesystem::path& folder) {
  const int watch = inotify_add_watch(descriptor_, folder.c_str(), kEvents);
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
    changed = true;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_IGNORED) {
        watches_.erase(event->wd);
        continue;
      }
      // A folder made or moved in below: watch it and what it already holds.
      if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0) {
        const auto parent = watches_.find(event->wd);
        if (parent != watches_.end()) WatchTree(parent->second / event->name);
      }
    }
  }
  return changed;
}

bool FolderNotifier::WaitForChange(std::chrono::milliseconds timeout) {
  pollfd waiting{descriptor_, POLLIN, 0};
  const int ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return false;
  return ReadEvents();
}

}  // namespace pictavel
