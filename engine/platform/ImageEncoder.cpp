/*
 * Picks an encoder by type identifier from a fixed table and calls it through a function pointer,
 * so adding a format takes one table entry with the shared signature.
 */
#include "ImageEncoder.h"

#include <string_view>

#include "IcnsEncoder.h"
#include "IcoEncoder.h"
#include "JpegEncoder.h"
#include "PdfImageEncoder.h"
#include "PngEncoder.h"
#include "TiffEncoder.h"

namespace pictavel::platform {
namespace {

using Encoder = bool (*)(const PageBitmap&, const ImageProperties&, std::vector<std::uint8_t>&);

struct EncoderEntry {
  std::string_view typeIdentifier;
  Encoder encode;
};

// Every identifier with an encoder behind it; any other fails.
constexpr EncoderEntry kEncoders[] = {
    {"public.jpeg", EncodeJPEGImage},
    {"public.png", EncodePNGImage},
    {"public.tiff", EncodeTIFFImage},
    {"com.apple.icns", EncodeICNSImage},
    {"com.microsoft.ico", EncodeICOImage},
    {"com.adobe.pdf", EncodePDFImage},
    {"com.adobe.illustrator.ai-image", EncodePDFImage},
};

// The comparison is exact and case-sensitive: "public.png" is found, "public.PNG" gives null.
Encoder FindEncoder(std::string_view typeIdentifier) {
  for (const EncoderEntry& entry : kEncoders) {
    if (entry.typeIdentifier == typeIdentifier) return entry.encode;
  }
  return nullptr;
}

}  // namespace

// Uses the same lookup as EncodeImageToBuffer, but true does not promise that a given image will
// encode.
bool HasImageEncoder(const std::string& typeIdentifier) { return FindEncoder(typeIdentifier) != nullptr; }

bool EncodeImageToBuffer(const std::string& typeIdentifier, const PageBitmap& image, const ImageProperties& properties,
                         std::vector<std::uint8_t>& out) {
  const Encoder encode = FindEncoder(typeIdentifier);
  // The null test must come first; an unknown identifier returns false and leaves the output as it
  // was.
  return encode != nullptr && encode(image, properties, out);
}

}  // namespace pictavel::platform
