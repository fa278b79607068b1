/*
 * Encodes a page bitmap as a TIFF through libtiff, into a vector. The bitmap's colour model and
 * opacity decide the page layout and, with it, the function that converts each row. That pair is
 * then used inside a callback that sets the tags, writes the scanlines and closes the directory,
 * while the in-memory file around it handles opening, closing and errors.
 */
#include "TiffEncoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "BitmapRows.h"
#include "TiffInMemory.h"
#include "TiffSupport.h"

namespace pictavel::platform {
namespace {

// The tiffCompression value that selects LZW; every other value gives an uncompressed file.
constexpr int kLzwCompressionCode = 5;

using RowConverter = void (*)(const std::uint8_t* in, std::uint8_t* out, int pixels);

void CopyGrayRow(const std::uint8_t* in, std::uint8_t* out, int pixels) { std::memcpy(out, in, pixels); }
void CopyCmykRow(const std::uint8_t* in, std::uint8_t* out, int pixels) {
  std::memcpy(out, in, static_cast<std::size_t>(pixels) * 4);
}
void ToRgbRow(const std::uint8_t* in, std::uint8_t* out, int pixels) { ArgbToPremultipliedRgb(in, out, pixels, false); }
// Colour stays premultiplied here, which is what EXTRASAMPLE_ASSOCALPHA declares; straight colour
// would need a different tag.
void ToRgbaRow(const std::uint8_t* in, std::uint8_t* out, int pixels) { ArgbToPremultipliedRgb(in, out, pixels, true); }

// Every row goes through a buffer: libtiff may change the rows it is given
// while encoding, and the bitmap is the caller's.
RowConverter LayoutFor(const PageBitmap& image, TiffPageLayout& layout) {
  // The samplesPerPixel set in each branch must equal the bytes per pixel its converter writes,
  // because WriteImage sizes the row buffer from it.
  switch (image.model) {
    case ColorSpaceModel::Gray:
      layout.samplesPerPixel = 1;
      layout.photometric = PHOTOMETRIC_MINISBLACK;
      return CopyGrayRow;
    case ColorSpaceModel::CMYK:
      layout.samplesPerPixel = 4;
      layout.photometric = PHOTOMETRIC_SEPARATED;
      return CopyCmykRow;
    case ColorSpaceModel::RGB:
      break;
  }
  layout.photometric = PHOTOMETRIC_RGB;
  // Pages are drawn on an opaque background, so an alpha channel would
  // usually only cost space.
  if (IsOpaque(image)) {
    layout.samplesPerPixel = 3;
    return ToRgbRow;
  }
  layout.samplesPerPixel = 4;
  layout.extraSample = EXTRASAMPLE_ASSOCALPHA;
  return ToRgbaRow;
}

// Tags come before the first scanline, since libtiff fixes the page's layout once image data is
// written.
bool WriteImage(TIFF* tiff, const PageBitmap& image, const TiffPageLayout& layout, RowConverter convert) {
  SetPageTags(tiff, layout);
  if (layout.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
  SetStripRows(tiff, layout);
  // One row is reused for the whole page: 1000 pixels with 4 samples take 4000 bytes.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) *
                                static_cast<std::size_t>(layout.samplesPerPixel));
  for (int r = 0; r < image.height; ++r) {
    convert(BitmapRow(image, r), row.data(), image.width);
    if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(r), 0) != 1) return false;
  }
  // Writes out any pending strip data and the directory, without which the pixels could not be
  // found.
  return TIFFWriteDirectory(tiff) == 1;
}

}  // namespace

bool EncodeTIFFImage(const PageBitmap& image, const ImageProperties& properties, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsReadableBitmap(image)) return false;
  TiffPageLayout layout;
  layout.width = image.width;
  layout.height = image.height;
  layout.compression = properties.tiffCompression == kLzwCompressionCode ? COMPRESSION_LZW : COMPRESSION_NONE;
  layout.resolution = GivenResolution(properties);
  // Fills in the rest of the layout, so it has to run before the callback below uses it.
  const RowConverter convert = LayoutFor(image, layout);

  return WriteTiffInMemory(out, [&](TIFF* tiff) { return WriteImage(tiff, image, layout, convert); });
}

}  // namespace pictavel::platform
