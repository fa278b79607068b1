// pictavel-convert: converts the pages of PDF documents into image files from
// the command line, through the same engine as the window.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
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
#include "StandardStreams.h"
#include "RunDocuments.h"
#include "ShellCompletion.h"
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

// The one image of a run into standard output; a run that made more is
// refused as a usage error, and nothing is written.
int SendTheImage(const pictavel::cli::StagingFolder& staging) {
  const auto files = staging.Files();
  if (files.size() != 1) {
    std::fprintf(stderr,
                 "pictavel-convert: -o - writes one image, and this document makes %zu: choose one page with\n"
                 "--pages N, or the multi-page type (-t tiff-multipage)\n",
                 files.size());
    return kExitUsage;
  }
  std::string failure;
  if (!pictavel::cli::CopyToStandardOutput(files.front(), failure)) return Fail(failure);
  return kExitConverted;
}

int ConvertDocuments(const pictavel::cli::CommandLine& commandLine) {
  using namespace pictavel::cli;
  RunSettings settings{commandLine.request, commandLine.outputFolder, commandLine.separateFolder,
                       commandLine.keepTreeRoot, {}, {}, {}};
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
  std::unique_ptr<SpooledInput> standardInput;
  if (std::find(documents.files.begin(), documents.files.end(), kStandardStream) != documents.files.end()) {
    std::string failure;
    if (!(standardInput = SpooledInput::Read(failure))) return Fail(failure);
    settings.standardInput = standardInput->path();
  }
  std::unique_ptr<StagingFolder> staging;
  if (commandLine.outputToStandardOutput) {
    std::string failure;
    if (!(staging = StagingFolder::Make(failure))) return Fail(failure);
    settings.outputFolder = staging->path();
  }
  const std::filesystem::path& outputFolder = settings.outputFolder;
  settings.documents = DocumentsLikeOutputs(documents.files, commandLine.request.options.imageType);
  settings.request.protectedFiles = std::make_shared<const std::vector<std::filesystem::path>>(settings.documents);
  std::error_code error;
  std::error_code making;
  const bool made = std::filesystem::create_directories(outputFolder, making);
  if (!std::filesystem::is_directory(outputFolder, error)) {
    return Fail("cannot create output folder " + outputFolder.string() + ": " + FolderFailure(outputFolder, making));
  }
  // Held from here on: the run writes into this folder or nowhere.
  pictavel::OutputRun outputRun;
  if (std::string failure; !outputRun.Hold(outputFolder, failure, made)) return Fail(failure);
  settings.request.outputRun = &outputRun;

  std::string openError;
  std::unique_ptr<ResumeLedger> ledger;
  if (commandLine.resume) {
    const std::string options =
        OutputOptionsText(commandLine.request, commandLine.separateFolder, commandLine.keepTreeRoot);
    ledger = ResumeLedger::Open(outputFolder, options, openError);
    if (!ledger) return Fail(openError);
  }
  std::unique_ptr<JsonReport> report;
  if (commandLine.reportFile) {
    report = JsonReport::Open(*commandLine.reportFile, openError);
    if (!report) return Fail(openError);
  }

  InstallInterruptHandler();
  ProgressDisplay display(isatty(STDERR_FILENO) && !commandLine.quiet, commandLine.quiet);
  const BatchSettings batch{documents.pageWorkers, ledger.get(), report.get(), documents.neverReplacing};
  KeepPageMemoryInOneArena();
  const bool allConverted = RunDocumentBatch(documents.files, settings, display, batch);
  if (!allConverted || InterruptRequested()) return kExitFailed;
  return staging ? SendTheImage(*staging) : kExitConverted;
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
  if (commandLine.action == Action::ShowCompletion) {
    std::fputs(CompletionScript(commandLine.completionShell).c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitConverted : kExitFailed;
  }
  if (commandLine.action == Action::ShowVersion) {
    std::printf("pictavel-convert %s\n", PICTAVEL_VERSION);
    return kExitConverted;
  }

  if (commandLine.watch.sourceFolder) return RunWatchCommand(commandLine);

  // Everything the run holds (its folder, report, record) is let go before
  // a stop signal ends the program.
  return EndLikeTheStopSignal(ConvertDocuments(commandLine));
}
