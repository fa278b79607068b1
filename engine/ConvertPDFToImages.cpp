/*
 * Turns a request into a ConversionJob and passes it to the page run. The document is opened, and
 * unlocked if encrypted, before the remaining settings are copied, so a request that fails there
 * answers 0 with no page started.
 */
#include "ConvertPDFToImages.h"

#include "ConversionJob.h"
#include "PageConversionRun.h"

namespace pictavel {

// Keeps the caller's pointer, not a copy of the path, so the path must outlive the job.
bool ConversionJob::Open(const std::filesystem::path* url) {
  if (!url) return false;
  sourceURL = url;
  document = platform::PdfDocument::CreateWithPath(*url);
  return document != nullptr;
}

bool ConversionJob::Unlock() {
  if (!document || !password) return false;
  return document->UnlockWithPassword(*password);
}

std::uint8_t ConvertPDFToImages(const ImageConversion* request) {
  if (!request || !request->sourceURL || !request->destinationFolderURL) return 0;

  ConversionJob job;
  // Set ahead of the other settings because Unlock reads it; an encrypted document without a
  // password fails there.
  job.password = request->options.password;
  if (!job.Open(request->sourceURL)) return 0;
  // A document that is not encrypted is never asked for a password.
  if (job.IsEncrypted() && !job.Unlock()) return 0;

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
  job.bandMemoryBytes = request->bandMemoryBytes;

  return RunPageConversion(job, request->resizeEnabled, request->resizeOptions);
}

}  // namespace pictavel
