// Tells, promptly, that something changed in a folder or anywhere below it,
// over inotify. No Qt: the window watches descriptor() with a
// QSocketNotifier and calls ReadEvents; the command line calls
// WaitForChange in its loop.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <unordered_map>

namespace pictavel {

class FolderNotifier {
 public:
  // nullptr when the folder cannot be watched (missing, not a folder, or the
  // system's inotify limits reached).
  static std::unique_ptr<FolderNotifier> Create(const std::filesystem::path& folder);
  ~FolderNotifier();
  FolderNotifier(const FolderNotifier&) = delete;
  FolderNotifier& operator=(const FolderNotifier&) = delete;

  // Readable while events wait.
  int descriptor() const { return descriptor_; }

  // Takes every waiting event without blocking; true when there was any.
  // Sub-folders that appeared are watched from now on.
  bool ReadEvents();

  // Waits up to `timeout` for events, then takes them; true when any came.
  bool WaitForChange(std::chrono::milliseconds timeout);

 private:
  explicit FolderNotifier(int descriptor) : descriptor_(descriptor) {}
  // Watches `folder` and every folder below it; false when `folder` itself
  // cannot be watched.
  bool WatchTree(const std::filesystem::path& folder);

  int descriptor_ = -1;
  std::unordered_map<int, std::filesystem::path> watches_;
};

}  // namespace pictavel
