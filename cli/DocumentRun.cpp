#include "DocumentRun.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "pictavel/ConvertPDFToImages.h"
#include "Interrupt.h"
#include "KeepTree.h"
#include "pictavel/OutputRun.h"
#include "pictavel/OutputNames.h"
#include "pictavel/PdfDocument.h"

namespace pictavel::cli {
namespace {

// Failed pages named in one result line; the rest are counted.
constexpr std::size_t kReasonsShown = 3;

// How many pages the engine will convert, with the range clamped the way the
// engine clamps it; only the progress bar relies on it.
std::int64_t PagesInRun(const ImageConversionOptions& options, std::int64_t pageCount) {
  if (pageCount < 1) return 0;
  switch (options.pageRangeType) {
    case kPageRangeOnePage:
      return 1;
    case kPageRangeRange: {
      const std::int64_t last = std::min(std::max<std::int64_t>(options.pageRangeEnd, 1), pageCount);
      std::int64_t first = options.pageRangeStart >= 1 && options.pageRangeStart <= pageCount ? options.pageRangeStart : 1;
      first = std::min(first, last);
      return last - first + 1;
    }
    default:
      return pageCount;
  }
}

struct OpenedDocument {
  std::string password;
  std::int64_t pageCount = 0;
};

// Why no password opened the document, told apart from damage and from a
// run that simply had no way to ask.
std::string LockedReason(const platform::PdfDocument& document, const PasswordSource& passwords) {
  if (InterruptRequested()) return "cancelled";
  if (document.WasRepaired()) return "damaged beyond repair (the repaired file is locked by a password)";
  if (passwords.filePassword || passwords.mayPrompt) return "wrong password";
  return "a password is needed: give --password-file, or run on a terminal to be asked";
}

// Opens the document once to tell "cannot open" and "wrong password" apart
// from failed pages, and to ask for a password on the terminal.
std::optional<OpenedDocument> CheckDocument(const std::filesystem::path& file, const RunSettings& settings,
                                            std::string& reason) {
  const std::string name = file.string();
  std::string failure;
  const auto document = platform::PdfDocument::CreateWithPath(file, &failure);
  if (!document) {
    reason = failure.empty() ? "cannot open" : failure;
    return std::nullopt;
  }
  std::optional<std::string> password = FindDocumentPassword(*document, settings.passwords, name);
  if (!password) {
    reason = LockedReason(*document, settings.passwords);
    return std::nullopt;
  }
  if (document->NumberOfPages() < 1) {
    reason = "the document has no pages";
    return std::nullopt;
  }
  return OpenedDocument{std::move(*password), document->NumberOfPages()};
}

std::string PagesText(std::int64_t first, std::int64_t last) {
  return first == last ? "page " + std::to_string(first)
                       : "pages " + std::to_string(first) + "-" + std::to_string(last);
}

// What the user asked for when it differs from what the document allowed.
std::string ClampNote(const ImageConversionOptions& options, const ConversionReport& report) {
  if (options.pageRangeType != kPageRangeOnePage && options.pageRangeType != kPageRangeRange) return {};
  const std::int64_t askedLast = options.pageRangeType == kPageRangeOnePage ? options.pageRangeStart
                                                                             : options.pageRangeEnd;
  if (report.firstPage == options.pageRangeStart && report.lastPage == askedLast) return {};
  return "converted " + PagesText(report.firstPage, report.lastPage) + " of " + std::to_string(report.pageCount) +
         "; the document has no " + PagesText(options.pageRangeStart, askedLast);
}

struct PageSpan {
  std::int64_t first;
  std::int64_t last;
};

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
  std::int64_t next = report.firstPage;
  for (const std::int64_t page : done) {
    if (page > next) spans.push_back({next, page - 1});
    next = std::max(next, page + 1);
  }
  if (next <= report.lastPage) spans.push_back({next, report.lastPage});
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

std::string FailureText(const ConversionReport& report, bool writtenPagesKept) {
  if (!report.documentFailure.empty()) return report.documentFailure;
  if (report.failedPages.empty()) return "some pages failed";
  std::string text;
  for (std::size_t i = 0; i < report.failedPages.size() && i < kReasonsShown; ++i) {
    if (i > 0) text += "; ";
    text += "page " + std::to_string(report.failedPages[i].pageNumber) + ": " + report.failedPages[i].reason;
  }
  if (report.failedPages.size() > kReasonsShown) {
    text += "; and " + std::to_string(report.failedPages.size() - kReasonsShown) + " more pages";
  }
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
                                ProgressDisplay& display, ProgressTarget* pageTarget) {
  DocumentOutcome outcome;
  const auto subfolder = OutputSubfolder(file, settings, outcome.reason);
  if (!subfolder) return outcome;
  const std::optional<OpenedDocument> opened = CheckDocument(file, settings, outcome.reason);
  if (!opened) return outcome;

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
  // A document folder that cannot be made falls back to the output folder;
  // only a folder made here for this document is ever removed again.
  bool ownFolder = false;
  if (settings.separateFolder) {
    if (auto made = GetUniqueFolderURLForFile(folder, file, true)) {
      folder = std::move(*made);
      ownFolder = true;
    }
  }
  // Held by the run from here, and let go of when the document is done.
  OutputRun* const run = settings.request.outputRun;
  std::string holdFailure;
  const bool held = ownFolder && run && run->Hold(folder, holdFailure, true);
  struct Release {
    OutputRun* run;
    const std::filesystem::path& folder;
    ~Release() {
      if (run) run->Release(folder);
    }
  } release{held ? run : nullptr, folder};

  ImageConversion request = settings.request;
  request.sourceURL = &file;
  request.destinationFolderURL = &folder;
  request.options.password = &opened->password;
  request.progressCallback = {pageTarget ? pageTarget : &display, &ProgressTarget::UpdatePageProgressStatus};
  request.protectedFiles = &settings.documents;

  outcome.folder = folder;
  outcome.pagesInRun = PagesInRun(request.options, opened->pageCount);
  display.BeginDocument(file.filename().string(), outcome.pagesInRun);
  ConversionReport report;
  const bool converted = ConvertPDFToImages(&request, &report) == 1;
  outcome.pagesWritten = report.pagesWritten;
  for (const PageFailure& failure : report.failedPages) outcome.failedPages.push_back(failure.pageNumber);
  // A run cut short by a signal may still answer 1: pages never handed out
  // do not count as failed in the engine, but the document is incomplete.
  const bool cancelled = InterruptRequested() || report.cancelled;
  if (converted && !cancelled) {
    outcome.note = ClampNote(request.options, report);
    if (report.repaired) {
      outcome.note += std::string(outcome.note.empty() ? "" : "; ") + "the file was damaged and has been repaired";
    }
    outcome.converted = true;
    return outcome;
  }
  if (cancelled && report.failedPages.empty()) {
    // What was written stays: a cancel is not a failed document.
    outcome.reason = "cancelled; " + std::to_string(report.pagesWritten) + " of " +
                     std::to_string(outcome.pagesInRun) + " pages written";
    return outcome;
  }
  if (ownFolder) {
    std::error_code ignored;
    if (held) {
      run->RemoveOwnFolder(folder);
    } else {
      std::filesystem::remove_all(folder, ignored);
    }
    outcome.pagesWritten = 0;
  }
  outcome.reason = FailureText(report, !ownFolder);
  return outcome;
}

}  // namespace pictavel::cli
