// GIF encoding of page bitmaps in memory: libimagequant chooses the palette,
// giflib writes the file.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"

namespace pictavel::platform {

// The GIF encoder, one 8-bit palette image. Gray bitmaps use a
// palette of the 256 grays as they are; RGB and CMYK (as RGB) go through a
// quantiser that keeps pure white exact, since giflib's own quantiser works
// at 5 bits per channel and turns a white page grey. With `hasAlpha`, pixels
// less than half opaque become the one transparent index (GIF has no partial
// transparency), named by a Graphic Control Extension; the others show their
// un-premultiplied colour. GIF stores no resolution. Sizes beyond 65,535
// pixels fail.
bool EncodeGIFImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out);

}  // namespace pictavel::platform
