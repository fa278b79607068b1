/*
 * Renders one page of a job: works out its size in pixels, draws it over a blank background and
 * passes the bitmap to the writer for the image type. A page whose bitmap would exceed the band
 * budget goes to the banded renderer instead, if the image type allows it. Results travel through
 * the job's shared success flag, so one failed page also makes the others stop at their next
 * check.
 */
#include "PageRendering.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "BandedRendering.h"
#include "ImageWriters.h"
#include "VNLUtil.h"
#include "platform/TiffWriter.h"

namespace pictavel {

namespace {

using platform::ColorSpaceModel;

std::atomic<bool> gRenderOnly{false};

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

// The CMYK TIFF type overrides the colour model asked for; a model not named here falls back to
// RGB.
ColorSpaceModel BitmapModel(const ConversionJob& job) {
  if (job.imageType == kImageTypeTIFFCMYK) return ColorSpaceModel::CMYK;
  if (job.colorModel == kColorModelGray) return ColorSpaceModel::Gray;
  if (job.colorModel == kColorModelCMYK) return ColorSpaceModel::CMYK;
  return ColorSpaceModel::RGB;
}

// Background before drawing: no ink for CMYK, white otherwise (opaque white
// for RGB, whose alpha byte is filled too).
std::uint8_t BackgroundByte(ColorSpaceModel model) { return model == ColorSpaceModel::CMYK ? 0 : 255; }

// A side given as 0 is left free; with both given, the page fits inside them in proportion. A 600
// x 800 page in 300 x 300 first gets 0.5, but 400 is too high, so 300 / 800 = 0.375 gives 225 x
// 300. With both 0 the factor is 0, and RenderPage fails the page for having no width.
double ResizeFactor(const ImageResizeOptions& resize, double W, double H) {
  const double rw = resize.width, rh = resize.height;
  if (rh == 0 && rw > 0) return rw / W;
  if (rw == 0 && rh > 0) return rh / H;
  double f = rw / W;
  if (static_cast<double>(PixelExtent(f, H)) > rh) f = rh / H;
  return f;
}

bool ShouldStop(const ConversionJob& job) { return job.Failed() || job.IsCancelled(); }

}  // namespace

// Rounds to whole pixels, ties to even in the default rounding mode. Going through float first
// drops tiny errors of the double product: 100.50000001 becomes 100.5 and then 100. Answers 0 for
// nothing drawable and -1 for too large; RenderPage rejects both.
std::int64_t PixelExtent(double scale, double points) {
  const float product = static_cast<float>(scale * points);
  if (!std::isfinite(product) || product <= 0) return 0;
  if (product >= static_cast<float>(std::numeric_limits<std::int64_t>::max() / 8)) return -1;
  return static_cast<std::int64_t>(std::nearbyint(product));
}

void SetRenderOnlyForBenchmarks(bool renderOnly) { gRenderOnly.store(renderOnly); }

std::size_t MaxBitmapBytes() {
  // Several pages render at once; a page that would take more than a share
  // of the machine's memory fails instead of dragging the machine into swap.
  static const std::size_t limit = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // If the system does not tell its memory, 8 GiB is assumed, which makes the limit 2 GiB; from
    // 16 GiB upwards the limit stays at 4 GiB.
    const std::size_t physical = pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * pageSize
                                                           : std::size_t{8} << 30;
    return std::min<std::size_t>(std::size_t{4} << 30, physical / 4);
  }();
  return limit;
}

void RenderPage(ConversionJob& job, std::int64_t pageNumber, std::uint8_t resizeEnabled,
                platform::MultiPageTiffFile* tiffFile, std::int64_t index, std::int64_t pagesInRun, float scale,
                ImageResizeOptions resizeOptions, const std::filesystem::path& outputURL) {
  if (job.Failed()) return;
  if (job.target) {
    // A page cancelled before it starts leaves the success flag alone, whereas one stopped at a
    // later check returns false and marks the job failed.
    if (job.target->isConversionCancelled()) return;
    if (job.selector) {
      // Only the number reported is shifted: page 3 of a range starting at 5 is announced as 7,
      // while the document is still asked for page 3.
      const std::int64_t number = job.offsetPageNumbers ? pageNumber + job.pageRangeStart - 1 : pageNumber;
      (job.target->*job.selector)(number);
    }
  }

  const bool succeeded = [&]() -> bool {
    if (pageNumber < 1 || pageNumber > std::numeric_limits<int>::max()) return false;
    const int number = static_cast<int>(pageNumber);
    const auto page = job.document->GetPage(number);
    if (!page) return false;

    platform::BoxRect box = page->cropBox;
    if (box.width == 0 || box.height == 0) box = page->mediaBox;
    if (box.width == 0 || box.height == 0) return true;  // nothing to draw; not a failure

    // At 90 or 270 degrees the sides swap, so a 600 x 800 box is sized as 800 x 600. The box
    // itself is passed on unturned, together with the rotation.
    const bool quarterTurn = (page->rotation / 90) % 2 != 0;
    const double W = quarterTurn ? box.height : box.width;
    const double H = quarterTurn ? box.width : box.height;

    double s = scale;
    if (resizeEnabled) {
      const double f = ResizeFactor(resizeOptions, W, H);
      // A size in pixels replaces the scale, any other unit multiplies it: with scale 2 and factor
      // 0.5, a page 600 wide becomes 300 pixels in the first case and 600 in the second.
      s = resizeOptions.sizeUnit == kSizeUnitPixels ? f : s * f;
    }

    const std::int64_t width = PixelExtent(s, W);
    const std::int64_t height = PixelExtent(s, H);
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() ||
        height > std::numeric_limits<int>::max()) {
      return false;
    }

    const ColorSpaceModel model = BitmapModel(job);
    const std::size_t bpp = platform::BytesPerPixel(model);
    // Every layout gets four bytes a pixel, so the bound does not depend on
    // the colour model.
    const std::size_t bufferBytes = 4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A product that wrapped is smaller than the true one, so dividing it back no longer yields
    // the height.
    const bool overflow = bufferBytes / 4 / static_cast<std::size_t>(width) != static_cast<std::size_t>(height);
    // Bands are tried before the limits below, as they need no buffer for the whole page; even an
    // overflowing size may go this way.
    if ((overflow || bufferBytes > BandMemoryBudget(job)) && CanRenderInBands(job)) {
      const PageArea area{number, box, page->rotation, s, static_cast<int>(width), static_cast<int>(height), model};
      return RenderPageInBands(job, area, tiffFile, index, pagesInRun, outputURL, gRenderOnly.load());
    }
    if (overflow || bufferBytes > MaxBitmapBytes()) return false;
    Buffer buffer(static_cast<std::uint8_t*>(std::malloc(bufferBytes)));
    if (!buffer) return false;

    platform::PageBitmap bitmap;
    bitmap.data = buffer.get();
    bitmap.width = static_cast<int>(width);
    bitmap.height = static_cast<int>(height);
    bitmap.bytesPerRow = bpp * bitmap.width;
    bitmap.model = model;
    std::memset(bitmap.data, BackgroundByte(model), bitmap.bytesPerRow * bitmap.height);

    if (ShouldStop(job)) return false;
    if (!job.document->DrawPage(number, box, page->rotation, s, bitmap,
                                platform::PdfDocument::Content::OpaqueWhite)) {
      return false;
    }
    bitmap.knownOpaque = true;  // drawn over opaque white
    if (ShouldStop(job)) return false;
    if (gRenderOnly.load(std::memory_order_relaxed)) return true;

    if (CompareSystemVersion(10, 7, 0) < 0 && model == ColorSpaceModel::CMYK && job.imageType == kImageTypeJPEG) {
      return WriteCMYKJPEG(job, bitmap.width, bitmap.height, bitmap.data, outputURL);
    }
    // Pages of this type go into the one open TIFF file at their index, and outputURL is not used.
    if (job.imageType == kImageTypeMultiPageTIFF) {
      return platform::WriteTIFFPage(tiffFile, bitmap.width, bitmap.height, bitmap.data, static_cast<int>(model),
                                     job.resolutionX, job.resolutionY, index, pagesInRun, false);
    }
    if (ShouldStop(job)) return false;
    return WriteImageFile(job, bitmap, outputURL);
  }();

  if (!succeeded) job.MarkFailed();
}

}  // namespace pictavel
