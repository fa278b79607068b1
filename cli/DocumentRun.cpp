#include "DocumentRun.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "Interrupt.h"
#include "KeepTree.h"
#include "PageSetText.h"
#include "StandardStreams.h"
#include "pictavel/DocumentJob.h"
#include "pictavel/PdfDocument.h"

namespace pictavel::cli {
namespace {

// Failed pages named in one result line; the rest are counted.
constexpr std::size_t kReasonsShown = 3;

// Why no password opened the document, told apart from damage and from a
// run that simply had no way to ask.
std::string LockedReason(const platform::PdfDocument& document, const PasswordSource& passwords) {
  if (InterruptRequested()) return "cancelled";
  if (document.WasRepaired()) return "damaged beyond repair (the repaired file is locked by a password)";
  if (passwords.filePassword || passwords.mayPrompt) return "wrong password";
  return "a password is needed: give --password-file, or run on a terminal to be asked";
}

// The file's password, the empty one, or the user's answer at the terminal.
PasswordChoice FromPasswordSource(const PasswordSource& passwords, const std::string& name) {
  return [&passwords, name](platform::PdfDocument& document, std::string& refusal) {
    std::optional<std::string> password = FindDocumentPassword(document, passwords, name);
    if (!password) refusal = LockedReason(document, passwords);
    return password;
  };
}

// The planned pages that were neither written nor failed themselves: a
// failed page ends the run, and the pages after it, or still waiting for a
// worker, or drawn at the same time, are dropped. Spans, not pages: a
// document may claim billions.
std::vector<PageSpan> PagesNotConverted(const ConversionReport& report, bool writtenPagesKept) {
  std::vector<std::int64_t> done;
  if (writtenPagesKept) done = report.writtenPages;
  for (const PageFailure& failure : report.failedPages) done.push_back(failure.pageNumber);
  std::sort(done.begin(), done.end());
  std::vector<PageSpan> spans;
  auto page = done.begin();
  for (const PageSpan& planned : report.plan.pages) {
    std::int64_t next = planned.first;
    for (; page != done.end() && *page <= planned.last; ++page) {
      if (*page > next) spans.push_back({next, *page - 1});
      next = std::max(next, *page + 1);
    }
    if (next <= planned.last) spans.push_back({next, planned.last});
  }
  return spans;
}

std::string NotConvertedText(const std::vector<PageSpan>& spans) {
  const bool one = spans.size() == 1 && spans[0].first == spans[0].last;
  std::string text = one ? "page " : "pages ";
  for (std::size_t i = 0; i < spans.size() && i <= kReasonsShown; ++i) {
    if (i > 0) text += ", ";
    if (i == kReasonsShown) {
      text += "...";
      break;
    }
    text += std::to_string(spans[i].first);
    if (spans[i].last > spans[i].first) text.append("-").append(std::to_string(spans[i].last));
  }
  text += one ? " was not converted" : " were not converted";
  return text;
}

// The reasons of a few failed pages, and the pages the run never reached.
std::string FailureText(const ConversionReport& report, bool writtenPagesKept) {
  std::string text = ConversionFailureText(report, kReasonsShown);
  if (!report.documentFailure.empty() || report.failedPages.empty()) return text;
  if (const auto spans = PagesNotConverted(report, writtenPagesKept); !spans.empty()) {
    text += "; " + NotConvertedText(spans);
  }
  return text;
}

}  // namespace

std::optional<std::filesystem::path> OutputSubfolder(const std::filesystem::path& file, const RunSettings& settings,
                                                     std::string& reason) {
  if (!settings.keepTreeRoot) return std::filesystem::path();
  auto mirrored = MirroredFolder(*settings.keepTreeRoot, file);
  if (!mirrored) reason = "not below the --keep-tree folder " + settings.keepTreeRoot->string();
  return mirrored;
}

DocumentOutcome ConvertDocument(const std::filesystem::path& file, const RunSettings& settings,
                                ProgressDisplay& display, ConversionProgress* pageTarget) {
  DocumentOutcome outcome;
  const auto subfolder = OutputSubfolder(file, settings, outcome.reason);
  if (!subfolder) return outcome;
  ImageConversion request = settings.request;
  request.progress = pageTarget ? pageTarget : &display;
  const bool fromStandardInput = file == kStandardStream;
  if (fromStandardInput && !request.outputBaseName) request.outputBaseName = "stdin";
  DocumentJob job(std::move(request), fromStandardInput ? settings.standardInput : file);
  // Opened before anything is made, to tell "cannot open" and "wrong
  // password" apart from failed pages, and to ask for a password on the
  // terminal.
  if (!job.Open() || !job.Unlock(FromPasswordSource(settings.passwords, file.string()))) {
    outcome.reason = job.Reason();
    return outcome;
  }

  std::filesystem::path folder = settings.outputFolder;
  if (!subfolder->empty()) {
    folder /= *subfolder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      outcome.reason = "cannot create folder " + folder.string() + ": " + error.message();
      return outcome;
    }
  }
  job.PlaceImagesIn(folder, settings.separateFolder);

  outcome.folder = job.Folder();
  outcome.pagesInRun = job.PlannedPages().Count();
  display.BeginDocument(file.filename().string(), outcome.pagesInRun);
  const DocumentResult result = job.Convert();
  const ConversionReport& report = result.report;
  outcome.pagesWritten = report.pagesWritten;
  outcome.pagesLeftOut = report.plan.leftOut;
  // A document with none of the pages fails, saying so.
  if (!report.plan.pages.empty()) outcome.warning = LeftOutWarning(report.plan.leftOut, report.pageCount);
  for (const PageFailure& failure : report.failedPages) outcome.failedPages.push_back(failure.pageNumber);
  // A run cut short by a signal may still count as converted: pages never
  // handed out do not count as failed in the engine, but the document is
  // incomplete.
  const bool interrupted = InterruptRequested() && result.status == DocumentStatus::Converted;
  if (result.status == DocumentStatus::Converted && !interrupted) {
    if (report.repaired) outcome.note = "the file was damaged and has been repaired";
    outcome.converted = true;
    return outcome;
  }
  if (result.status == DocumentStatus::Cancelled || interrupted) {
    // What was written stays: a cancel is not a failed document.
    outcome.reason = "cancelled; " + std::to_string(report.pagesWritten) + " of " +
                     std::to_string(outcome.pagesInRun) + " pages written";
    return outcome;
  }
  if (result.ownFolderRemoved) outcome.pagesWritten = 0;
  outcome.reason = FailureText(report, !result.ownFolderRemoved);
  return outcome;
}

}  // namespace pictavel::cli
