// One-page PDF files that hold a page bitmap as an image (the PDF and the
// Illustrator types: Illustrator files are PDF inside).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// One page showing the bitmap as a Flate-compressed 8-bit image in
// DeviceGray, DeviceRGB or DeviceCMYK after the bitmap's model. An RGB
// bitmap that is not fully opaque gets a soft mask with its alpha and
// straight colour. The page measures pixels ÷ dpi × 72 points (72 dpi when
// no resolution is given), so it keeps the physical size of the original.
bool EncodePDFImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out);

// The same file from rows that arrive in order, for pages known to be
// opaque (the image then has no soft mask); null for the others.
std::unique_ptr<RowSink> CreatePDFRowSink(const PageShape& shape, const ImageProperties& properties,
                                          ByteOutput& output);

}  // namespace pictavel::platform
