/*
 * Turns a request into a report by way of a ConversionJob that lives for one call of Run. The
 * public entries differ only in whether pages are written and whether an open document is handed
 * in. Convert checks the request, opens and unlocks the document if needed, copies the settings
 * into the job and lets RunPageConversion do the pages. Run then collects what the job gathered,
 * also after a failure, so the report is filled in on either path.
 */
#include "pictavel/ConvertPDFToImages.h"

#include <algorithm>

#include "convert/ConversionJob.h"
#include "convert/ConvertOpenDocument.h"
#include "convert/DrawOnly.h"
#include "convert/ImageFiles.h"
#include "convert/PageConversionRun.h"
#include "formats/ImageEncoder.h"
#include "pictavel/OutputRun.h"

namespace pictavel {

bool ConversionJob::Open(const std::filesystem::path& path, std::string* failure) {
  sourcePath = path;
  document = platform::PdfDocument::CreateWithPath(path, failure);
  return document != nullptr;
}

bool ConversionJob::Unlock() {
  // Without a password the document is not asked at all, and the caller sees the same false as for
  // a wrong one.
  if (!document || !password) return false;
  return document->UnlockWithPassword(*password);
}

namespace {

bool Convert(const ImageConversion& request, ConversionJob& job, ConversionReport& report) {
  if (request.sourcePath.empty() || request.destinationFolder.empty()) {
    report.documentFailure = "incomplete request";
    return false;
  }
  job.password = request.options.password;
  // A document handed in is taken as already unlocked, so both the opening and the password check
  // are skipped. A null one passed to ConvertOpenDocument is opened from the request's path like
  // any other.
  const bool opened = job.document != nullptr;
  if (opened) {
    job.sourcePath = request.sourcePath;
  } else if (!job.Open(request.sourcePath, &report.documentFailure)) {
    if (report.documentFailure.empty()) report.documentFailure = "cannot open";
    return false;
  }
  report.repaired = job.document->WasRepaired();
  // A document that is not encrypted is never asked for a password.
  if (!opened && job.IsEncrypted() && !job.Unlock()) {
    // An empty password counts as none given, so the report says that one is needed and not that
    // it was wrong.
    report.documentFailure = LockedReason(*job.document, job.password && !job.password->empty());
    return false;
  }

  job.outputBaseName = request.outputBaseName;
  job.offsetPageNumbers = request.offsetPageNumbers;
  job.overwriteExisting = request.overwriteExisting;
  job.pageRangeStart = request.options.pages.FirstAsked();
  job.progress = request.progress;
  job.compressionQuality = static_cast<float>(request.options.compressionQuality);
  job.pngCompression = request.options.pngCompression;
  job.imageType = request.options.imageType;
  job.destinationFolder = request.destinationFolder;
  job.resolutionX = static_cast<float>(request.options.resolution);
  job.resolutionY = static_cast<float>(request.options.resolution);
  job.colorModel = request.options.colorModel;
  job.pageBudget = request.pageBudget;
  if (request.protectedFiles) {
    for (const std::filesystem::path& file : *request.protectedFiles) job.placement.Protect(file);
  }
  // Serves when the caller shares no run. `placement.run` then points at this local, so nothing
  // may use it once Convert has returned.
  OutputRun ownRun;
  job.placement.run = request.outputRun ? request.outputRun : &ownRun;
  job.placement.folder = job.placement.run->Folder(request.destinationFolder, report.documentFailure);
  if (!job.placement.folder) return false;

  const bool result = RunPageConversion(job, request.options, request.resizeEnabled, request.resizeOptions);
  // Copied even when empty, so it replaces any text an earlier step left in the report.
  report.documentFailure = job.documentFailure;
  return result;
}

ConversionReport Run(const ImageConversion& request, bool drawOnly,
                     std::unique_ptr<platform::PdfDocument> document = nullptr) {
  ConversionReport out;
  ConversionJob job;
  job.renderOnly = drawOnly;
  job.document = std::move(document);
  out.converted = Convert(request, job, out);
  // Null when the file could not be opened; the page count and plan then keep their defaults.
  if (job.document) {
    out.pageCount = job.document->NumberOfPages();
    out.plan = std::move(job.plan);
  }
  out.pagesWritten = job.pagesWritten.load();
  out.cancelled = job.IsCancelled();
  out.writtenPages = job.TakeWrittenPages();
  // Pages may finish on several threads and so in any order; the report lists them by number.
  std::sort(out.writtenPages.begin(), out.writtenPages.end());
  out.failedPages = job.TakeFailures();
  std::sort(out.failedPages.begin(), out.failedPages.end(),
            [](const PageFailure& a, const PageFailure& b) { return a.pageNumber < b.pageNumber; });
  // Pages that stopped for a cancel are not failures of the document.
  if (out.cancelled) {
    // Matches the exact text that PageWatch::Run and Stopped in the band drawing set, so the three
    // must change together. Pages that failed for another reason, such as the time budget, stay in
    // the list.
    std::erase_if(out.failedPages, [](const PageFailure& f) { return f.reason == "cancelled"; });
  }
  return out;
}

}  // namespace

// For a repaired file the answer allows for damage, because the lock itself may be a leftover that
// no password opens.
std::string LockedReason(const platform::PdfDocument& document, bool passwordGiven) {
  if (document.WasRepaired()) {
    return passwordGiven ? "wrong password, or the file is damaged (it had to be repaired)"
                         : "damaged beyond repair (the repaired file is locked by a password)";
  }
  return passwordGiven ? "wrong password" : "a password is needed";
}

ConversionReport ConvertPDFToImages(const ImageConversion& request) { return Run(request, false); }

ConversionReport DrawPagesOnly(const ImageConversion& request) { return Run(request, true); }

ConversionReport ConvertOpenDocument(const ImageConversion& request, std::unique_ptr<platform::PdfDocument> document) {
  return Run(request, false, std::move(document));
}

}  // namespace pictavel
