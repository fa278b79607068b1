#include "pictavel/WatchBatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <vector>

#include "pictavel/ConvertPDFToImages.h"
#include "pictavel/DocumentJob.h"
#include "output/FileMove.h"
#include "output/FileOutput.h"
#include "pictavel/WriterTracker.h"
#include "pictavel/PdfDocument.h"

namespace pictavel {
namespace {

constexpr std::chrono::milliseconds kShortestLookAgain{50};

std::int64_t Nanoseconds(const timespec& time) { return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }

// Errors that say the destination cannot take images now, whatever the
// document: they may pass (space freed, permission given, a disk mounted).
bool IsDestinationError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
    case EIO:
      return true;
    default:
      return false;
  }
}

// The engine says why a file could not be written in the words of
// WriteFailureReason; a failure in those words for the work folder is the
// destination's, not the document's.
bool IsDestinationFailure(const ConversionReport& conversion, const std::filesystem::path& workFolder) {
  for (const int error : {ENOSPC, EDQUOT, EACCES, EPERM, EROFS, ENOENT, EIO}) {
    const std::string reason = WriteFailureReason(error, workFolder / "page");
    if (conversion.documentFailure.find(reason) != std::string::npos) return true;
    for (const PageFailure& page : conversion.failedPages)
      if (page.reason.find(reason) != std::string::npos) return true;
  }
  return false;
}

std::string SecondsText(std::chrono::milliseconds wait) {
  return std::to_string(std::max<long long>(1, (wait.count() + 999) / 1000)) + " s";
}

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The direct entries of `folder` that are plain files and not hidden, in
// name order so that a batch's work does not depend on the directory's
// internal order.
std::vector<std::filesystem::path> CandidateFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path& path = it->path();
    if (path.filename().string().starts_with('.')) continue;
    std::error_code statusError;
    if (!std::filesystem::is_regular_file(it->symlink_status(statusError))) continue;
    if (!WatchBatch::IsSupportedInputFile(path)) continue;
    files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Hands the watch's cancel to the engine, which asks it while pages draw.
class CancelTarget final : public ConversionProgress {
 public:
  explicit CancelTarget(const std::function<bool()>& cancel) : cancel_(cancel) {}
  bool IsCancelled() override { return cancel_ && cancel_(); }
  void PageStarted(std::int64_t) override {}

 private:
  const std::function<bool()>& cancel_;
};

// A writer holds the file, or closed it less than the settling time ago.
std::optional<std::chrono::milliseconds> WriterWait(const WatchSettings& settings, const std::filesystem::path& file) {
  if (!settings.writers) return std::nullopt;
  return settings.writers->TimeUntilWritten(file.filename().string(), settings.settlingTime);
}

}  // namespace

bool WatchBatch::IsSupportedInputFile(const std::filesystem::path& file) {
  const std::string extension = Lowered(file.extension().string());
  return extension == ".pdf" || extension == ".ai";
}

std::optional<WatchBatch::Stamp> WatchBatch::StampOf(const std::filesystem::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) return std::nullopt;
  return Stamp{status.st_dev, status.st_ino, static_cast<std::uintmax_t>(status.st_size),
               Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
}

std::optional<std::chrono::milliseconds> WatchBatch::TimeToSettle(const std::filesystem::path& file,
                                                                  std::chrono::milliseconds settlingTime) {
  // The change time moves with every write and every change of the
  // modification time, and no program can set it back: its age is how long
  // the file has been left alone.
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) return std::nullopt;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t age = Nanoseconds(now) - Nanoseconds(status.st_ctim);
  // A change time far ahead of the clock (the clock was set back) counts as
  // settled rather than holding the file for ever.
  if (age < -std::int64_t(60) * 1000000000) return std::chrono::milliseconds(0);
  const std::int64_t wanted = std::int64_t(settlingTime.count()) * 1000000;
  if (age >= wanted) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds((wanted - age) / 1000000 + 1);
}

std::optional<std::chrono::milliseconds> WatchBatch::Run(const WatchSettings& settings, const WatchControl& control,
                                                         const Report& report) {
  batchRun_.emplace();
  std::optional<std::chrono::milliseconds> lookAgain;
  auto lookAgainIn = [&lookAgain](std::chrono::milliseconds wait) {
    wait = std::max(wait, kShortestLookAgain);
    if (!lookAgain || wait < *lookAgain) lookAgain = wait;
  };
  if (retryFailed_.exchange(false) || !cleanedUp_) {
    passedOver_.clear();
    destinationBackOff_ = std::chrono::milliseconds(0);
    destinationBlockedUntil_.reset();
    // What a watcher killed halfway through a document left behind.
    WorkFolder::RemoveAbandoned(settings.destinationFolder);
    cleanedUp_ = true;
  }

  const std::vector<std::filesystem::path> files = CandidateFiles(settings.sourceFolder);
  // Files that went away are forgotten, so the memory stays as small as the
  // folder.
  const auto gone = [&files](const auto& entry) { return !std::binary_search(files.begin(), files.end(), entry.first); };
  std::erase_if(passedOver_, gone);
  std::erase_if(keptOutputs_, gone);

  for (const std::filesystem::path& file : files) {
    if (control.stop && control.stop()) break;
    if (destinationBlockedUntil_) {
      const auto now = std::chrono::steady_clock::now();
      if (now < *destinationBlockedUntil_) {
        lookAgainIn(std::chrono::ceil<std::chrono::milliseconds>(*destinationBlockedUntil_ - now));
        break;
      }
    }
    const std::optional<Stamp> before = StampOf(file);
    if (!before) continue;
    if (const auto passed = passedOver_.find(file); passed != passedOver_.end()) {
      if (passed->second == *before) continue;
      passedOver_.erase(passed);
    }
    if (const auto writing = WriterWait(settings, file)) {
      lookAgainIn(*writing);
      continue;
    }
    const std::optional<std::chrono::milliseconds> settle = TimeToSettle(file, settings.settlingTime);
    if (!settle) continue;
    if (settle->count() > 0) {
      lookAgainIn(*settle);
      continue;
    }

    WatchFileReport fileReport;
    fileReport.file = file;
    const Outcome outcome = Convert(settings, control, file, fileReport);
    if (outcome == Outcome::Cancelled) {
      if (report) report(fileReport);
      break;
    }
    // Changed while we looked or converted: not a fault of the file, and
    // the images (if any) may show a half file. The source stays for the
    // next batch, whose conversion replaces those images.
    if (StampOf(file) != before || WriterWait(settings, file)) {
      lookAgainIn(settings.settlingTime);
      continue;
    }
    if (outcome == Outcome::DestinationFailed) {
      // Nothing is converted until then: every document would meet the
      // same destination.
      destinationBackOff_ = destinationBackOff_.count() == 0
                                ? settings.destinationRetry
                                : std::min(destinationBackOff_ * 2, settings.destinationRetryMost);
      destinationBlockedUntil_ = std::chrono::steady_clock::now() + destinationBackOff_;
      fileReport.problem += "; trying again in " + SecondsText(destinationBackOff_);
      if (report) report(fileReport);
      lookAgainIn(destinationBackOff_);
      break;
    }
    if (outcome != Outcome::Done) {
      passedOver_[file] = *before;
      if (report) report(fileReport);
      continue;
    }
    destinationBackOff_ = std::chrono::milliseconds(0);
    destinationBlockedUntil_.reset();
    PostProcess(settings, file, fileReport);
    if (fileReport.problem.empty()) {
      keptOutputs_.erase(file);
    } else {
      passedOver_[file] = *before;
    }
    if (report) report(fileReport);
  }
  return lookAgain;
}

WatchBatch::Outcome WatchBatch::Convert(const WatchSettings& settings, const WatchControl& control,
                                        const std::filesystem::path& file, WatchFileReport& report) {
  CancelTarget target(control.cancel);
  ImageConversion request = settings.request;
  request.progress = &target;
  DocumentJob job(std::move(request), file);
  if (!job.Open()) {
    report.problem = job.Reason();
    return Outcome::Failed;
  }
  // A file cut short (a writer that stalled, a copy that broke off) repairs
  // into a document of fewer pages: converting it would delete the only
  // whole copy.
  if (job.Document().WasRepaired()) {
    report.problem = "damaged or not completely written (it had to be repaired); waiting for it to change";
    return Outcome::NotReady;
  }
  // A document that opens with the empty password (only an owner password
  // set) opens without the stored one, which may be anybody's.
  if (!job.Unlock(TryPasswords({"", settings.password}))) {
    report.problem = job.Reason();
    return Outcome::Failed;
  }

  int error = 0;
  const std::unique_ptr<WorkFolder> work = WorkFolder::Create(settings.destinationFolder, error);
  if (!work) {
    report.problem = WriteFailureReason(error, settings.destinationFolder / file.filename());
    return IsDestinationError(error) ? Outcome::DestinationFailed : Outcome::Failed;
  }
  job.PlaceImagesIn(work->path(), false);
  const DocumentResult result = job.Convert();
  // A cancelled run may count as carried out: the pages it skipped are not
  // failures. Its images are not the whole document all the same.
  if (result.report.cancelled) {
    report.cancelled = true;
    report.problem = "stopped before it was converted whole; left in place";
    return Outcome::Cancelled;
  }
  if (result.status != DocumentStatus::Converted) {
    report.problem = result.reason;
    return IsDestinationFailure(result.report, work->path()) ? Outcome::DestinationFailed : Outcome::Failed;
  }

  InstallChoice choice;
  choice.destination = settings.destinationFolder;
  choice.source = file;
  choice.separateFolder = settings.createSeparateFolder;
  choice.overwrite = settings.request.overwriteExisting;
  choice.run = &*batchRun_;
  const auto kept = keptOutputs_.find(file);
  if (kept != keptOutputs_.end()) choice.previous = &kept->second;
  std::string failure;
  std::optional<OutputSet> installed = InstallOutputs(*work, choice, error, failure);
  if (!installed) {
    report.problem = failure;
    return IsDestinationError(error) ? Outcome::DestinationFailed : Outcome::Failed;
  }
  report.converted = true;
  report.outputFolder = installed->folder;
  report.pagesLeftOut = result.report.plan.leftOut;
  report.pageCount = result.report.pageCount;
  keptOutputs_[file] = std::move(*installed);
  return Outcome::Done;
}

void WatchBatch::PostProcess(const WatchSettings& settings, const std::filesystem::path& file,
                             WatchFileReport& report) {
  if (settings.postProcessing == kWatchDeleteSource) {
    std::error_code error;
    if (!std::filesystem::remove(file, error) || error)
      report.problem = "converted, but cannot delete the source (" + error.message() + ")";
    return;
  }
  const std::filesystem::path& target =
      settings.postProcessing == kWatchMoveToFolder ? settings.moveToFolder : settings.destinationFolder;
  std::string problem;
  std::error_code error;
  std::filesystem::create_directories(target, error);
  if (auto moved = MoveFileIntoFolder(file, target, &problem)) {
    report.movedTo = std::move(*moved);
  } else {
    report.problem = "converted, but cannot move the source: " + problem;
  }
}

}  // namespace pictavel
