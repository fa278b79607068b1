// One watch batch: the PDFs directly inside the source folder that are ready
// are converted with fixed settings, then deleted or moved. The window and
// the command line run the same batch.
//
// A file is ready once it opens as a PDF and nothing has changed it for the
// settling time: the renderer repairs a truncated file and opens it, so
// opening alone would convert a file still being copied. A file that failed
// (or could not be deleted or moved) is passed over until its size or
// modification time changes, so batches caused by our own writes find
// nothing to do and the watch goes quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "ImageConversion.h"
#include "OutputRun.h"

namespace pictavel {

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
  std::string password;
  bool createSeparateFolder = true;
  std::chrono::milliseconds settlingTime{1000};
};

struct WatchFileReport {
  std::filesystem::path file;
  bool converted = false;
  std::filesystem::path outputFolder;  // where the images went
  std::filesystem::path movedTo;       // the source's new place, when moved
  std::string problem;                 // why it failed, or why it stayed
};

// Keeps, from one batch to the next, which files are passed over. Used from
// one thread at a time (the watch queue's worker).
class WatchBatch {
 public:
  using Report = std::function<void(const WatchFileReport&)>;

  // Runs one batch. `stop` is asked between files; `report` hears of each
  // file converted or failed. Answers when to look again because a file is
  // still settling or changed while it was converted; nullopt otherwise.
  std::optional<std::chrono::milliseconds> Run(const WatchSettings& settings, const std::function<bool()>& stop,
                                               const Report& report);

  // The input filter: the extension "pdf" or "ai" in any letter case. The
  // file must then also open as a PDF document with at least one page.
  static bool IsSupportedInputFile(const std::filesystem::path& file);

 private:
  struct Stamp {
    std::uintmax_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const Stamp&) const = default;
  };
  static std::optional<Stamp> StampOf(const std::filesystem::path& file);
  // How long until the file has been left alone for the settling time; zero
  // when it has. nullopt when it is gone.
  static std::optional<std::chrono::milliseconds> TimeToSettle(const std::filesystem::path& file,
                                                               std::chrono::milliseconds settlingTime);
  bool Convert(const WatchSettings& settings, const std::filesystem::path& file, WatchFileReport& report);
  void PostProcess(const WatchSettings& settings, const std::filesystem::path& file, WatchFileReport& report);

  std::map<std::filesystem::path, Stamp> passedOver_;
  // The batch running: what it published it never replaces itself.
  std::optional<OutputRun> batchRun_;
};

}  // namespace pictavel
