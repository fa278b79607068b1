// Which files directly inside the watched folder a writer still holds open,
// as the folder's change events tell it. A file that was written to is not
// ready until its writer has closed it and the settling time has passed
// since: a download or a scanner that stalls halfway leaves the file
// untouched for as long as it likes, which no settling time can tell from a
// finished file. Opening for reading alone (the watch's own conversion, a
// viewer) never holds a file.
//
// Fed by the notifier on one thread, asked by the batch on another.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace pictavel {

class WriterTracker {
 public:
  using Clock = std::chrono::steady_clock;

  void Opened(const std::string& name);
  void Modified(const std::string& name);
  void Closed(const std::string& name, bool wrote);
  void Gone(const std::string& name);
  // Events were lost: nothing is known any more.
  void Clear();

  // nullopt when no writer is known to hold the file or to have closed it
  // less than `settlingTime` ago; otherwise how long to wait, a zero or
  // negative wait never answered. `stillOpen` tells a writer that has not
  // closed yet, for which the wait is only a guess.
  std::optional<std::chrono::milliseconds> TimeUntilWritten(const std::string& name,
                                                            std::chrono::milliseconds settlingTime,
                                                            bool* stillOpen = nullptr);

  std::size_t TrackedFiles() const;

 private:
  struct File {
    int opens = 0;        // opened and not closed, as far as seen
    bool written = false;  // modified since it was last fully closed
    Clock::time_point lastClose{};
  };
  mutable std::mutex mutex_;
  std::map<std::string, File> files_;
};

}  // namespace pictavel
