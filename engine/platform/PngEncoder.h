// PNG encoding of page bitmaps in memory: our own chunk writer over our own
// deflate for page images (FastDeflate.h).
#pragma once

#include <cstdint>
#include <vector>

#include "ImageEncoder.h"
#include "PageBitmap.h"

namespace pictavel::platform {

// The "public.png" encoder, 8 bits per sample. RGB bitmaps become RGBA with
// straight (un-premultiplied) alpha when `hasAlpha` is set and some pixel is
// not opaque, RGB otherwise (an alpha channel of 255 everywhere shows nothing);
// gray stays gray; CMYK, which PNG cannot hold, becomes RGB. The resolution,
// when given, is recorded in pixels per metre.
bool EncodePNGImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out);

}  // namespace pictavel::platform
