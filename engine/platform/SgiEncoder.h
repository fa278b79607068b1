// SGI (Iris) images, written by hand.
#pragma once

#include <cstdint>
#include <vector>

#include "ImageEncoder.h"
#include "PageBitmap.h"

namespace pictavel::platform {

// The "com.sgi.sgi-image" encoder: 8 bits per channel, one channel for gray
// pages, three (R G B) for RGB and CMYK pages, four with straight alpha when
// an RGB page has transparency. Run-length encoded, or stored verbatim when
// that comes out smaller. The format holds no resolution. Sides above 65535
// pixels fail.
bool EncodeSGIImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out);

}  // namespace pictavel::platform
