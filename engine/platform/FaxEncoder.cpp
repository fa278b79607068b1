/*
 * Writes a page as a one-page TIFF holding a black-and-white image in CCITT Group 4 compression.
 * For each row, top to bottom, the luma is thresholded to one ink byte per pixel, packed to bits
 * and handed to libtiff. The tags go in before the first row and the directory is written after
 * the last; a failure of either kind of write fails the whole encode.
 */
#include "FaxEncoder.h"

#include <cstddef>
#include <vector>

#include "BitmapRows.h"
#include "EncoderProperties.h"
#include "PageRows.h"
#include "TiffInMemory.h"

namespace pictavel::platform {
namespace {

// Fine-mode fax resolution, for a page that comes without one.
constexpr Resolution kFaxFineResolution{204.0f, 196.0f};
// Luma 127 becomes ink, 128 stays paper.
constexpr std::uint8_t kHalfLuma = 128;

// Must run before the first scanline, since libtiff sets up its compressor and strip layout from
// these tags.
void SetFaxTags(TIFF* tiff, const PageBitmap& image, Resolution resolution) {
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_GROUP4OPTIONS, 0);
  // A set bit means black, which agrees with the ink value 1 that WriteFax packs.
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // Has to agree with the bit order WriteFax passes to PackInkBits.
  TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The whole page is a single strip.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(image.height));
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(resolution.x));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(resolution.y));
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff, TIFFTAG_PAGENUMBER, 0, 1);
  TIFFSetField(tiff, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);
}

// Luma of the page over white paper, black below half, min-is-white bits.
bool WriteFax(TIFF* tiff, const PageBitmap& image, Resolution resolution) {
  SetFaxTags(tiff, image, resolution);
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(image.width));
  // Rounded up to whole bytes: 1728 pixels take 216 bytes, 1730 take 217.
  std::vector<std::uint8_t> bits((static_cast<std::size_t>(image.width) + 7) / 8);
  for (int r = 0; r < image.height; ++r) {
    LumaRow(image, r, ink.data());
    // Overwrites the luma in place; LumaRow fills the buffer afresh for the next row.
    for (std::uint8_t& value : ink) value = value < kHalfLuma ? 1 : 0;
    PackInkBits(ink.data(), image.width, BitOrder::MostSignificantFirst, bits.data());
    if (TIFFWriteScanline(tiff, bits.data(), static_cast<std::uint32_t>(r), 0) != 1) return false;
  }
  return TIFFWriteDirectory(tiff) == 1;
}

}  // namespace

bool EncodeFaxImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  const Resolution resolution = GivenResolution(properties).value_or(kFaxFineResolution);
  return WriteTiffInMemory(out, [&](TIFF* tiff) { return WriteFax(tiff, image, resolution); });
}

}  // namespace pictavel::platform
