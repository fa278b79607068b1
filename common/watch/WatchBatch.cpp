#include "WatchBatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <system_error>
#include <vector>

#include "ConvertPDFToImages.h"
#include "FileMove.h"
#include "VNLUtil.h"
#include "platform/PdfDocument.h"

namespace pictavel {
namespace {

constexpr std::chrono::milliseconds kShortestLookAgain{50};

std::int64_t Nanoseconds(const timespec& time) { return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }

// The reason of a failed conversion, in a few words for the result line.
std::string FailureReason(const ConversionReport& conversion) {
  if (!conversion.documentFailure.empty()) return conversion.documentFailure;
  if (conversion.failedPages.empty()) return "conversion failed";
  const PageFailure& first = conversion.failedPages.front();
  std::string reason = "page " + std::to_string(first.pageNumber) + ": " + first.reason;
  if (conversion.failedPages.size() > 1)
    reason += "; and " + std::to_string(conversion.failedPages.size() - 1) + " more pages";
  return reason;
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

}  // namespace

bool WatchBatch::IsSupportedInputFile(const std::filesystem::path& file) {
  const std::string extension = Lowered(file.extension().string());
  return extension == ".pdf" || extension == ".ai";
}

std::optional<WatchBatch::Stamp> WatchBatch::StampOf(const std::filesystem::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) return std::nullopt;
  return Stamp{static_cast<std::uintmax_t>(status.st_size), Nanoseconds(status.st_mtim)};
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

std::optional<std::chrono::milliseconds> WatchBatch::Run(const WatchSettings& settings,
                                                         const std::function<bool()>& stop, const Report& report) {
  batchRun_.emplace();
  std::optional<std::chrono::milliseconds> lookAgain;
  auto lookAgainIn = [&lookAgain](std::chrono::milliseconds wait) {
    wait = std::max(wait, kShortestLookAgain);
    if (!lookAgain || wait < *lookAgain) lookAgain = wait;
  };

  const std::vector<std::filesystem::path> files = CandidateFiles(settings.sourceFolder);
  // Files that went away are forgotten, so the memory stays as small as the
  // folder.
  std::erase_if(passedOver_, [&files](const auto& entry) {
    return !std::binary_search(files.begin(), files.end(), entry.first);
  });

  for (const std::filesystem::path& file : files) {
    if (stop && stop()) break;
    const std::optional<Stamp> before = StampOf(file);
    if (!before) continue;
    if (const auto passed = passedOver_.find(file); passed != passedOver_.end()) {
      if (passed->second == *before) continue;
      passedOver_.erase(passed);
    }
    const std::optional<std::chrono::milliseconds> settle = TimeToSettle(file, settings.settlingTime);
    if (!settle) continue;
    if (settle->count() > 0) {
      lookAgainIn(*settle);
      continue;
    }

    WatchFileReport fileReport;
    fileReport.file = file;
    if (!Convert(settings, file, fileReport)) {
      // Changed while we tried: not a failure of the file, look again.
      if (StampOf(file) != before) {
        lookAgainIn(settings.settlingTime);
        continue;
      }
      passedOver_[file] = *before;
      if (report) report(fileReport);
      continue;
    }
    // Written to while it was converted: the images may show a half file,
    // so the source stays for the next batch, which converts it again.
    if (StampOf(file) != before) {
      lookAgainIn(settings.settlingTime);
      continue;
    }
    PostProcess(settings, file, fileReport);
    if (!fileReport.problem.empty()) passedOver_[file] = *before;
    if (report) report(fileReport);
  }
  return lookAgain;
}

bool WatchBatch::Convert(const WatchSettings& settings, const std::filesystem::path& file, WatchFileReport& report) {
  {
    const auto document = platform::PdfDocument::CreateWithPath(file);
    if (!document) {
      report.problem = "cannot open as a PDF document";
      return false;
    }
    // Nothing would be written, yet the engine calls that a success: the
    // file would be deleted or moved without a single image made of it.
    if (document->IsUnlocked() && document->NumberOfPages() < 1) {
      report.problem = "no pages";
      return false;
    }
  }
  // A folder of the file's own when asked for and it can be made, else the
  // destination folder itself; only a folder made here is removed again.
  std::filesystem::path folder = settings.destinationFolder;
  bool ownFolder = false;
  std::error_code error;
  if (settings.createSeparateFolder) {
    if (auto made = GetUniqueFolderURLForFile(settings.destinationFolder, file, true)) {
      folder = std::move(*made);
      ownFolder = true;
    }
  }
  if (!ownFolder) {
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
      report.problem = "cannot create " + folder.string();
      return false;
    }
  }

  ImageConversion request = settings.request;
  request.sourceURL = &file;
  request.destinationFolderURL = &folder;
  request.options.password = &settings.password;
  request.progressCallback = {};
  request.outputRun = &*batchRun_;
  ConversionReport conversion;
  if (ConvertPDFToImages(&request, &conversion) == 1) {
    report.converted = true;
    report.outputFolder = folder;
    return true;
  }
  if (ownFolder) std::filesystem::remove_all(folder, error);
  report.problem = FailureReason(conversion);
  return false;
}

void WatchBatch::PostProcess(const WatchSettings& settings, const std::filesystem::path& file,
                             WatchFileReport& report) {
  if (settings.postProcessing == kWatchDeleteSource) {
    std::error_code error;
    if (!std::filesystem::remove(file, error) || error) report.problem = "converted, but cannot delete the source";
    return;
  }
  const std::filesystem::path& target =
      settings.postProcessing == kWatchMoveToFolder ? settings.moveToFolder : settings.destinationFolder;
  std::string problem;
  std::error_code error;
  std::filesystem::create_directories(target, error);
  if (auto moved = MoveFileIntoFolder(file, target, settings.request.overwriteExisting != 0, &problem)) {
    report.movedTo = std::move(*moved);
  } else {
    report.problem = "converted, but cannot move the source: " + problem;
  }
}

}  // namespace pictavel
