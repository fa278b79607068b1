// PNG encoding of page bitmaps in memory: our own chunk writer over our own
// deflate for page images (FastDeflate.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// The PNG encoder, 8 bits per sample. RGB bitmaps become RGBA with
// straight (un-premultiplied) alpha when `hasAlpha` is set and some pixel is
// not opaque, RGB otherwise (an alpha channel of 255 everywhere shows nothing);
// gray stays gray; CMYK, which PNG cannot hold, becomes RGB. The resolution,
// when given, is recorded in pixels per metre.
bool EncodePNGImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out);

// The same file from rows that arrive in order; an RGB page keeps its alpha
// channel (with `hasAlpha`) unless the shape promises it opaque.
std::unique_ptr<RowSink> CreatePNGRowSink(const PageShape& shape, const ImageProperties& properties,
                                          ByteOutput& output);

}  // namespace pictavel::platform
