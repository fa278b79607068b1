// pictavel-convert: converts the pages of PDF documents into image files from
// the command line, through the same engine as the window.
#include <malloc.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <system_error>

#include "CommandLine.h"
#include "DocumentBatch.h"
#include "FolderFailure.h"
#include "Interrupt.h"
#include "JsonReport.h"
#include "pictavel/ConvertPDFToImages.h"
#include "pictavel/OutputRun.h"
#include "ProgressDisplay.h"
#include "ResumeLedger.h"
#include "RunDocuments.h"
#include "WatchCommand.h"

namespace {

constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Allocations up to this size come from the arenas and are reused (the
// largest malloc allows); page bitmaps and bands, often larger, are kept by
// the engine between documents (KeepPageMemoryBetweenConversions).
constexpr int kKeptAllocationBytes = 32 << 20;
// Free memory an arena keeps for the next pages before giving it back.
constexpr int kKeptFreeBytes = 64 << 20;

// One malloc arena for all threads. An arena keeps the memory of the largest
// page drawn in it; with an arena per worker the run would keep every
// worker's largest page, with one it keeps about one bitmap per page drawn at
// once (40 one-page documents at -j 2: 87 -> 65 MB peak, the test documents:
// 154 -> 105 MB). The threads' own malloc caches keep the renderer's many
// small allocations off the arena's lock.
void KeepPageMemoryInOneArena() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, kKeptAllocationBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
  pictavel::KeepPageMemoryBetweenConversions();
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "pictavel-convert: %s\n", message.c_str());
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pictavel::cli;
  const ParsedCommandLine parsed = ParseCommandLine(std::span<const char* const>(argv + 1, argc - 1));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "pictavel-convert: %s\nTry 'pictavel-convert --help' for more information.\n",
                 parsed.error.c_str());
    return kExitUsage;
  }
  const CommandLine& commandLine = parsed.commandLine;
  if (commandLine.action == Action::ShowHelp) {
    std::fputs(UsageText().c_str(), stdout);
    return kExitConverted;
  }
  if (commandLine.action == Action::ShowVersion) {
    std::printf("pictavel-convert %s\n", PICTAVEL_VERSION);
    return kExitConverted;
  }

  if (commandLine.watch.sourceFolder) return RunWatchCommand(commandLine);

  RunSettings settings{commandLine.request, commandLine.outputFolder, commandLine.separateFolder,
                       commandLine.keepTreeRoot, {}, {}};
  std::error_code notFolder;
  if (commandLine.keepTreeRoot && !std::filesystem::is_directory(*commandLine.keepTreeRoot, notFolder)) {
    std::fprintf(stderr,
                 "pictavel-convert: --keep-tree '%s': not a folder\n"
                 "Try 'pictavel-convert --help' for more information.\n",
                 commandLine.keepTreeRoot->c_str());
    return kExitUsage;
  }
  if (commandLine.passwordFile) {
    settings.passwords.filePassword = ReadPasswordFile(*commandLine.passwordFile);
    if (!settings.passwords.filePassword) {
      std::fprintf(stderr,
                   "pictavel-convert: --password-file '%s': cannot read the file\n"
                   "Try 'pictavel-convert --help' for more information.\n",
                   commandLine.passwordFile->c_str());
      return kExitUsage;
    }
  }
  // A list read from standard input leaves nothing there to answer with.
  settings.passwords.mayPrompt = isatty(STDIN_FILENO) && !commandLine.quiet && commandLine.filesFrom != "-";

  const RunDocumentsChoice chosen = ChooseRunDocuments(commandLine, [](const char* name) { return std::getenv(name); });
  if (!chosen.documents) {
    if (!chosen.usageError) return Fail(chosen.error);
    std::fprintf(stderr, "pictavel-convert: %s\n", chosen.error.c_str());
    return kExitUsage;
  }
  if (!chosen.shareLine.empty()) std::fprintf(stderr, "pictavel-convert: %s\n", chosen.shareLine.c_str());
  if (!chosen.note.empty() && !commandLine.quiet) std::fprintf(stderr, "pictavel-convert: %s\n", chosen.note.c_str());
  const RunDocuments& documents = *chosen.documents;
  settings.documents = DocumentsLikeOutputs(documents.files, commandLine.request.options.imageType);
  settings.request.protectedFiles = std::make_shared<const std::vector<std::filesystem::path>>(settings.documents);
  std::error_code error;
  std::error_code making;
  const bool made = std::filesystem::create_directories(commandLine.outputFolder, making);
  if (!std::filesystem::is_directory(commandLine.outputFolder, error)) {
    return Fail("cannot create output folder " + commandLine.outputFolder.string() + ": " +
                FolderFailure(commandLine.outputFolder, making));
  }
  // Held from here on: the run writes into this folder or nowhere.
  pictavel::OutputRun outputRun;
  if (std::string failure; !outputRun.Hold(commandLine.outputFolder, failure, made)) return Fail(failure);
  settings.request.outputRun = &outputRun;

  std::string openError;
  std::unique_ptr<ResumeLedger> ledger;
  if (commandLine.resume) {
    const std::string options =
        OutputOptionsText(commandLine.request, commandLine.separateFolder, commandLine.keepTreeRoot);
    ledger = ResumeLedger::Open(commandLine.outputFolder, options, openError);
    if (!ledger) return Fail(openError);
  }
  std::unique_ptr<JsonReport> report;
  if (commandLine.reportFile) {
    report = JsonReport::Open(*commandLine.reportFile, openError);
    if (!report) return Fail(openError);
  }

  InstallInterruptHandler();
  ProgressDisplay display(isatty(STDERR_FILENO) && !commandLine.quiet, commandLine.quiet);
  const BatchSettings batch{documents.pageWorkers, ledger.get(), report.get()};
  KeepPageMemoryInOneArena();
  const bool allConverted = RunDocumentBatch(documents.files, settings, display, batch);
  return allConverted && !InterruptRequested() ? kExitConverted : kExitFailed;
}
