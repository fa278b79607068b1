// MacPaint documents: a fixed 576 x 720 one-bit page.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"

namespace pictavel::platform {

// The MacPaint encoder. The format has one size only
// (8 x 10 inches at 72 dots per inch), so the page is scaled to fit it with
// its aspect ratio kept and centred on white; its luma (over white) is
// Atkinson-dithered to black and white, which keeps type crisp and flat
// areas clean while still suggesting greys. A 512-byte header with no
// patterns of its own, then 720 rows of 72 bytes, each packed with PackBits.
// The resolution is not used: the format has none but 72.
bool EncodeMacPaintImage(const PageBitmap& image, const ImageProperties& properties,
                         std::vector<std::uint8_t>& out);

}  // namespace pictavel::platform
