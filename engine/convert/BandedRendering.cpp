/*
 * Draws a page as a series of bands through one reused buffer, into a row sink or, for a
 * render-only run, into nothing. RenderPageInBands chooses the sink, DrawBands prepares the page
 * once and then fills and hands over band after band, and RunWatched wraps the renderer calls so
 * that the page's watch can stop them. Failure travels as false plus a text in `failure`; where a
 * drawing or a writer gives up on a stopped page, the watch's reason replaces theirs. A file of
 * its own is published only after the sink has finished and the watch is found not to have stopped
 * the page.
 */
#include "convert/BandedRendering.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "output/FileOutput.h"
#include "convert/PageMemory.h"
#include "convert/PageWatch.h"
#include "convert/ImageFiles.h"
#include "convert/PageRendering.h"
#include "formats/io/RowSink.h"
#include "convert/MultiPageOutput.h"

namespace pictavel {

namespace {

using platform::ColorSpaceModel;
using platform::PageBitmap;

// Also a marker: RenderPageInBands compares `failure` with this text to tell rows the writer
// refused from a failed drawing, and then looks for the file's own reason.
constexpr const char* kRowsNotWritten = "the image file could not be written";

bool ShouldStop(const ConversionJob& job) { return job.Failed() || job.IsCancelled(); }

// Returns false in every case so that callers can return it directly. When another page failed,
// `failure` is left as it is, even if the run was cancelled as well.
bool Stopped(const ConversionJob& job, std::string& failure) {
  if (!job.Failed()) failure = "cancelled";
  return false;
}

std::string SizeText(const PageArea& page) {
  return std::to_string(page.width) + " x " + std::to_string(page.height) + " pixels";
}

// Draws every band of the page and passes it to `sink` (none: render only).
bool DrawBands(ConversionJob& job, const PageArea& page, platform::RowSink* sink, std::string& failure) {
  std::unique_ptr<platform::PdfDocument::PreparedPage> prepared;
  WatchedPage& watched = *page.watched;
  const bool read = RunWatched(job, watched, failure, [&](platform::DrawControl& control) {
    prepared = job.document->PreparePage(page.number, page.box, page.rotation, page.scale, &control, &failure);
    return prepared != nullptr;
  });
  if (!read) return false;

  PageBitmap band;
  band.width = page.width;
  band.model = page.model;
  band.packedRgb = DrawsPackedRgb(job, page.model);
  band.bytesPerRow = static_cast<std::size_t>(platform::BytesPerPixel(band)) * static_cast<std::size_t>(page.width);
  // Cut where bands of four bytes a pixel would be, so the writers see the
  // same bands whatever the layout.
  int rows = BandRows(BandMemoryBudget(job), static_cast<std::size_t>(platform::BytesPerPixel(page.model)) *
                                                 static_cast<std::size_t>(page.width),
                      page.height);
  // Bands cut where the writer wants them spare it copying rows aside.
  if (const int whole = sink != nullptr ? sink->RowsTakenWhole() : 1; rows > whole && rows < page.height) {
    rows -= rows % whole;
  }
  const PageMemory buffer(band.bytesPerRow * static_cast<std::size_t>(rows));
  if (!buffer) {
    failure = "out of memory for a band of " + std::to_string(rows) + " rows of " + std::to_string(page.width) +
              " pixels";
    return false;
  }
  band.data = buffer.data();
  // Background before drawing: no ink for CMYK, white otherwise (opaque
  // white for RGB), as for a whole page.
  const std::uint8_t background = page.model == ColorSpaceModel::CMYK ? 0 : 255;

  for (int top = 0; top < page.height; top += rows) {
    band.height = std::min(rows, page.height - top);
    // The same struct and buffer serve each band, so the flag and the pixels left by the band
    // before must be reset before drawing.
    band.knownOpaque = false;
    std::memset(band.data, background, band.bytesPerRow * static_cast<std::size_t>(band.height));
    // Asked before the drawing and again before the writing, so a run that is over spends no more
    // work on this band.
    if (ShouldStop(job)) return Stopped(job, failure);
    const bool drawn = RunWatched(job, watched, failure, [&](platform::DrawControl& control) {
      return prepared->DrawBand(band, top, platform::PdfDocument::Content::OpaqueWhite, &control, &failure);
    });
    if (!drawn) return false;
    band.knownOpaque = true;  // drawn over opaque white
    if (ShouldStop(job)) return Stopped(job, failure);
    if (sink != nullptr && !sink->Rows(band)) {
      // A writer can give up because the page was stopped, so the watch is asked before the file
      // is blamed.
      if (!PageStopped(watched, failure)) failure = kRowsNotWritten;
      return false;
    }
    // Catches a stop that came while the rows were being written, after RunWatched had already
    // returned.
    if (PageStopped(watched, failure)) return false;
  }
  return true;
}

}  // namespace

bool RunWatched(ConversionJob& job, WatchedPage& page, std::string& failure,
                const std::function<bool(platform::DrawControl& control)>& draw) {
  platform::DrawControl control(static_cast<std::size_t>(PageMemoryBudget(job)));
  page.Attach(control);
  const bool drawn = draw(control);
  page.Detach();
  // A stop outranks the drawing's own result: even one that reported success fails here, with the
  // watch's reason.
  if (PageStopped(page, failure)) return false;
  return drawn;
}

// Leaves `failure` untouched when the page was not stopped, so callers can use it as a plain test
// without losing an earlier reason.
bool PageStopped(const WatchedPage& page, std::string& failure) {
  if (!page.Stopped()) return false;
  failure = page.Reason();
  return true;
}

// A budget of 0 means the default, not an unlimited page.
std::uint64_t PageMemoryBudget(const ConversionJob& job) {
  return job.pageBudget.memoryBytes ? job.pageBudget.memoryBytes : kDefaultPageMemoryBytes;
}

std::uint64_t BandMemoryBudget(const ConversionJob& job) {
  return job.pageBudget.bandMemoryBytes > 0 ? job.pageBudget.bandMemoryBytes : kDefaultBandMemoryBytes;
}

// Multi-page types pass without asking for a row writer, since their sink comes from the job's
// MultiPageOutput and not from CreateRowSink.
bool CanRenderInBands(const ConversionJob& job) {
  return ImageTypeHas(job.imageType, kImageMultiPage) || platform::TakesRowsInOrder(job.imageType);
}

int BandRows(std::uint64_t budget, std::size_t bytesPerRow, int height) {
  // The division stays in 64 bits and is clamped before the cast, so a huge budget cannot overflow
  // the int. A budget of 1,000 bytes with rows of 20,000 gives 0, raised to 1: that band exceeds
  // the budget, but the page still advances.
  const std::uint64_t rows = budget / std::max<std::size_t>(bytesPerRow, 1);
  return static_cast<int>(std::clamp<std::uint64_t>(rows, 1, static_cast<std::uint64_t>(std::max(height, 1))));
}

bool RenderPageInBands(ConversionJob& job, const PageArea& page, const std::filesystem::path& outputPath,
                       bool renderOnly, std::string& failure) {
  try {
    if (renderOnly) return DrawBands(job, page, nullptr, failure);
    if (MultiPageOutput* output = job.multiPageOutput) {
      const auto sink = output->BeginPage(job, page.width, page.height, page.model);
      // The order matters: the watch is asked once more after the last band, so a stopped page is
      // not finished in the shared file.
      if (sink && DrawBands(job, page, sink.get(), failure) && !PageStopped(*page.watched, failure) &&
          sink->Finish()) {
        return true;
      }
      // Rows the file would not take: the file knows why.
      if ((failure.empty() || failure == kRowsNotWritten) && !job.Failed()) {
        failure = output->Failure();
      }
      return false;
    }
    StreamedFile file(outputPath, job.placement);
    // Drawn over opaque white.
    const platform::PageShape shape{page.width, page.height, page.model, true, DrawsPackedRgb(job, page.model)};
    const platform::ImageProperties properties = CreateImageProperties(job, &page.watched->StopFlag());
    const auto sink = platform::CreateRowSink(job.imageType, shape, properties, file);
    // A writer that fails while its file does not says nothing of why.
    const auto writeFailure = [&](std::string otherwise) {
      failure = file.Error() != 0 ? WriteFailureReason(file.Error(), outputPath) : std::move(otherwise);
      return false;
    };
    if (!sink) {
      std::string refusal = platform::RowSinkRefusal(job.imageType, shape, properties);
      return writeFailure(refusal.empty() ? "this image type cannot hold a page of " + SizeText(page)
                                          : std::move(refusal));
    }
    if (!DrawBands(job, page, sink.get(), failure)) {
      // Only refused rows are traced to the file; a drawing that failed or was stopped keeps the
      // reason DrawBands gave.
      return failure == kRowsNotWritten ? writeFailure(failure) : false;
    }
    if (!sink->Finish()) return PageStopped(*page.watched, failure) ? false : writeFailure(kRowsNotWritten);
    // A page stopped while its last rows were encoded is not published.
    if (PageStopped(*page.watched, failure)) return false;
    return file.Publish(&failure);
  } catch (const std::bad_alloc&) {
    failure = "out of memory while writing a page of " + SizeText(page);
    return false;
  }
}

}  // namespace pictavel
