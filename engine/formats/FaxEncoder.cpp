/*
 * Turns each page row into one bit per pixel and hands it to libtiff as a Group 4 fax image. A row
 * passes through two buffers, first one byte per pixel for luma and then for ink, then eight
 * pixels per byte. The tags must be set before any row is encoded, which is why the sink is handed
 * out only after Start succeeds.
 */
#include "formats/FaxEncoder.h"

#include <cstddef>
#include <memory>
#include <vector>

#include "formats/io/BitmapRows.h"
#include "formats/EncoderProperties.h"
#include "formats/io/PageRows.h"
#include "formats/io/RowSink.h"
#include "formats/TiffOutput.h"

namespace pictavel::platform {
namespace {

// Fine-mode fax resolution, for a page that comes without one.
constexpr Resolution kFaxFineResolution{204.0f, 196.0f};
constexpr std::uint8_t kHalfLuma = 128;

// Compression has to be set before the Group 4 options and the clean-data tag: libtiff knows those
// two fields only once a fax codec is chosen. Page numbers count from 0, so 0 of 1 is the single
// page.
void SetFaxTags(TIFF* tiff, int width, int height, Resolution resolution) {
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_GROUP4OPTIONS, 0);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(resolution.x));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(resolution.y));
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff, TIFFTAG_PAGENUMBER, 0, 1);
  TIFFSetField(tiff, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);
}

// Luma of the page over white paper, black below half, min-is-white bits,
// a row at a time.
class FaxSink final : public TiffRowSink {
 public:
  // The packed row rounds up to whole bytes: 10 pixels need (10 + 7) / 8 = 2.
  FaxSink(const PageShape& shape, ByteOutput& output)
      : TiffRowSink(output, false, shape.width, shape.height), shape_(shape),
        ink_(static_cast<std::size_t>(shape.width)), bits_((static_cast<std::size_t>(shape.width) + 7) / 8) {}

  bool Start(Resolution resolution) {
    if (Handle() == nullptr) return false;
    SetFaxTags(Handle(), shape_.width, shape_.height, resolution);
    return !Failed();
  }

 private:
  // The returned pointer is to a buffer reused for every row, so its content holds only until the
  // next call.
  const std::uint8_t* Scanline(const PageBitmap& band, int row) override {
    LumaRow(band, row, ink_.data());
    // Luma 127 becomes 1, ink, and 128 becomes 0, paper; this matches the min-is-white tag, where
    // 0 is white.
    for (std::uint8_t& value : ink_) value = value < kHalfLuma ? 1 : 0;
    // The bit order must agree with the fill order tag, or each group of eight pixels would read
    // mirrored.
    PackInkBits(ink_.data(), band.width, BitOrder::MostSignificantFirst, bits_.data());
    return bits_.data();
  }

  PageShape shape_;
  std::vector<std::uint8_t> ink_;
  std::vector<std::uint8_t> bits_;
};

}  // namespace

std::unique_ptr<RowSink> CreateFaxRowSink(const PageShape& shape, const ImageProperties& properties,
                                          ByteOutput& output) {
  auto sink = std::make_unique<FaxSink>(shape, output);
  // One usable direction is enough to avoid the fax default: 300 dpi across and nothing down is
  // recorded as 300 x 300.
  if (!sink->Start(GivenResolution(properties).value_or(kFaxFineResolution))) return nullptr;
  return sink;
}

}  // namespace pictavel::platform
