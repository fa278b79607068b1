// The rows of one TIFF image written strip by strip, in order. LZW strips
// come from our own encoder (libtiff's takes most of a page's time) and go
// to libtiff whole; uncompressed rows go through libtiff as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <tiffio.h>

#include "formats/TiffSupport.h"
#include "formats/io/LzwEncoder.h"

namespace pictavel::platform {

class TiffStripWriter {
 public:
  // Sets RowsPerStrip for `layout` on the directory being written; its
  // other tags must be set already.
  TiffStripWriter(TIFF* tiff, const TiffPageLayout& layout);

  // The next row, width * samplesPerPixel bytes. False when libtiff fails
  // or the image has all its rows.
  bool WriteRow(const std::uint8_t* row);

 private:
  bool EndStrip();

  TIFF* tiff_;
  std::size_t rowBytes_;
  std::uint32_t height_;
  std::uint32_t rowsPerStrip_;
  std::uint32_t next_ = 0;  // the row written next
  std::optional<LzwEncoder> encoder_;  // none: uncompressed
};

}  // namespace pictavel::platform
