/*
 * Writes a finished page bitmap to its image file in one of two ways. A type that has only a row
 * writer is streamed into the file, while others are encoded into a buffer that is then written
 * atomically. Both ways take their encoder settings from CreateImageProperties, which the band
 * drawing uses too. Both also ask the page's watch after encoding and before the file is put in
 * place, so a stopped page leaves with the watch's reason.
 */
#include "convert/ImageFiles.h"

#include <new>

#include "convert/BandedRendering.h"
#include "convert/PageWatch.h"
#include "formats/io/BitmapRows.h"
#include "formats/io/RowSink.h"
#include "output/FileOutput.h"

namespace pictavel {

platform::ImageProperties CreateImageProperties(const ConversionJob& job, const std::atomic<bool>* stop,
                                                std::uint64_t heldBytes) {
  platform::ImageProperties properties;
  properties.stop = stop;
  // The encoder gets what the bitmap leaves of the page's limit: with a limit of 100 MB and 60 MB
  // held, 40 MB remain. A bitmap at or over the limit leaves 1 byte.
  const std::uint64_t limit = PageMemoryBudget(job);
  // Never 0, which the encoders read as no limit at all.
  properties.workingMemory = limit > heldBytes ? limit - heldBytes : 1;
  const ImageFormat* format = FindImageFormat(job.imageType);
  // An unknown image type has no format entry and so answers no to each flag.
  const auto has = [format](ImageFormatFlag flag) { return format != nullptr && format->Has(flag); };
  if (has(kImageKeepsAlpha)) properties.hasAlpha = true;
  // One axis that is set is enough to pass both on; with both at 0 the properties keep their own
  // defaults.
  if (job.resolutionX != 0 || job.resolutionY != 0) {
    properties.dpiWidth = job.resolutionX;
    properties.dpiHeight = job.resolutionY;
  }
  if (has(kImageLzw)) properties.tiffCompression = 5;  // LZW
  if (has(kImageLossy)) properties.lossyCompressionQuality = job.compressionQuality;
  properties.smallerFiles = job.pngCompression == PngCompression::Small;
  return properties;
}

bool EncodeImage(const ConversionJob& job, const platform::PageBitmap& image, std::vector<std::uint8_t>& buffer,
                 const std::atomic<bool>* stop) {
  // A type without an encoder answers no here.
  const std::uint64_t bitmapBytes = image.bytesPerRow * static_cast<std::uint64_t>(image.height);
  return platform::EncodeImageToBuffer(job.imageType, image, CreateImageProperties(job, stop, bitmapBytes), buffer);
}

namespace {

constexpr const char* kEncoderFailed = "the image encoder failed";

// `page` is null for a drawing without a watch, and `failure` is null when the caller wants no
// reason.
bool StoppedWhileWritten(const WatchedPage* page, std::string* failure) {
  if (!page || !page->Stopped()) return false;
  if (failure) *failure = page->Reason();
  return true;
}

// The rows go through the type's row writer straight into the file, so the
// encoded page is never held in memory beside its bitmap.
bool StreamImageFile(const ConversionJob& job, const ImageFormat& format, const platform::PageBitmap& image,
                     const std::filesystem::path& outputURL, std::string* failure, const WatchedPage* page) {
  StreamedFile file(outputURL, job.placement);
  bool written = false;
  try {
    const std::uint64_t bitmapBytes = image.bytesPerRow * static_cast<std::uint64_t>(image.height);
    const platform::ImageProperties properties =
        CreateImageProperties(job, page ? &page->StopFlag() : nullptr, bitmapBytes);
    const auto shape = platform::WholeImageShape(image, format.Has(kImageAlphaWhenTranslucent));
    const auto sink = platform::CreateRowSink(job.imageType, shape, properties, file);
    // A type or shape that gets no sink counts as not written, as does running out of memory
    // below; both end in the same failure report.
    written = sink && platform::WriteWholeBitmap(*sink, image);
  } catch (const std::bad_alloc&) {
    written = false;
  }
  // Asked before `written`, since a stop can make the writer fail, and a file completed in spite
  // of the stop must not be published either.
  if (StoppedWhileWritten(page, failure)) return false;
  if (!written) {
    // The file's error is the more exact reason, so the encoder is named only when the file
    // reports none.
    if (failure) *failure = file.Error() != 0 ? WriteFailureReason(file.Error(), outputURL) : kEncoderFailed;
    return false;
  }
  return file.Publish(failure);
}

}  // namespace

bool WriteImageFile(const ConversionJob& job, const platform::PageBitmap& image,
                    const std::filesystem::path& outputURL, std::string* failure, const WatchedPage* page) {
  const ImageFormat* format = FindImageFormat(job.imageType);
  // Streaming needs a type with a row writer and no whole-image encoder, and a bitmap that can be
  // read. Anything else goes to EncodeImage, whose refusal becomes the failure.
  if (format != nullptr && format->encode == nullptr && format->rows != nullptr &&
      platform::IsReadableBitmap(image)) {
    return StreamImageFile(job, *format, image, outputURL, failure, page);
  }
  std::vector<std::uint8_t> buffer;
  const bool encoded = EncodeImage(job, image, buffer, page ? &page->StopFlag() : nullptr);
  // As in the streamed case, the stop is asked first, so that a cancelled encoding is not reported
  // as a broken encoder.
  if (StoppedWhileWritten(page, failure)) return false;
  if (!encoded) {
    if (failure) *failure = kEncoderFailed;
    return false;
  }
  return WriteFileAtomically(outputURL, buffer, job.placement, failure);
}

}  // namespace pictavel
