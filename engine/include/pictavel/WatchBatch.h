// One watch batch: the PDFs directly inside the source folder that are ready
// are converted with fixed settings, then deleted or moved. The window and
// the command line run the same batch.
//
// A file is ready once its writer is done: no writer is seen holding it
// (after a writer's close the settling time passes first), nothing has
// changed it for the settling time, and it opens as a PDF without the
// renderer having to repair it (a cut file repairs into fewer pages).
// Right before a source is deleted or moved it is looked at again; changed
// since its conversion began, it stays, and its next conversion replaces the
// images made of the old content.
//
// A file that failed for its own content (or could not be deleted or
// moved) is passed over until it changes, so batches caused by our own
// writes find nothing to do and the watch goes quiet. A file that failed
// because the destination could not take its images (no permission, disk
// full) is tried again on a back-off, and every failed file is tried again
// after RetryFailedFiles (a start, new settings).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pictavel/ImageConversion.h"
#include "pictavel/WatchOutputs.h"
#include "pictavel/OutputRun.h"

namespace pictavel {

class WriterTracker;

// What happens to a source file once converted.
enum WatchPostProcessing : int {
  kWatchDeleteSource = 1,
  kWatchMoveToDestination = 2,
  kWatchMoveToFolder = 3,
};

struct WatchSettings {
  std::filesystem::path sourceFolder;
  std::filesystem::path destinationFolder;
  std::filesystem::path moveToFolder;  // option 3 only
  int postProcessing = kWatchMoveToDestination;
  // Everything but the per-file fields (source, folder, password, progress).
  ImageConversion request;
  // Tried only when the empty password does not open a document.
  std::string password;
  bool createSeparateFolder = true;
  std::chrono::milliseconds settlingTime{1000};
  // The first wait after the destination refused images; it doubles up to
  // destinationRetryMost while it keeps refusing.
  std::chrono::milliseconds destinationRetry{30000};
  std::chrono::milliseconds destinationRetryMost{600000};
  // The writers the notifier saw; none: the settling time alone decides.
  std::shared_ptr<WriterTracker> writers;
};

struct WatchFileReport {
  std::filesystem::path file;
  bool converted = false;
  bool cancelled = false;              // stopped halfway; the source stays
  std::filesystem::path outputFolder;  // where the images went
  std::filesystem::path movedTo;       // the source's new place, when moved
  std::string problem;                 // why it failed, or why it stayed
  // Pages asked for past the end of a document converted without them.
  std::vector<PageSpan> pagesLeftOut;
  std::int64_t pageCount = 0;
};

// How a batch is told to stop. Both may be empty.
struct WatchControl {
  // Asked between documents: no further document is begun.
  std::function<bool()> stop;
  // Asked while a document is converted, from the engine's threads: the
  // document is abandoned, its images removed, its source kept.
  std::function<bool()> cancel;
};

// Keeps, from one batch to the next, which files are passed over. Run is
// used from one thread at a time (the watch queue's worker).
class WatchBatch {
 public:
  using Report = std::function<void(const WatchFileReport&)>;

  // Runs one batch; `report` hears of each file converted, failed or
  // cancelled. Answers when to look again (a file still settling or being
  // written, a destination to try again); nullopt otherwise.
  std::optional<std::chrono::milliseconds> Run(const WatchSettings& settings, const WatchControl& control,
                                               const Report& report);

  // Any thread: the next batch tries every failed file again.
  void RetryFailedFiles() { retryFailed_.store(true); }

  // The input filter: the extension "pdf" or "ai" in any letter case. The
  // file must then also open as a PDF document with at least one page.
  static bool IsSupportedInputFile(const std::filesystem::path& file);

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::uintmax_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;   // nanoseconds
    bool operator==(const Stamp&) const = default;
  };
  enum class Outcome { Done, Failed, DestinationFailed, NotReady, Cancelled };

  static std::optional<Stamp> StampOf(const std::filesystem::path& file);
  // How long until the file has been left alone for the settling time; zero
  // when it has. nullopt when it is gone.
  static std::optional<std::chrono::milliseconds> TimeToSettle(const std::filesystem::path& file,
                                                               std::chrono::milliseconds settlingTime);
  Outcome Convert(const WatchSettings& settings, const WatchControl& control, const std::filesystem::path& file,
                  WatchFileReport& report);
  void PostProcess(const WatchSettings& settings, const std::filesystem::path& file, WatchFileReport& report);

  std::map<std::filesystem::path, Stamp> passedOver_;
  // The images made of a source that stayed (it changed, or could not be
  // deleted or moved): its next conversion replaces them.
  std::map<std::filesystem::path, OutputSet> keptOutputs_;
  // After the destination refused images, nothing is converted until then.
  std::optional<std::chrono::steady_clock::time_point> destinationBlockedUntil_;
  std::chrono::milliseconds destinationBackOff_{0};
  std::atomic<bool> retryFailed_{false};
  bool cleanedUp_ = false;  // abandoned work folders removed since the start
  // What this watch's batch has put into place it never replaces itself,
  // whatever the overwrite setting: two documents of the same name each keep
  // their images.
  std::optional<OutputRun> batchRun_;
};

}  // namespace pictavel
