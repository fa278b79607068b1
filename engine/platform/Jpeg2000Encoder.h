// JPEG 2000 (JP2 file) encoding of page bitmaps in memory, over OpenJPEG.
#pragma once

#include <cstdint>
#include <vector>

#include "ImageEncoder.h"
#include "PageBitmap.h"

namespace pictavel::platform {

// The "public.jpeg-2000" encoder. Lossy quality 1.0 is lossless (reversible
// 5/3 wavelet); below that the irreversible 9/7 wavelet aims at a peak
// signal-to-noise ratio that rises with the quality (0.8 when not given).
// Gray stays gray; CMYK becomes RGB; RGB keeps a straight alpha channel when
// `hasAlpha` is set and some pixel is not opaque (for an opaque page the
// channel would only cost time). The resolution, when given, goes into a
// resolution box of the JP2 header, both as capture and as default display
// resolution.
bool EncodeJPEG2000Image(const PageBitmap& image, const ImageProperties& properties,
                         std::vector<std::uint8_t>& out);

}  // namespace pictavel::platform
