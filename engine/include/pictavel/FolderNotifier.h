// Tells, promptly, that something changed in a folder or anywhere below it,
// over inotify. No Qt: the window watches descriptor() with a
// QSocketNotifier and calls ReadEvents; the command line calls
// WaitForChange in its loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "pictavel/WriterTracker.h"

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

  // Takes every waiting event without blocking; true when any of them may
  // have made work for a batch. Sub-folders that appeared are watched from
  // now on.
  bool ReadEvents();

  // Waits up to `timeout` for events, then takes them; true when any came.
  bool WaitForChange(std::chrono::milliseconds timeout);

  // The watched folder itself was removed, renamed away or replaced, or its
  // file system unmounted: nothing more will be heard of it.
  bool SourceGone() const { return sourceGone_; }

  // Who is writing which file directly inside the watched folder; shared
  // with the batches, which ask it from their own thread.
  const std::shared_ptr<WriterTracker>& writers() const { return writers_; }

 private:
  explicit FolderNotifier(int descriptor) : descriptor_(descriptor) {}
  // Watches `folder` (already watched as `watch` when that is given; adding
  // a watch again would replace the watched folder's wider mask) and every
  // folder below it; false when `folder` itself cannot be watched.
  bool WatchTree(const std::filesystem::path& folder, int watch = -1);

  // True when the event asks for a batch; opening, reading and the writes
  // themselves do not (the batch's own reads would wake it for ever).
  bool Take(std::uint32_t mask, int watch, const char* name);

  int descriptor_ = -1;
  int rootWatch_ = -1;
  bool sourceGone_ = false;
  std::unordered_map<int, std::filesystem::path> watches_;
  std::shared_ptr<WriterTracker> writers_ = std::make_shared<WriterTracker>();
};

}  // namespace pictavel
