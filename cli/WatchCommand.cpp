#include "WatchCommand.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "FolderFailure.h"
#include "pictavel/WatchFolders.h"
#include "pictavel/FolderNotifier.h"
#include "Interrupt.h"
#include "PageSetText.h"
#include "PasswordSource.h"
#include "pictavel/TextEscape.h"
#include "pictavel/WatchBatch.h"
#include "pictavel/WatchLock.h"
#include "pictavel/WatchQueue.h"
#include "pictavel/WatchStop.h"

namespace pictavel::cli {
namespace {

// The first SIGINT or SIGTERM ends the batch after the document being
// converted; the second cancels that document; a third ends the program.
WatchStop gStop;

extern "C" void OnStopSignal(int signal) {
  gStop.Request();
  if (gStop.Requests() >= 2) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
  }
}

int Refuse(const std::string& message) {
  std::fprintf(stderr, "pictavel-convert: %s\n", EscapedText(message).c_str());
  return 1;
}

// One line per file, escaped as the JSON report escapes, so that a name
// holding a newline or bytes that are not UTF-8 stays one readable line.
void PrintReport(const WatchFileReport& report, bool quiet) {
  const std::string file = EscapedText(report.file.string());
  if (report.cancelled) {
    std::fprintf(stderr, "stopped: %s (%s)\n", file.c_str(), EscapedText(report.problem).c_str());
  } else if (report.converted && report.problem.empty()) {
    if (const std::string warning = LeftOutWarning(report.pagesLeftOut, report.pageCount); !warning.empty()) {
      std::fprintf(stderr, "warning: %s: %s\n", file.c_str(), warning.c_str());
    }
    if (!quiet) std::fprintf(stderr, "converted: %s -> %s\n", file.c_str(), EscapedText(report.outputFolder.string()).c_str());
  } else {
    std::fprintf(stderr, "failed: %s (%s)\n", file.c_str(), EscapedText(report.problem).c_str());
  }
  std::fflush(stderr);
}

// After the watched folder went away: a folder at the same path within the
// settling time (it was replaced) is watched instead, under its own lock.
bool WatchAgain(const std::filesystem::path& folder, std::chrono::milliseconds settlingTime,
                std::unique_ptr<FolderNotifier>& notifier, std::unique_ptr<WatchLock>& lock, std::string& why) {
  const auto deadline = std::chrono::steady_clock::now() + settlingTime;
  for (;;) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
      // The new folder may have the old one's inode, and with it the same
      // lock file: ours goes first.
      lock.reset();
      std::unique_ptr<WatchLock> newLock = WatchLock::Acquire(folder, &why);
      std::unique_ptr<FolderNotifier> newNotifier = newLock ? FolderNotifier::Create(folder) : nullptr;
      if (newNotifier) {
        lock = std::move(newLock);
        notifier = std::move(newNotifier);
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline || gStop.Requested()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (why.empty()) why = "it was removed, renamed or replaced";
  return false;
}

}  // namespace

std::string ParseWatchFolder(WatchOptions& options, std::string_view value) {
  if (value.empty()) return "expected a folder";
  options.sourceFolder = std::filesystem::path(value);
  return {};
}

std::string ParseWatchAfter(WatchOptions& options, std::string_view value) {
  constexpr std::string_view kMoveTo = "move-to=";
  if (value == "delete") {
    options.postProcessing = kWatchDeleteSource;
  } else if (value == "move") {
    options.postProcessing = kWatchMoveToDestination;
  } else if (value.starts_with(kMoveTo) && value.size() > kMoveTo.size()) {
    options.postProcessing = kWatchMoveToFolder;
    options.moveToFolder = std::filesystem::path(value.substr(kMoveTo.size()));
  } else {
    return "expected delete, move or move-to=DIR";
  }
  return {};
}

std::string ParseWatchSettle(WatchOptions& options, std::string_view value) {
  long milliseconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
  if (error != std::errc() || end != value.data() + value.size() || milliseconds < 0 || milliseconds > 600000)
    return "expected milliseconds from 0 to 600000";
  options.settlingMilliseconds = milliseconds;
  return {};
}

int RunWatchCommand(const CommandLine& commandLine) {
  const WatchOptions& options = commandLine.watch;
  WatchSettings settings;
  settings.sourceFolder = *options.sourceFolder;
  settings.destinationFolder = commandLine.outputFolder;
  settings.postProcessing = options.postProcessing;
  settings.moveToFolder = options.moveToFolder;
  settings.request = commandLine.request;
  settings.createSeparateFolder = commandLine.separateFolder;
  settings.settlingTime = std::chrono::milliseconds(options.settlingMilliseconds);
  if (commandLine.passwordFile) {
    std::optional<std::string> password = ReadPasswordFile(*commandLine.passwordFile);
    if (!password) return Refuse("cannot read password file " + commandLine.passwordFile->string());
    settings.password = std::move(*password);
  }

  std::error_code error;
  if (!std::filesystem::is_directory(settings.sourceFolder, error))
    return Refuse("cannot watch " + settings.sourceFolder.string() + ": not a folder");
  std::error_code making;
  std::filesystem::create_directories(settings.destinationFolder, making);
  if (!std::filesystem::is_directory(settings.destinationFolder, error))
    return Refuse("cannot create output folder " + settings.destinationFolder.string() + ": " +
                  FolderFailure(settings.destinationFolder, making));
  // Each folder is checked once it exists, before the next is made.
  if (CheckWatchFolders(settings.sourceFolder, settings.destinationFolder, std::nullopt) != WatchFolderConflict::None)
    return Refuse("the watched folder and the output folder must differ");
  if (settings.postProcessing == kWatchMoveToFolder) {
    std::filesystem::create_directories(settings.moveToFolder, making);
    if (!std::filesystem::is_directory(settings.moveToFolder, error))
      return Refuse("cannot create folder " + settings.moveToFolder.string() + ": " +
                    FolderFailure(settings.moveToFolder, making));
    if (CheckWatchFolders(settings.sourceFolder, settings.destinationFolder, settings.moveToFolder) !=
        WatchFolderConflict::None)
      return Refuse("the watched folder and the move-to folder must differ");
  }

  std::string problem;
  std::unique_ptr<WatchLock> lock = WatchLock::Acquire(settings.sourceFolder, &problem);
  if (!lock) return Refuse(problem);
  InstallStopSignalHandler(OnStopSignal, 0);
  std::unique_ptr<FolderNotifier> notifier = FolderNotifier::Create(settings.sourceFolder);
  if (!notifier) return Refuse("cannot watch " + settings.sourceFolder.string());

  // The batch reads the writers of the notifier it started with; a new
  // notifier (the folder was replaced) brings new settings with it.
  std::mutex settingsLock;
  settings.writers = notifier->writers();
  auto current = std::make_shared<const WatchSettings>(settings);
  std::mutex outputLock;
  const bool quiet = commandLine.quiet;
  WatchBatch batch;
  const WatchControl control{[] { return gStop.Requested(); }, [] { return gStop.CancelRequested(); }};
  WatchQueue queue([&]() {
    std::shared_ptr<const WatchSettings> now;
    {
      const std::lock_guard settingsHeld(settingsLock);
      now = current;
    }
    return batch.Run(*now, control, [&](const WatchFileReport& report) {
      const std::lock_guard outputHeld(outputLock);
      PrintReport(report, quiet);
    });
  });
  if (!quiet) {
    std::fprintf(stderr, "watching %s\n", EscapedText(settings.sourceFolder.string()).c_str());
    std::fflush(stderr);
  }
  // What is already there is converted at once.
  queue.Request();
  while (!gStop.Requested()) {
    const bool changed = notifier->WaitForChange(std::chrono::milliseconds(250));
    if (notifier->SourceGone()) {
      std::string why;
      if (!WatchAgain(settings.sourceFolder, settings.settlingTime, notifier, lock, why)) {
        {
          const std::lock_guard outputHeld(outputLock);
          std::fprintf(stderr, "pictavel-convert: stopped watching %s: %s\n",
                       EscapedText(settings.sourceFolder.string()).c_str(), EscapedText(why).c_str());
        }
        // Nothing more is to be taken from a folder that is gone.
        gStop.Request();
        queue.ForgetLookAgain();
        return 1;
      }
      settings.writers = notifier->writers();
      {
        const std::lock_guard settingsHeld(settingsLock);
        current = std::make_shared<const WatchSettings>(settings);
      }
      queue.Request();
      continue;
    }
    if (changed) queue.Request();
  }
  // The running batch ends after its document (or cancels it when that
  // takes long or a second signal comes); nothing queued runs after it.
  queue.ForgetLookAgain();
  return 1;
}

}  // namespace pictavel::cli
