// OpenEXR encoding of page bitmaps in memory, over the OpenEXR library.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// The OpenEXR writer: half-float samples of linear light
// (the sRGB transfer curve undone), ZIP compressed, Rec. 709 primaries. Gray
// becomes a luminance channel Y; RGB becomes R, G, B, with an A channel and
// colour premultiplied by it, as OpenEXR expects, when some pixel is not
// opaque (a missing A channel reads as opaque); CMYK becomes R, G, B. The
// resolution, when given, is the xDensity attribute in dots per inch with
// the pixel aspect ratio carrying the vertical resolution.
// Rows arrive in order; an RGB page keeps its alpha
// channel unless the shape promises it opaque.
std::unique_ptr<RowSink> CreateOpenEXRRowSink(const PageShape& shape, const ImageProperties& properties,
                                              ByteOutput& output);

}  // namespace pictavel::platform
