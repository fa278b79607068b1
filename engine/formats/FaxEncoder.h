// Fax images (TIFF Class F style) of page bitmaps in memory, over libtiff.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// The fax writer: one bilevel page, CCITT Group 4, min-is-white,
// bits filled most significant first, the whole page in one strip, with the
// page tags of a fax file (subfile type page, page 1 of 1). A pixel is black
// when its luma is below half; transparency counts as white paper. The
// given resolution is kept (a fax machine's 204 x 196 only when none is
// given), since a page scaled to fax resolution would no longer match the
// pixel size the user asked for.
std::unique_ptr<RowSink> CreateFaxRowSink(const PageShape& shape, const ImageProperties& properties,
                                          ByteOutput& output);

}  // namespace pictavel::platform
