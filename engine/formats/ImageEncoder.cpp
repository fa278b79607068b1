#include "formats/ImageEncoder.h"

#include "formats/io/RowSink.h"

namespace pictavel::platform {

bool HasImageEncoder(ImageType type) {
  const ImageFormat* format = FindImageFormat(type);
  return format != nullptr && format->HasEncoder();
}

bool AcceptsPackedRgb(ImageType type) { return ImageTypeHas(type, kImageTakesPackedRgb); }

bool EncodeImageToBuffer(ImageType type, const PageBitmap& image, const ImageProperties& properties,
                         std::vector<std::uint8_t>& out) {
  const ImageFormat* format = FindImageFormat(type);
  if (format == nullptr || (image.packedRgb && !format->Has(kImageTakesPackedRgb))) return false;
  // A format with a row writer and no encoder of its own is written whole
  // through its row writer, so a page written whole and one written in
  // bands make the same file.
  if (format->encode != nullptr) return format->encode(image, properties, out);
  return format->rows != nullptr &&
         EncodeThroughRowSink(format->rows, format->Has(kImageAlphaWhenTranslucent), image, properties, out);
}

}  // namespace pictavel::platform
