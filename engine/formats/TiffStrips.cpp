#include "formats/TiffStrips.h"

namespace pictavel::platform {

TiffStripWriter::TiffStripWriter(TIFF* tiff, const TiffPageLayout& layout)
    : tiff_(tiff),
      rowBytes_(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.samplesPerPixel)),
      height_(static_cast<std::uint32_t>(layout.height)), rowsPerStrip_(SetStripRows(tiff, layout)) {
  if (layout.compression == COMPRESSION_LZW) encoder_.emplace();
}

bool TiffStripWriter::WriteRow(const std::uint8_t* row) {
  if (next_ >= height_) return false;
  const std::uint32_t index = next_++;
  if (!encoder_) {
    // libtiff may change the rows it encodes, but not uncompressed ones.
    return TIFFWriteScanline(tiff_, const_cast<std::uint8_t*>(row), index, 0) == 1;
  }
  encoder_->Encode(row, rowBytes_);
  if (next_ % rowsPerStrip_ != 0 && next_ != height_) return true;
  return EndStrip();
}

bool TiffStripWriter::EndStrip() {
  const std::span<const std::uint8_t> strip = encoder_->EndStrip();
  const std::uint32_t index = (next_ - 1) / rowsPerStrip_;
  const auto size = static_cast<tmsize_t>(strip.size());
  // libtiff takes the bytes as they are and does not change them.
  auto* bytes = const_cast<std::uint8_t*>(strip.data());
  return TIFFWriteRawStrip(tiff_, index, bytes, size) == size;
}

}  // namespace pictavel::platform
