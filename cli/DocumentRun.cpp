#include "DocumentRun.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "ConvertPDFToImages.h"
#include "Interrupt.h"
#include "VNLUtil.h"
#include "platform/PdfDocument.h"

namespace pictavel::cli {
namespace {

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

// Opens the document once to tell "cannot open" and "wrong password" apart
// from failed pages, which the engine's answer alone cannot.
std::optional<OpenedDocument> CheckDocument(const std::filesystem::path& file, const RunSettings& settings,
                                            std::string& reason) {
  const std::string name = file.string();
  const auto document = platform::PdfDocument::CreateWithPath(file);
  if (!document) {
    reason = "cannot open";
    return std::nullopt;
  }
  std::optional<std::string> password = FindDocumentPassword(*document, settings.passwords, name);
  if (!password) {
    reason = InterruptRequested() ? "cancelled" : "wrong password";
    return std::nullopt;
  }
  return OpenedDocument{std::move(*password), document->NumberOfPages()};
}

}  // namespace

DocumentOutcome ConvertDocument(const std::filesystem::path& file, const RunSettings& settings,
                                ProgressDisplay& display, ProgressTarget* pageTarget) {
  DocumentOutcome outcome;
  const std::optional<OpenedDocument> opened = CheckDocument(file, settings, outcome.reason);
  if (!opened) return outcome;

  // A document folder that cannot be made falls back to the output folder;
  // only a folder made here for this document is ever removed again.
  std::filesystem::path folder = settings.outputFolder;
  bool ownFolder = false;
  if (settings.separateFolder) {
    if (auto made = GetUniqueFolderURLForFile(settings.outputFolder, file, true)) {
      folder = std::move(*made);
      ownFolder = true;
    }
  }

  ImageConversion request = settings.request;
  request.sourceURL = &file;
  request.destinationFolderURL = &folder;
  request.options.password = &opened->password;
  request.progressCallback = {pageTarget ? pageTarget : &display, &ProgressTarget::UpdatePageProgressStatus};

  outcome.folder = folder;
  outcome.pagesInRun = PagesInRun(request.options, opened->pageCount);
  display.BeginDocument(file.filename().string(), outcome.pagesInRun);
  // A run cut short by Ctrl-C may still answer 1: pages never handed out do
  // not count as failed in the engine, but the document is incomplete.
  if (ConvertPDFToImages(&request) == 1 && !InterruptRequested()) {
    outcome.converted = true;
    return outcome;
  }
  if (ownFolder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  outcome.reason = InterruptRequested() ? "cancelled" : opened->pageCount < 1 ? "no pages" : "some pages failed";
  return outcome;
}

}  // namespace pictavel::cli
