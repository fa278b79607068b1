// Windows bitmaps, written by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// The BMP writer: uncompressed rows from the bottom up,
// 8-bit with a gray palette for gray pages, 24-bit for RGB and CMYK pages
// (the format keeps no alpha: the colour is stored as composited over black,
// like the other writers without alpha). The resolution, when given, is
// recorded in pixels per metre. Fails when the file would pass 4 GiB.
// Rows arrive in order: each row is written at its
// place from the bottom, so the output must take writes at any offset.
std::unique_ptr<RowSink> CreateBMPRowSink(const PageShape& shape, const ImageProperties& properties,
                                          ByteOutput& output);

}  // namespace pictavel::platform
