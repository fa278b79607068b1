#include "formats/ImageEncoder.h"

#include <string_view>

#include "formats/BmpEncoder.h"
#include "formats/FaxEncoder.h"
#include "formats/GifEncoder.h"
#include "formats/IcnsEncoder.h"
#include "formats/IcoEncoder.h"
#include "formats/Jpeg2000Encoder.h"
#include "formats/JpegEncoder.h"
#include "formats/MacPaintEncoder.h"
#include "formats/OpenExrEncoder.h"
#include "formats/PdfImageEncoder.h"
#include "formats/PictEncoder.h"
#include "formats/PngEncoder.h"
#include "formats/PsdEncoder.h"
#include "formats/SgiEncoder.h"
#include "formats/TgaEncoder.h"
#include "formats/TiffEncoder.h"
#include "formats/XbmEncoder.h"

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
    {"com.adobe.photoshop-image", EncodePhotoshopImage},
    {"com.truevision.tga-image", EncodeTargaImage},
    {"com.microsoft.bmp", EncodeBMPImage},
    {"com.sgi.sgi-image", EncodeSGIImage},
    {"com.apple.pict", EncodePICTImage},
    {"com.apple.macpaint-image", EncodeMacPaintImage},
    {"public.xbitmap-image", EncodeXBitmapImage},
    {"com.compuserve.gif", EncodeGIFImage},
    {"public.jpeg-2000", EncodeJPEG2000Image},
    {"com.ilm.openexr-image", EncodeOpenEXRImage},
    {"public.fax", EncodeFaxImage},
};

Encoder FindEncoder(std::string_view typeIdentifier) {
  for (const EncoderEntry& entry : kEncoders) {
    if (entry.typeIdentifier == typeIdentifier) return entry.encode;
  }
  return nullptr;
}

}  // namespace

bool HasImageEncoder(const std::string& typeIdentifier) { return FindEncoder(typeIdentifier) != nullptr; }

bool EncodeImageToBuffer(const std::string& typeIdentifier, const PageBitmap& image, const ImageProperties& properties,
                         std::vector<std::uint8_t>& out) {
  const Encoder encode = FindEncoder(typeIdentifier);
  if (image.packedRgb && !AcceptsPackedRgb(typeIdentifier)) return false;
  return encode != nullptr && encode(image, properties, out);
}

bool AcceptsPackedRgb(const std::string& typeIdentifier) { return typeIdentifier == "public.png"; }

}  // namespace pictavel::platform
