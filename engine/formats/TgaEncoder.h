// Truevision Targa images, written by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// The Targa writer: run-length encoded, first row at
// the top. Gray pages are 8-bit gray; RGB pages 24-bit, or 32-bit with
// straight alpha when the page has transparency (declared so in a TGA 2.0
// extension area); CMYK pages become 24-bit RGB. The format holds no
// resolution. Sides above 65535 pixels fail.
// Rows arrive in order; an RGB page keeps straight
// alpha unless the shape promises it opaque.
std::unique_ptr<RowSink> CreateTargaRowSink(const PageShape& shape, const ImageProperties& properties,
                                            ByteOutput& output);

}  // namespace pictavel::platform
