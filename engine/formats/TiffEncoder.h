// Single-image TIFF encoding of page bitmaps in memory, over libtiff.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// The TIFF writer, 8 bits per sample, LZW when the TIFF
// compression property is 5, uncompressed otherwise. RGB bitmaps become RGB,
// or RGBA with associated (premultiplied) alpha when any pixel is not opaque;
// CMYK becomes separated CMYK; gray is min-is-black. The resolution, when
// given, is recorded in dots per inch.
// Rows arrive in order; an RGB page gets its alpha
// channel unless the shape promises it opaque. A page whose samples pass
// 4 GiB is written as BigTIFF.
std::unique_ptr<RowSink> CreateTIFFRowSink(const PageShape& shape, const ImageProperties& properties,
                                           ByteOutput& output);

}  // namespace pictavel::platform
