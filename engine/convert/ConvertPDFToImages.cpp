#include "pictavel/ConvertPDFToImages.h"

#include <algorithm>

#include "convert/ConversionJob.h"
#include "convert/ImageFiles.h"
#include "pictavel/OutputRun.h"
#include "convert/PageConversionRun.h"
#include "formats/ImageEncoder.h"

namespace pictavel {

bool ConversionJob::Open(const std::filesystem::path* url, std::string* failure) {
  if (!url) return false;
  sourceURL = url;
  document = platform::PdfDocument::CreateWithPath(*url, failure);
  return document != nullptr;
}

bool ConversionJob::Unlock() {
  if (!document || !password) return false;
  return document->UnlockWithPassword(*password);
}

namespace {

// Why an encrypted document stays locked. A repaired file can carry an
// encryption entry left over from another revision, which no password
// opens: that is damage, not a wrong password.
std::string LockedReason(const ConversionJob& job) {
  const bool given = job.password && !job.password->empty();
  if (job.document->WasRepaired()) {
    return given ? "wrong password, or the file is damaged (it had to be repaired)"
                 : "damaged beyond repair (the repaired file is locked by a password)";
  }
  return given ? "wrong password" : "a password is needed";
}

std::uint8_t Convert(const ImageConversion* request, ConversionJob& job, ConversionReport& report) {
  if (!request || !request->sourceURL || !request->destinationFolderURL) {
    report.documentFailure = "incomplete request";
    return 0;
  }
  job.password = request->options.password;
  if (!job.Open(request->sourceURL, &report.documentFailure)) {
    if (report.documentFailure.empty()) report.documentFailure = "cannot open";
    return 0;
  }
  report.repaired = job.document->WasRepaired();
  // A document that is not encrypted is never asked for a password.
  if (job.IsEncrypted() && !job.Unlock()) {
    report.documentFailure = LockedReason(job);
    return 0;
  }

  job.outputBaseName = request->outputBaseName;
  job.offsetPageNumbers = request->offsetPageNumbers;
  job.overwriteExisting = request->overwriteExisting;
  job.pageRangeStart = request->options.pageRangeStart;
  job.pageRangeEnd = request->options.pageRangeEnd;
  job.pageRangeType = request->options.pageRangeType;
  job.target = request->progressCallback.target;
  job.selector = request->progressCallback.selector;
  job.compressionQuality = static_cast<float>(request->options.compressionQuality);
  job.imageType = request->options.imageType;
  job.destinationFolderURL = request->destinationFolderURL;
  job.resolutionX = static_cast<float>(request->options.resolution);
  job.resolutionY = static_cast<float>(request->options.resolution);
  job.colorModel = request->options.colorModel;
  job.pageBudget = request->pageBudget;
  if (request->protectedFiles) {
    for (const std::filesystem::path& file : *request->protectedFiles) job.placement.Protect(file);
  }
  OutputRun ownRun;
  job.placement.run = request->outputRun ? request->outputRun : &ownRun;
  job.placement.folder = job.placement.run->Folder(*request->destinationFolderURL, report.documentFailure);
  if (!job.placement.folder) return 0;

  const std::uint8_t result = RunPageConversion(job, request->resizeEnabled, request->resizeOptions);
  report.documentFailure = job.documentFailure;
  return result;
}

}  // namespace

std::uint8_t ConvertPDFToImages(const ImageConversion* request, ConversionReport* report) {
  ConversionReport local;
  ConversionReport& out = report ? *report : local;
  out = ConversionReport{};
  ConversionJob job;
  const std::uint8_t result = Convert(request, job, out);
  if (job.document) {
    out.pageCount = job.document->NumberOfPages();
    out.firstPage = job.firstPage;
    out.lastPage = job.lastPage;
  }
  out.pagesWritten = job.pagesWritten.load();
  out.cancelled = job.IsCancelled();
  out.writtenPages = job.TakeWrittenPages();
  std::sort(out.writtenPages.begin(), out.writtenPages.end());
  out.failedPages = job.TakeFailures();
  std::sort(out.failedPages.begin(), out.failedPages.end(),
            [](const PageFailure& a, const PageFailure& b) { return a.pageNumber < b.pageNumber; });
  // Pages that stopped for a cancel are not failures of the document.
  if (out.cancelled) {
    std::erase_if(out.failedPages, [](const PageFailure& f) { return f.reason == "cancelled"; });
  }
  return result;
}

}  // namespace pictavel
