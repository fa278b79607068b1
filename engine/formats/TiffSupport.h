// libtiff pieces shared by the multi-page writer and the single-image
// encoder: silent per-handle error reporting, handle ownership and the tags
// every page carries.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "formats/EncoderProperties.h"

namespace pictavel::platform {

// libtiff prints errors and warnings to stderr by default. The writers keep
// quiet and only remember that something failed.
struct TiffErrors {
  bool failed = false;
  int writeError = 0;  // the errno of the first write that failed, when one did
};

struct TiffOptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using TiffOpenOptionsPtr = std::unique_ptr<TIFFOpenOptions, TiffOptionsDeleter>;

// Open options whose handle reports errors into `errors` (which must outlive
// the handle) and drops warnings. Null when libtiff cannot allocate them.
TiffOpenOptionsPtr SilentTiffOptions(TiffErrors* errors);

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct TiffPageLayout {
  int width = 0;
  int height = 0;
  int samplesPerPixel = 1;
  int photometric = PHOTOMETRIC_MINISBLACK;
  int compression = COMPRESSION_NONE;
  std::optional<int> extraSample;        // EXTRASAMPLE_* of the last sample
  std::optional<Resolution> resolution;  // dots per inch; none leaves the tags out
  std::span<const std::uint8_t> iccProfile;  // empty leaves the tag out
};

// ImageWidth, ImageLength, BitsPerSample 8, SamplesPerPixel,
// PlanarConfiguration contiguous, Photometric, Orientation top-left,
// X/YResolution with ResolutionUnit inch, Compression, ExtraSamples and the
// ICC profile, in that order.
void SetPageTags(TIFF* tiff, const TiffPageLayout& layout);

// Strips of about 64 KiB: one row per strip bloats the offset tables and
// slows readers, one strip per page makes readers load it whole. Returns
// the rows per strip set.
std::uint32_t SetStripRows(TIFF* tiff, const TiffPageLayout& layout);

}  // namespace pictavel::platform
