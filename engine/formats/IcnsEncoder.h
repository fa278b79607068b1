// Apple icon files of page bitmaps.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"

namespace pictavel::platform {

// The Apple icon encoder: an 'icns' container with the page fitted
// into transparent squares of 128, 256, 512 and 1024 pixels, each element a
// PNG (ic07, ic08, ic09, ic10). Icons have no resolution; the properties are
// not read.
bool EncodeICNSImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out);

}  // namespace pictavel::platform
