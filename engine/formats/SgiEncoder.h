// SGI (Iris) images, written by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// The SGI writer: 8 bits per channel, one channel for gray
// pages, three (R G B) for RGB and CMYK pages, four with straight alpha when
// an RGB page has transparency. Run-length encoded, or stored verbatim when
// that comes out smaller. The format holds no resolution. Sides above 65535
// pixels fail.
// Rows arrive in order; an RGB page keeps straight
// alpha unless the shape promises it opaque.
std::unique_ptr<RowSink> CreateSGIRowSink(const PageShape& shape, const ImageProperties& properties,
                                          ByteOutput& output);

}  // namespace pictavel::platform
