// JPEG compression of page bitmaps in memory, over libjpeg(-turbo).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// Compresses `height` packed rows, row r at r * componentsPerPixel * width
// bytes, top row first. `jpegInputColorSpace` is a J_COLOR_SPACE code
// (1 gray, 2 RGB, 4 CMYK, or a libjpeg-turbo extended code such as
// JCS_EXT_ARGB, whose extra byte is ignored). The file carries a JFIF header
// with the densities in dots per inch. `quality` is 0..100 with baseline
// tables. `invertSamples` stores 255 - x for every sample, the convention for
// CMYK in JPEG files with an Adobe marker. Any library error, a size beyond
// the format's 65,500 pixels included, gives an empty result.
std::vector<std::uint8_t> EncodeJPEGToMemory(int width, int height, const std::uint8_t* buffer, int componentsPerPixel,
                                             int jpegInputColorSpace, int xDensity, int yDensity, int quality,
                                             bool invertSamples = false);

// The JPEG writer: RGB bitmaps lose their alpha, CMYK is stored
// inverted with an Adobe marker, quality is the lossy quality times 100
// truncated (0.8 when not given), densities are the resolutions truncated
// (72 when not given).
std::unique_ptr<RowSink> CreateJPEGRowSink(const PageShape& shape, const ImageProperties& properties,
                                           ByteOutput& output);

}  // namespace pictavel::platform
