// QuickDraw pictures (PICT version 2) holding the page as direct pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// The PICT writer: the 512-byte leading space, an extended
// version 2 header whose frame is the page at 72 dots per inch and whose
// resolution is the real one, then the pixels at full resolution in
// DirectBitsRect opcodes (32-bit pixels, PackBits by component). QuickDraw
// rows hold at most 4095 such pixels, so wider pages go in side-by-side
// strips. Gray and CMYK pages are stored as RGB; alpha is not kept (the
// colour is stored as composited over black, like the other writers without
// alpha). Sides above 32767 pixels, QuickDraw's coordinate range, fail.
// Rows arrive in order. Strips after the first wait
// in the output's scratch space until the last row.
std::unique_ptr<RowSink> CreatePICTRowSink(const PageShape& shape, const ImageProperties& properties,
                                           ByteOutput& output);

}  // namespace pictavel::platform
