#include "convert/ImageFiles.h"

#include "convert/BandedRendering.h"
#include "convert/PageWatch.h"

namespace pictavel {

platform::ImageProperties CreateImageProperties(const ConversionJob& job, const std::atomic<bool>* stop,
                                                std::uint64_t heldBytes) {
  platform::ImageProperties properties;
  properties.stop = stop;
  const std::uint64_t limit = PageMemoryBudget(job);
  // Never 0, which the encoders read as no limit at all.
  properties.workingMemory = limit > heldBytes ? limit - heldBytes : 1;
  const ImageFormat* format = FindImageFormat(job.imageType);
  const auto has = [format](ImageFormatFlag flag) { return format != nullptr && format->Has(flag); };
  if (has(kImageKeepsAlpha)) properties.hasAlpha = true;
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

bool WriteImageFile(const ConversionJob& job, const platform::PageBitmap& image,
                    const std::filesystem::path& outputURL, std::string* failure, const WatchedPage* page) {
  std::vector<std::uint8_t> buffer;
  const bool encoded = EncodeImage(job, image, buffer, page ? &page->StopFlag() : nullptr);
  if (page && page->Stopped()) {
    if (failure) *failure = page->Reason();
    return false;
  }
  if (!encoded) {
    if (failure) *failure = "the image encoder failed";
    return false;
  }
  return WriteFileAtomically(outputURL, buffer, job.placement, failure);
}

}  // namespace pictavel
