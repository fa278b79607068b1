/*
 * Draws a page strip by strip into one reused buffer, so that memory follows the band budget
 * rather than the page height. DrawBands clears the buffer, has the document draw into it and
 * hands the rows to a sink before the next strip overwrites them. RenderPageInBands picks that
 * sink: a page of the shared multi-page TIFF, or an image file of its own that is published only
 * after the sink has finished.
 */
#include "BandedRendering.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "FileOutput.h"
#include "ImageWriters.h"
#include "platform/RowSink.h"
#include "platform/TiffWriter.h"

namespace pictavel {

namespace {

using platform::ColorSpaceModel;
using platform::PageBitmap;

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

bool ShouldStop(const ConversionJob& job) { return job.Failed() || job.IsCancelled(); }

// Draws every band of the page and passes it to `sink` (none: render only).
bool DrawBands(ConversionJob& job, const PageArea& page, platform::RowSink* sink) {
  const auto prepared = job.document->PreparePage(page.number, page.box, page.rotation, page.scale);
  if (!prepared) return false;

  PageBitmap band;
  band.width = page.width;
  band.model = page.model;
  band.bytesPerRow = static_cast<std::size_t>(platform::BytesPerPixel(page.model)) * static_cast<std::size_t>(page.width);
  const int rows = BandRows(BandMemoryBudget(job), band.bytesPerRow, page.height);
  std::unique_ptr<std::uint8_t, FreeDeleter> buffer(
      static_cast<std::uint8_t*>(std::malloc(band.bytesPerRow * static_cast<std::size_t>(rows))));
  if (!buffer) return false;
  band.data = buffer.get();
  // Background before drawing: no ink for CMYK, white otherwise (opaque
  // white for RGB), as for a whole page.
  const std::uint8_t background = page.model == ColorSpaceModel::CMYK ? 0 : 255;

  for (int top = 0; top < page.height; top += rows) {
    band.height = std::min(rows, page.height - top);
    // The buffer still carries the flag of the band before; it is raised again only once the new
    // drawing is complete.
    band.knownOpaque = false;
    std::memset(band.data, background, band.bytesPerRow * static_cast<std::size_t>(band.height));
    if (ShouldStop(job)) return false;
    if (!prepared->DrawBand(band, top, platform::PdfDocument::Content::OpaqueWhite)) return false;
    band.knownOpaque = true;  // drawn over opaque white
    // Asked again because drawing may take long; a stop here keeps the band from the sink, and the
    // false result makes the caller skip Finish and Publish.
    if (ShouldStop(job)) return false;
    if (sink != nullptr && !sink->Rows(band)) return false;
  }
  return true;
}

}  // namespace

std::uint64_t BandMemoryBudget(const ConversionJob& job) {
  return job.bandMemoryBytes > 0 ? job.bandMemoryBytes : kDefaultBandMemoryBytes;
}

bool CanRenderInBands(const ConversionJob& job) {
  return job.imageType == kImageTypeMultiPageTIFF || platform::TakesRowsInOrder(ImageTypeIdentifier(job.imageType));
}

// As many whole rows as the budget holds: 1,000,000 bytes at 30,000 a row give 33, or 20 when the
// page is only 20 high. A budget below one row still gives 1, since the loop in DrawBands advances
// by this number. The clamp comes before the cast, so a huge budget cannot overflow the int.
int BandRows(std::uint64_t budget, std::size_t bytesPerRow, int height) {
  const std::uint64_t rows = budget / std::max<std::size_t>(bytesPerRow, 1);
  return static_cast<int>(std::clamp<std::uint64_t>(rows, 1, static_cast<std::uint64_t>(std::max(height, 1))));
}

bool RenderPageInBands(ConversionJob& job, const PageArea& page, platform::MultiPageTiffFile* tiffFile,
                       std::int64_t index, std::int64_t pagesInRun, const std::filesystem::path& outputURL,
                       bool renderOnly) {
  try {
    if (renderOnly) return DrawBands(job, page, nullptr);
    if (job.imageType == kImageTypeMultiPageTIFF) {
      const auto sink = platform::BeginTIFFPage(tiffFile, page.width, page.height, static_cast<int>(page.model),
                                                job.resolutionX, job.resolutionY, index, pagesInRun, false);
      return sink && DrawBands(job, page, sink.get()) && sink->Finish();
    }
    // Declared before the sink, which is given this file to write to, so that the sink is
    // destroyed first.
    StreamedFile file(outputURL);
    if (!file.IsOpen()) return false;
    const platform::PageShape shape{page.width, page.height, page.model, true};  // drawn over opaque white
    const auto sink =
        platform::CreateRowSink(ImageTypeIdentifier(job.imageType), shape, CreateImageProperties(job), file);
    return sink && DrawBands(job, page, sink.get()) && sink->Finish() && file.Publish();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace pictavel
