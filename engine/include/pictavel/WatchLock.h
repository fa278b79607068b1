// One watcher per folder: the window and a pictavel-convert --watch service
// (or two of either) must never take the same files. The lock is a flock on
// a file in the user's runtime folder named after the watched folder's
// device and inode, so every path to the folder meets the same lock, and it
// is gone with the process however that ends.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace pictavel {

class WatchLock {
 public:
  // The lock on `folder`, or nullptr with `problem` set: the folder cannot
  // be read, the runtime folder cannot be used, or another process watches
  // it (then `holder` receives its process id, 0 when it is not known).
  static std::unique_ptr<WatchLock> Acquire(const std::filesystem::path& folder, std::string* problem,
                                            long* holder = nullptr);
  ~WatchLock();
  WatchLock(const WatchLock&) = delete;
  WatchLock& operator=(const WatchLock&) = delete;

  // $XDG_RUNTIME_DIR when it is a folder of ours, else /tmp/pictavel-UID
  // (made private to the user); empty when neither can be used.
  static std::filesystem::path RuntimeFolder();

 private:
  explicit WatchLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

}  // namespace pictavel
