#include "WatchCommand.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "FolderNotifier.h"
#include "PasswordSource.h"
#include "WatchBatch.h"
#include "WatchQueue.h"

namespace pictavel::cli {
namespace {

// Set from the signal handler; the running file finishes first.
std::atomic<bool> gStopWatching{false};

extern "C" void OnStopSignal(int) { gStopWatching.store(true); }

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // A second signal ends the program at once.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int Refuse(const std::string& message) {
  std::fprintf(stderr, "pictavel-convert: %s\n", message.c_str());
  return 1;
}

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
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

std::string WatchUsageText() {
  return "      --watch SOURCE     keep converting every PDF that arrives in SOURCE into\n"
         "                         the output folder until SIGINT or SIGTERM; no FILE\n"
         "      --after delete|move|move-to=DIR  what happens to a converted file:\n"
         "                         deleted, moved into the output folder (default) or\n"
         "                         moved into DIR\n"
         "      --settle MS        a file counts as complete once unchanged for MS\n"
         "                         milliseconds (default 1000)\n";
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
  std::filesystem::create_directories(settings.destinationFolder, error);
  if (!std::filesystem::is_directory(settings.destinationFolder, error))
    return Refuse("cannot create output folder " + settings.destinationFolder.string());
  if (SameFolder(settings.sourceFolder, settings.destinationFolder))
    return Refuse("the watched folder and the output folder must differ");
  if (settings.postProcessing == kWatchMoveToFolder) {
    std::filesystem::create_directories(settings.moveToFolder, error);
    if (!std::filesystem::is_directory(settings.moveToFolder, error))
      return Refuse("cannot create folder " + settings.moveToFolder.string());
    if (SameFolder(settings.sourceFolder, settings.moveToFolder))
      return Refuse("the watched folder and the move-to folder must differ");
  }

  InstallStopHandlers();
  std::unique_ptr<FolderNotifier> notifier = FolderNotifier::Create(settings.sourceFolder);
  if (!notifier) return Refuse("cannot watch " + settings.sourceFolder.string());

  std::mutex outputLock;
  const bool quiet = commandLine.quiet;
  WatchBatch batch;
  WatchQueue queue([&]() {
    return batch.Run(settings, [] { return gStopWatching.load(); },
                     [&](const WatchFileReport& report) {
                       const std::lock_guard lock(outputLock);
                       if (report.converted && report.problem.empty()) {
                         if (!quiet)
                           std::fprintf(stderr, "converted: %s -> %s\n", report.file.c_str(),
                                        report.outputFolder.c_str());
                       } else {
                         std::fprintf(stderr, "failed: %s (%s)\n", report.file.c_str(), report.problem.c_str());
                       }
                       std::fflush(stdout);
                       std::fflush(stderr);
                     });
  });
  if (!quiet) {
    std::fprintf(stderr, "watching %s\n", settings.sourceFolder.c_str());
    std::fflush(stderr);
  }
  // What is already there is converted at once.
  queue.Request();
  while (!gStopWatching.load()) {
    if (notifier->WaitForChange(std::chrono::milliseconds(250))) queue.Request();
  }
  // The queue's end waits for the running file; the batch stops after it.
  return 0;
}

}  // namespace pictavel::cli
