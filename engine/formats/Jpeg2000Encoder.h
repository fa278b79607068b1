// JPEG 2000 (JP2 file) encoding of page bitmaps in memory, over OpenJPEG.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/ImageEncoder.h"
#include "pictavel/PageBitmap.h"
#include "formats/io/RowSink.h"

namespace pictavel::platform {

// The JPEG 2000 writer. Lossy quality 1.0 is lossless (reversible
// 5/3 wavelet); below that the irreversible 9/7 wavelet aims at a peak
// signal-to-noise ratio that rises with the quality (0.8 when not given).
// Gray stays gray; CMYK becomes RGB; RGB keeps a straight alpha channel when
// `hasAlpha` is set and some pixel is not opaque (for an opaque page the
// channel would only cost time). The resolution, when given, goes into a
// resolution box of the JP2 header, both as capture and as default display
// resolution. The page goes to OpenJPEG in square tiles whose side is chosen
// so that its working memory fits `workingMemory`; the stop flag is looked
// at between tiles.
// Rows arrive in order: they wait in a strip one
// tile high. An RGB page keeps straight alpha (when `hasAlpha` is set)
// unless the shape promises it opaque. Null when no tile size keeps the
// encoder within `workingMemory`.
std::unique_ptr<RowSink> CreateJPEG2000RowSink(const PageShape& shape, const ImageProperties& properties,
                                               ByteOutput& output);

// Why CreateJPEG2000RowSink refuses a page of `shape` (the encoder's working
// memory, or too many tiles); empty when it does not.
std::string JPEG2000Refusal(const PageShape& shape, const ImageProperties& properties);

}  // namespace pictavel::platform
