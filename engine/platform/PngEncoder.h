// PNG encoding of page bitmaps in memory: our own chunk writer over
// libdeflate, which compresses several times faster than zlib.
#pragma once

#include <cstdint>
#include <vector>

#include "ImageEncoder.h"
#include "PageBitmap.h"

namespace pictavel::platform {

// libdeflate level for PNG output. Page images are mostly flat colour, where
// low levels already find the long runs; higher ones cost time for little.
inline constexpr int kPngCompressionLevel = 2;

// The "public.png" encoder, 8 bits per sample. RGB bitmaps become RGBA with
// straight (un-premultiplied) alpha when `hasAlpha` is set and some pixel is
// not opaque, RGB otherwise (an alpha channel of 255 everywhere shows nothing);
// gray stays gray; CMYK, which PNG cannot hold, becomes RGB. The resolution,
// when given, is recorded in pixels per metre.
bool EncodePNGImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out);

}  // namespace pictavel::platform
