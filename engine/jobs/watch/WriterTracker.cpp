#include "pictavel/WriterTracker.h"

#include <algorithm>

namespace pictavel {

void WriterTracker::Opened(const std::string& name) {
  const std::lock_guard lock(mutex_);
  ++files_[name].opens;
}

void WriterTracker::Modified(const std::string& name) {
  const std::lock_guard lock(mutex_);
  File& file = files_[name];
  file.written = true;
  // Written by someone who opened it before we looked.
  if (file.opens == 0) file.opens = 1;
}

void WriterTracker::Closed(const std::string& name, bool wrote) {
  const std::lock_guard lock(mutex_);
  const auto found = files_.find(name);
  if (found == files_.end()) {
    // A writer we never saw open: its close still starts the settling time.
    if (wrote) files_[name] = File{0, true, Clock::now()};
    return;
  }
  File& file = found->second;
  if (file.opens > 0) --file.opens;
  if (wrote) file.written = true;
  file.lastClose = Clock::now();
  // Only read: nothing to wait for.
  if (file.opens == 0 && !file.written) files_.erase(found);
}

void WriterTracker::Gone(const std::string& name) {
  const std::lock_guard lock(mutex_);
  files_.erase(name);
}

void WriterTracker::Clear() {
  const std::lock_guard lock(mutex_);
  files_.clear();
}

std::optional<std::chrono::milliseconds> WriterTracker::TimeUntilWritten(const std::string& name,
                                                                         std::chrono::milliseconds settlingTime,
                                                                         bool* stillOpen) {
  if (stillOpen) *stillOpen = false;
  const std::lock_guard lock(mutex_);
  const auto found = files_.find(name);
  if (found == files_.end()) return std::nullopt;
  const File& file = found->second;
  if (!file.written) return std::nullopt;
  if (file.opens > 0) {
    if (stillOpen) *stillOpen = true;
    return std::max(settlingTime, std::chrono::milliseconds(1000));
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(file.lastClose + settlingTime - Clock::now());
  if (left.count() > 0) return left;
  // Settled: forgotten, so the map stays as small as the files in writing.
  files_.erase(found);
  return std::nullopt;
}

std::size_t WriterTracker::TrackedFiles() const {
  const std::lock_guard lock(mutex_);
  return files_.size();
}

}  // namespace pictavel
