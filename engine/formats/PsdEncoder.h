// Photoshop documents of one flat image, written by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// The Photoshop writer: a flat document (no layers) in
// the page's own mode (grayscale, RGB or CMYK with channels stored as
// 255 - ink, as Photoshop does), 8 bits per channel, PackBits rows, and the
// resolution in a resolution-info resource. An RGB page with transparency
// gets a fourth channel with its alpha, and its colour is composited over
// white, the way Photoshop stores the merged image of a transparent document.
// Pages wider or taller than 30000 pixels (the format's limit) fail.
// Rows arrive in order; an RGB page keeps an alpha
// channel unless the shape promises it opaque. Channels after the first
// wait in the output's scratch space until the last row.
std::unique_ptr<RowSink> CreatePhotoshopRowSink(const PageShape& shape, const ImageProperties& properties,
                                                ByteOutput& output);

}  // namespace pictavel::platform
