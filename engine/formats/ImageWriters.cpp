/*
 * Encodes a finished page into an image file of the job's type. WriteImageFile encodes into memory
 * through EncodeImage, which picks the encoder by type identifier and passes it settings drawn
 * from the job, then hands the bytes to WriteFileAtomically. CMYK JPEGs take a separate path, from
 * raw samples straight to the JPEG encoder. On both paths a failed encode returns before the
 * output path is touched.
 */
#include "formats/ImageWriters.h"

#include <array>

#include "convert/PageWatch.h"
#include "formats/JpegEncoder.h"

namespace pictavel {

namespace {

// Indexed directly by image type, so the order is fixed and kLastImageType must stay below 24.
// Slot 0 is never read, because ImageTypeIdentifier answers types below 1 itself.
constexpr std::array<const char*, 24> kTypeIdentifiers = {
    "public.jpeg",
    "com.adobe.photoshop-image",
    "com.compuserve.gif",
    "public.jpeg-2000",
    "public.jpeg",
    "com.ilm.openexr-image",
    "com.apple.icns",
    "public.png",
    "com.adobe.pdf",
    "com.truevision.tga-image",
    "public.tiff",
    "com.microsoft.bmp",
    "com.sgi.sgi-image",
    "public.tiff",
    "com.apple.pict",
    "com.adobe.illustrator.ai-image",
    "com.apple.macpaint-image",
    "com.apple.quicktime-image",
    "com.microsoft.ico",
    "public.xbitmap-image",
    "com.kodak.flashpix.image",
    "public.fax",
    "public.camera-raw-image",
    "public.tiff",
};

constexpr int kJpegColorSpaceCMYK = 4;  // JCS_CMYK

}  // namespace

std::string ImageTypeIdentifier(std::int32_t imageType) {
  if (imageType < 1 || imageType > kLastImageType) return "public.jpeg";
  return kTypeIdentifiers[imageType];
}

// heldBytes is what the page already occupies, so the encoder gets only the rest of the budget:
// with a limit of 100 MB and 30 MB held, it may use 70 MB.
platform::ImageProperties CreateImageProperties(const ConversionJob& job, const std::atomic<bool>* stop,
                                                std::uint64_t heldBytes) {
  platform::ImageProperties properties;
  properties.stop = stop;
  // A job budget of 0 means the default limit, not an unlimited one.
  const std::uint64_t limit = job.pageBudget.memoryBytes ? job.pageBudget.memoryBytes : kDefaultPageMemoryBytes;
  // Never 0, which the encoders read as no limit at all.
  properties.workingMemory = limit > heldBytes ? limit - heldBytes : 1;
  const std::int32_t type = job.imageType;
  if (type == kImageTypeGIF || type == kImageTypeJPEG2000 || type == kImageTypePNG) properties.hasAlpha = true;
  // One nonzero direction is enough for both to be passed on, so the other may arrive as 0.
  if (job.resolutionX != 0 || job.resolutionY != 0) {
    properties.dpiWidth = job.resolutionX;
    properties.dpiHeight = job.resolutionY;
  }
  if (type == kImageTypeTIFF || type == kImageTypeTIFFCMYK || type == kImageTypeMultiPageTIFF) {
    properties.tiffCompression = 5;  // LZW
  }
  // Other types leave the quality unset; the JPEG 2000 encoder uses its own default only when no
  // value is given.
  if (type == kImageTypeJPEG2000 || type == kImageTypeJPEG) properties.lossyCompressionQuality = job.compressionQuality;
  return properties;
}

bool EncodeImage(const ConversionJob& job, const platform::PageBitmap& image, std::vector<std::uint8_t>& buffer,
                 const std::atomic<bool>* stop) {
  // A type without an encoder answers no here.
  const std::uint64_t bitmapBytes = image.bytesPerRow * static_cast<std::uint64_t>(image.height);
  return platform::EncodeImageToBuffer(ImageTypeIdentifier(job.imageType), image,
                                       CreateImageProperties(job, stop, bitmapBytes), buffer);
}

bool WriteImageFile(const ConversionJob& job, const platform::PageBitmap& image,
                    const std::filesystem::path& outputURL, std::string* failure, const WatchedPage* page) {
  std::vector<std::uint8_t> buffer;
  const bool encoded = EncodeImage(job, image, buffer, page ? &page->StopFlag() : nullptr);
  // Checked before the encoder's result: a stop can make the encoder fail, and the caller should
  // then get the page's reason, not the general message. An image finished just as the stop came
  // is dropped too.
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

// The casts cut fractions off, so 299.9 dpi is stored as 299; a quality of 0.5 becomes 50.
bool WriteCMYKJPEG(const ConversionJob& job, int width, int height, const std::uint8_t* buffer,
                   const std::filesystem::path& outputURL, std::string* failure) {
  // Readers take CMYK JPEGs (Adobe marker) as inverted, so ink is stored as
  // 255 - ink for the page to look right.
  const auto bytes = platform::EncodeJPEGToMemory(width, height, buffer, 4, kJpegColorSpaceCMYK,
                                                  static_cast<int>(job.resolutionX), static_cast<int>(job.resolutionY),
                                                  static_cast<int>(job.compressionQuality * 100), true);
  if (bytes.empty()) {
    if (failure) *failure = "the image encoder failed";
    return false;
  }
  return WriteFileAtomically(outputURL, bytes, job.placement, failure);
}

}  // namespace pictavel
