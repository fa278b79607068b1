#include "convert/PageRendering.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "convert/BandedRendering.h"
#include "output/FileOutput.h"
#include "convert/ImageFiles.h"
#include "convert/PageMemory.h"
#include "convert/PageWatch.h"
#include "pictavel/OutputNames.h"
#include "convert/MultiPageOutput.h"

namespace pictavel {

namespace {

using platform::ColorSpaceModel;

ColorSpaceModel BitmapModel(const ConversionJob& job) {
  if (ImageTypeHas(job.imageType, kImageAlwaysCMYK)) return ColorSpaceModel::CMYK;
  if (job.colorModel == ColorModel::Gray) return ColorSpaceModel::Gray;
  if (job.colorModel == ColorModel::CMYK) return ColorSpaceModel::CMYK;
  return ColorSpaceModel::RGB;
}

// Background before drawing: no ink for CMYK, white otherwise (opaque white
// for RGB, whose alpha byte is filled too).
std::uint8_t BackgroundByte(ColorSpaceModel model) { return model == ColorSpaceModel::CMYK ? 0 : 255; }

double ResizeFactor(const ImageResizeOptions& resize, double W, double H) {
  const double rw = resize.width, rh = resize.height;
  if (rh == 0 && rw > 0) return rw / W;
  if (rw == 0 && rh > 0) return rh / H;
  double f = rw / W;
  if (static_cast<double>(PixelExtent(f, H)) > rh) f = rh / H;
  return f;
}

bool ShouldStop(const ConversionJob& job) { return job.Failed() || job.IsCancelled(); }

// A page that stops because another page failed carries no reason of its
// own; one that stops for a cancel says so.
bool StoppedPage(const ConversionJob& job, std::string& failure) {
  if (!job.Failed()) failure = "cancelled";
  return false;
}

// Draws with the job's budgets, through its watch when it has one.
bool DrawWatched(ConversionJob& job, WatchedPage& watched, int number, const platform::BoxRect& box, int rotation,
                 double scale, const platform::PageBitmap& bitmap, std::string& failure) {
  return RunWatched(job, watched, failure, [&](platform::DrawControl& control) {
    return job.document->DrawPage(number, box, rotation, scale, bitmap, platform::PdfDocument::Content::OpaqueWhite,
                                  &control, &failure);
  });
}

// The largest resolution, in whole dots per inch, at which a page of W x H
// points still fits `limitBytes`; 0 when none does.
std::int64_t LargestFittingResolution(double W, double H, std::size_t limitBytes) {
  const double limit = static_cast<double>(limitBytes);
  auto fits = [&](std::int64_t dpi) {
    const std::int64_t w = PixelExtent(dpi / 72.0, W), h = PixelExtent(dpi / 72.0, H);
    return w > 0 && h > 0 && w <= std::numeric_limits<int>::max() && h <= std::numeric_limits<int>::max() &&
           static_cast<double>(w) * static_cast<double>(h) * 4 <= limit;
  };
  std::int64_t dpi = static_cast<std::int64_t>(72.0 * std::sqrt(limit / (4.0 * W * H))) + 1;
  while (dpi > 0 && !fits(dpi)) --dpi;
  return dpi;
}

std::string PageTooLargeReason(double W, double H, std::int64_t width, std::int64_t height, bool resized,
                               std::size_t limitBytes) {
  std::string reason = "the page is too large for one image";
  if (width > 0 && height > 0) {
    reason += " (" + std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
              std::to_string(limitBytes >> 20) + " MB per page)";
  }
  if (resized) return reason + "; choose a smaller size";
  const std::int64_t dpi = LargestFittingResolution(W, H, limitBytes);
  if (dpi > 0) reason += "; the largest resolution that fits is " + std::to_string(dpi) + " dpi";
  return reason;
}

}  // namespace

std::int64_t PixelExtent(double scale, double points) {
  const float product = static_cast<float>(scale * points);
  if (!std::isfinite(product) || product <= 0) return 0;
  if (product >= static_cast<float>(std::numeric_limits<std::int64_t>::max() / 8)) return -1;
  return static_cast<std::int64_t>(std::nearbyint(product));
}


bool DrawsPackedRgb(const ConversionJob& job, platform::ColorSpaceModel model) {
  // Pages are drawn over opaque white: a writer that takes R G B rows gets
  // them without the alpha byte every pixel would carry as 255.
  return model == ColorSpaceModel::RGB && platform::AcceptsPackedRgb(job.imageType);
}

std::size_t MaxBitmapBytes() {
  // Several pages render at once; a page that would take more than a share
  // of the machine's memory fails instead of dragging the machine into swap.
  static const std::size_t limit = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    const std::size_t physical = pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * pageSize
                                                           : std::size_t{8} << 30;
    return std::min<std::size_t>(std::size_t{4} << 30, physical / 4);
  }();
  return limit;
}

void RenderPage(ConversionJob& job, std::int64_t pageNumber, bool resizeEnabled, float scale,
                ImageResizeOptions resizeOptions, const std::filesystem::path& outputPath) {
  if (job.Failed()) return;
  if (job.progress) {
    if (job.progress->IsCancelled()) return;
    const std::int64_t number = job.offsetPageNumbers ? pageNumber + job.pageRangeStart - 1 : pageNumber;
    job.progress->PageStarted(number);
  }

  std::string failure;
  // One deadline for everything the page takes, from here on.
  WatchedPage watched(job.watch);
  const bool succeeded = [&]() -> bool {
    if (pageNumber < 1 || pageNumber > std::numeric_limits<int>::max()) {
      failure = "the page does not exist";
      return false;
    }
    const int number = static_cast<int>(pageNumber);
    const auto page = job.document->GetPage(number);
    if (!page) {
      failure = "the page does not exist or cannot be read";
      return false;
    }

    platform::BoxRect box = page->cropBox;
    if (box.width == 0 || box.height == 0) box = page->mediaBox;

    // Sizes in physical points: a page with a UserUnit is that many times
    // the size of its boxes.
    const bool quarterTurn = (page->rotation / 90) % 2 != 0;
    const double W = (quarterTurn ? box.height : box.width) * page->userUnit;
    const double H = (quarterTurn ? box.width : box.height) * page->userUnit;

    double s = scale;
    if (resizeEnabled) {
      const double f = ResizeFactor(resizeOptions, W, H);
      s = resizeOptions.sizeUnit == SizeUnit::Pixels ? f : s * f;
    }

    const std::int64_t width = PixelExtent(s, W);
    const std::int64_t height = PixelExtent(s, H);
    if (width == 0 || height == 0) {
      failure = "the image would be less than one pixel wide or high";
      return false;
    }
    const ColorSpaceModel model = BitmapModel(job);
    // The bounds count four bytes a pixel whatever the layout, so they do
    // not depend on the colour model or the writer.
    const bool fitsInts = width > 0 && height > 0 && width <= std::numeric_limits<int>::max() &&
                          height <= std::numeric_limits<int>::max();
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    if (fitsInts && pixels * 4 > static_cast<double>(BandMemoryBudget(job)) && pixels <= kMaxBandedPixels &&
        CanRenderInBands(job)) {
      const PageArea area{number, box, page->rotation, s * page->userUnit, static_cast<int>(width),
                          static_cast<int>(height), model, &watched};
      return RenderPageInBands(job, area, outputPath, job.renderOnly, failure);
    }
    // A page drawn whole holds its bitmap for the whole page: it counts
    // against the page's memory limit as well as the machine's share.
    const std::size_t bitmapLimit = std::min<std::uint64_t>(MaxBitmapBytes(), PageMemoryBudget(job));
    const bool tooLarge = width < 0 || height < 0 || width > std::numeric_limits<int>::max() ||
                          height > std::numeric_limits<int>::max() ||
                          static_cast<double>(width) * static_cast<double>(height) * 4 >
                              static_cast<double>(bitmapLimit);
    if (tooLarge) {
      failure = PageTooLargeReason(W, H, width, height, resizeEnabled, bitmapLimit);
      return false;
    }
    const bool packed = DrawsPackedRgb(job, model);
    const std::size_t bufferBytes =
        (packed ? 3 : 4) * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const PageMemory buffer(bufferBytes);
    if (!buffer) {
      failure = "out of memory for a " + std::to_string(width) + " x " + std::to_string(height) + " pixel image";
      return false;
    }

    platform::PageBitmap bitmap;
    bitmap.data = buffer.data();
    bitmap.width = static_cast<int>(width);
    bitmap.height = static_cast<int>(height);
    bitmap.model = model;
    bitmap.packedRgb = packed;
    bitmap.bytesPerRow = platform::BytesPerPixel(bitmap) * static_cast<std::size_t>(bitmap.width);
    std::memset(bitmap.data, BackgroundByte(model), bitmap.bytesPerRow * bitmap.height);

    if (ShouldStop(job)) return StoppedPage(job, failure);
    if (!DrawWatched(job, watched, number, box, page->rotation, s * page->userUnit, bitmap, failure)) return false;
    bitmap.knownOpaque = true;  // drawn over opaque white
    if (ShouldStop(job)) return StoppedPage(job, failure);
    if (job.renderOnly) return true;

    if (job.multiPageOutput) return job.multiPageOutput->AddPage(job, bitmap, failure);
    if (ShouldStop(job)) return StoppedPage(job, failure);
    return WriteImageFile(job, bitmap, outputPath, &failure, &watched);
  }();

  if (succeeded) {
    job.PageWritten(pageNumber);
  } else if (!failure.empty()) {
    job.FailPage(pageNumber, std::move(failure));
  } else {
    job.MarkFailed();
  }
}

}  // namespace pictavel
