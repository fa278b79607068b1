// X bitmaps: one-bit images as C source text.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// The X bitmap writer: X11 bitmap text whose identifiers are
// page_width, page_height and page_bits (a fixed name: the file name may
// hold anything, an identifier may not). A pixel is black when its luma,
// over white, is below half. The format holds no resolution.
std::unique_ptr<RowSink> CreateXBitmapRowSink(const PageShape& shape, const ImageProperties& properties,
                                              ByteOutput& output);

}  // namespace pictavel::platform
