// PNG encoding of page bitmaps in memory, over libpng.
#pragma once

#include <cstdint>
#include <vector>

#include "ImageEncoder.h"
#include "PageBitmap.h"

namespace pictavel::platform {

// zlib level for PNG output: a balance of speed and size.
inline constexpr int kPngCompressionLevel = 6;

// The "public.png" encoder, 8 bits per sample. RGB bitmaps become RGBA with
// straight (un-premultiplied) alpha when `hasAlpha` is set, RGB otherwise;
// gray stays gray; CMYK, which PNG cannot hold, becomes RGB. The resolution,
// when given, is recorded in pixels per metre.
bool EncodePNGImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out);

}  // namespace pictavel::platform
