// Windows icon files of page bitmaps.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"

namespace pictavel::platform {

// The Windows icon encoder: an icon directory of four PNG-compressed
// images, the page fitted into transparent squares of 16, 32, 48 and 256
// pixels; each entry records its PNG's own bits per pixel. Icons have no
// resolution; the properties are not read.
bool EncodeICOImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out);

}  // namespace pictavel::platform
